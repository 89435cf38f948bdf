/*
 * Binds the window and OpenGL setup class directly. The script drives the frame itself, since
 * polling events, flipping and asking whether to close are separate calls.
 */
#include "KORVideo.h"
#include "Wraps.h"

using luabind::Held;

void wrap::KORVideo(luabind::Binding& binding)
{
    using V = ::KORVideo;
    // Two sample counts can be read, get_msaa_samples and get_granted_msaa_samples, and they are
    // not interchangeable. Window width and height have separate getters but are set together
    // through set_window_size. The close flag can be both read and set from a script.
    binding.begin_class<V>("KORVideo")
        .constructor<Held::Value>()
        .method("set_window_size", &V::set_window_size)
        .method("set_fullscreen", &V::set_fullscreen)
        .method("set_cursor_visible", &V::set_cursor_visible)
        .method("set_msaa_samples", &V::set_msaa_samples)
        .method("set_window_title", &V::set_window_title)
        .method("get_viewport_aspect_ratio", &V::get_viewport_aspect_ratio)
        .method("get_msaa_samples", &V::get_msaa_samples)
        .method("get_granted_msaa_samples", &V::get_granted_msaa_samples)
        .method("init", &V::init)
        .method("flip", &V::flip)
        .method("poll_events", &V::poll_events)
        .method("should_close_window", &V::should_close_window)
        .method("set_window_should_close", &V::set_window_should_close)
        .method("print_opengl_extensions", &V::print_opengl_extensions)
        .method("get_opengl_version_str", &V::get_opengl_version_str)
        .method("get_fullscreen", &V::get_fullscreen)
        .method("get_window_width", &V::get_window_width)
        .method("get_window_height", &V::get_window_height)
        .end_class();
}
