#include "KORGLTexture.h"
#include "Wraps.h"

using luabind::Held;

void wrap::KORGLTexture(luabind::Binding& binding)
{
    using T = ::KORGLTexture;
    binding.begin_class<T>("KORGLTexture")
        .constructor<Held::Shared>()
        .method("load_cube_map", &T::load_cube_map)
        .method("load_from_file", &T::load_from_file)
        .end_class();
}
