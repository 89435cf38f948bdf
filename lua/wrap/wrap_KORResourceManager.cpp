/*
 * Binds a manager that loads shaders under a name and looks them up again. Loading goes through a
 * helper that unwraps the file names.
 */
#include "KORGLShader.h"
#include "KORResourceManager.h"
#include "Wraps.h"

using luabind::Held;

namespace {
std::shared_ptr<::KORGLShader> load_shader(::KORResourceManager& self, const std::string& name,
                                           const luabind::FileName& vertex_path, const luabind::FileName& fragment_path,
                                           luabind::OptionalFileName geometry_path)
{
    // Paths go on in the order vertex, fragment, geometry. The geometry value is passed as it is,
    // without a test for absence.
    return self.load_shader(name, vertex_path.value, fragment_path.value, geometry_path.value);
}
} // namespace

void wrap::KORResourceManager(luabind::Binding& binding)
{
    using R = ::KORResourceManager;
    binding.begin_class<R>("KORResourceManager")
        .constructor<Held::Value>()
        .method("load_shader", &load_shader)
        .method("get_shader", &R::get_shader)
        .end_class();
}
