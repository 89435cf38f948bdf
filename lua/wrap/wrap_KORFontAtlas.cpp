/*
 * Binds the font atlas, whose class comes in through the text renderer's header. Two setters pass
 * through helpers that adapt the script's argument, and the rest go straight to the class.
 */
#include "KORTextRenderer.h"
#include "Wraps.h"

using luabind::Held;

namespace {
// The script gives the atlas size in whole pixels.
void set_size(::KORFontAtlas& atlas, const glm::ivec2& size)
{
    // Each component is converted by itself, so (512, 256) becomes (512.0f, 256.0f). A float holds
    // whole numbers exactly up to 16777216.
    atlas.set_size(glm::vec2(static_cast<float>(size.x), static_cast<float>(size.y)));
}
void set_font_path(::KORFontAtlas& atlas, const luabind::FileName& path)
{
    atlas.set_font_path(path.value);
}
} // namespace

void wrap::KORFontAtlas(luabind::Binding& binding)
{
    using A = ::KORFontAtlas;
    // get_size is bound to the class itself, so what it returns does not pass back through the
    // whole-pixel conversion of set_size.
    binding.begin_class<A>("KORFontAtlas")
        .constructor<Held::Shared>()
        .method("init", &A::init)
        .method("set_size", &set_size)
        .method("get_size", &A::get_size)
        .method("set_font_size", &A::set_font_size)
        .method("get_font_size", &A::get_font_size)
        .method("set_font_color", &A::set_font_color)
        .method("get_font_color", &A::get_font_color)
        .method("set_font_path", &set_font_path)
        .method("get_font_path", &A::get_font_path)
        .method("set_charset", &A::set_charset)
        .end_class();
}
