/*
 * Binds the glTF loader with a single method, which takes a shader and a file name and returns a
 * mesh.
 */
#include "KORGLMesh.h"
#include "KORGLShader.h"
#include "KORGLTFLoader.h"
#include "Wraps.h"

using luabind::FileName;
using luabind::Held;

namespace {
// The result is a shared_ptr and goes back as the loader gave it, a null pointer included, because
// nothing here tests it.
std::shared_ptr<::KORGLMesh> load_gl_mesh(::KORGLTFLoader& loader, const std::shared_ptr<::KORGLShader>& shader,
                                          const FileName& path)
{
    return loader.load_gl_mesh(shader, path.value);
}
} // namespace

void wrap::KORGLTFLoader(luabind::Binding& binding)
{
    using G = ::KORGLTFLoader;
    binding.begin_class<G>("KORGLTFLoader").constructor<Held::Shared>().method("load_gl_mesh", &load_gl_mesh).end_class();
}
