/*
 * Opens the fields of the render context, such as the view, background colour and frame timing, to
 * scripts.
 */
#include "KOROcularView.h"
#include "KORRenderContext.h"
#include "Wraps.h"

using luabind::Held;

void wrap::KORRenderContext(luabind::Binding& binding)
{
    using C = ::KORRenderContext;
    // These are pointers to data members, so access runs no method of the class and no range
    // check, for instance on opacity.
    binding.begin_class<C>("KORRenderContext")
        .constructor<Held::Value>()
        .property("ocular_view", &C::ocular_view)
        .property("bg_color", &C::bg_color)
        .property("elapsed_time", &C::elapsed_time)
        .property("elapsed_frames", &C::elapsed_frames)
        .property("frametime", &C::frametime)
        .property("frame_mul", &C::frame_mul)
        .property("opacity", &C::opacity)
        .end_class();
}
