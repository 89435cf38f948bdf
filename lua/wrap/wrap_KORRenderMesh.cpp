#include "KORRenderMesh.h"
#include "Wraps.h"

using luabind::Held;

namespace {
// The object's own init: a class derived from the mesh decides.
unsigned char init(::KORRenderMesh& mesh)
{
    return mesh.init() ? 1 : 0;
}
} // namespace

void wrap::KORRenderMesh(luabind::Binding& binding)
{
    using M = ::KORRenderMesh;
    binding.extend_class<M, ::KORRenderObj>("KORRenderMesh")
        .constructor<Held::Shared>()
        .method("init", &init)
        .method("clone", &M::clone)
        .method("add_default_uniforms", &M::add_default_uniforms)
        .method("set_has_normal_matrix", &M::set_has_normal_matrix)
        .end_class();
}
