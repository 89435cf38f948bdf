#include "KORGLShader.h"
#include "KORResourceManager.h"
#include "Wraps.h"

using luabind::Held;

namespace {
std::shared_ptr<::KORGLShader> load_shader(::KORResourceManager& self, const std::string& name,
                                           const std::string& vertex_path, const std::string& fragment_path,
                                           luabind::OptionalString geometry_path)
{
    return self.load_shader(name, vertex_path, fragment_path, geometry_path.value);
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
