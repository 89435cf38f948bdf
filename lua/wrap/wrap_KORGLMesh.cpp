/*
 * Registers KORGLMesh with a constructor and no methods, so scripts treat it as an opaque handle.
 */
#include "KORGLMesh.h"
#include "Wraps.h"

using luabind::Held;

void wrap::KORGLMesh(luabind::Binding& binding)
{
    binding.begin_class<::KORGLMesh>("KORGLMesh").constructor<Held::Shared>().end_class();
}
