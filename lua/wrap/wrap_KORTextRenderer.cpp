/*
 * Binds the text renderer on top of KORRenderObj. Text, atlas, draw range and screen placement go
 * straight to the class, while init and draw pass through helpers.
 */
#include "KORRenderContext.h"
#include "KORTextRenderer.h"
#include "Wraps.h"

using luabind::Held;

namespace {
// The object's own init and draw: a class derived from the renderer decides.
unsigned char init(::KORTextRenderer& text)
{
    // Lua treats 0 as true, so a script has to compare the result with 0 to notice a failed init.
    return text.init() ? 1 : 0;
}
void draw(::KORTextRenderer& text, const std::shared_ptr<::KORRenderContext>& context)
{
    text.draw(context);
}
} // namespace

void wrap::KORTextRenderer(luabind::Binding& binding)
{
    using T = ::KORTextRenderer;
    // Placement comes in pixels or as fractions. A normalised size is a fraction of the window's
    // height: 0.1 in a window 1080 pixels high means 108 pixels. The anchor is a fraction of the
    // text, not of the window.
    binding.extend_class<T, ::KORRenderObj>("KORTextRenderer")
        .constructor<Held::Shared>()
        .method("init", &init)
        .method("set_text", &T::set_text)
        .method("get_text", &T::get_text)
        .method("set_font_atlas", &T::set_font_atlas)
        .method("get_font_atlas", &T::get_font_atlas)
        .method("set_draw_offset", &T::set_draw_offset)
        .method("set_draw_count", &T::set_draw_count)
        .method("draw", &draw)
        .method("set_screen_position", &T::set_screen_position, {"position in pixels", "position in pixels"})
        .method("set_screen_position_normalised", &T::set_screen_position_normalised,
                {"fraction of the window", "fraction of the window"})
        .method("set_screen_size", &T::set_screen_size, {"size in pixels"})
        .method("set_screen_size_normalised", &T::set_screen_size_normalised, {"fraction of the window's height"})
        .method("set_screen_anchor", &T::set_screen_anchor, {"fraction of the text", "fraction of the text"})
        .method("clear_screen_position", &T::clear_screen_position)
        .method("is_screen_fixed", &T::is_screen_fixed)
        .end_class();
}
