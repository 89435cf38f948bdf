#include "KORGLMesh.h"
#include "KORGLShader.h"
#include "KORGLTFLoader.h"
#include "Wraps.h"

using luabind::Held;

void wrap::KORGLTFLoader(luabind::Binding& binding)
{
    using G = ::KORGLTFLoader;
    binding.begin_class<G>("KORGLTFLoader").constructor<Held::Shared>().method("load_gl_mesh", &G::load_gl_mesh).end_class();
}
