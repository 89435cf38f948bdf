/*
 * Lets a script build a shader from files or strings, compile it and create a program. Adding from
 * a file passes through a helper, and the other steps are bound directly.
 */
#include "KORGLShader.h"
#include "Wraps.h"

using luabind::FileName;
using luabind::Held;

namespace {
// The file version takes a FileName where add_from_string is bound as it stands. The shader type
// and the path keep their order, and the bool result is passed back unchanged.
bool add_from_file(::KORGLShader& shader, shaderType type, const FileName& path)
{
    return shader.add_from_file(type, path.value);
}
} // namespace

void wrap::KORGLShader(luabind::Binding& binding)
{
    using S = ::KORGLShader;
    binding.begin_class<S>("KORGLShader")
        .constructor<Held::Shared>()
        .method("add_from_file", &add_from_file)
        .method("add_from_string", &S::add_from_string)
        .method("compile", &S::compile)
        .method("create_program", &S::create_program)
        .method("get_program", &S::get_program)
        .method("add_uniforms", &S::add_uniforms)
        .method("add_transform_feedback_varyings", &S::add_transform_feedback_varyings)
        .method("get_name", &S::get_name)
        .method("set_name", &S::set_name)
        .method("get_info_str", &S::get_info_str)
        .end_class();
}
