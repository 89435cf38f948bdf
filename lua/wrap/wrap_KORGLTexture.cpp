/*
 * Binds the texture class and its two ways of loading, one image or a cube map. Both go through
 * helpers that unwrap file names into plain strings.
 */
#include "KORGLTexture.h"
#include "Wraps.h"

using luabind::FileName;
using luabind::Held;

namespace {
bool load_from_file(::KORGLTexture& texture, const FileName& path)
{
    return texture.load_from_file(path.value);
}
bool load_cube_map(::KORGLTexture& texture, const std::vector<FileName>& paths)
{
    std::vector<std::string> names;
    // Order and duplicates are kept, so three paths give three names in the same positions. An
    // empty list still calls load_cube_map, with no names.
    for (const FileName& path : paths)
        names.push_back(path.value);
    return texture.load_cube_map(names);
}
} // namespace

void wrap::KORGLTexture(luabind::Binding& binding)
{
    using T = ::KORGLTexture;
    binding.begin_class<T>("KORGLTexture")
        .constructor<Held::Shared>()
        .method("load_cube_map", &load_cube_map)
        .method("load_from_file", &load_from_file)
        .end_class();
}
