/*
 * Hands KORFrameTimer to the script, which marks the start and end of a frame itself through
 * begin_frame and end_frame.
 */
#include "KORFrameTimer.h"
#include "Wraps.h"

using luabind::Held;

void wrap::KORFrameTimer(luabind::Binding& binding)
{
    using T = ::KORFrameTimer;
    // Elapsed time and elapsed frames have setters as well as getters, so a script can overwrite
    // either one apart from reset.
    binding.begin_class<T>("KORFrameTimer")
        .constructor<Held::Value>()
        .method("begin_frame", &T::begin_frame)
        .method("end_frame", &T::end_frame)
        .method("set_elapsed_time", &T::set_elapsed_time)
        .method("get_elapsed_time", &T::get_elapsed_time)
        .method("set_elapsed_frames", &T::set_elapsed_frames)
        .method("get_elapsed_frames", &T::get_elapsed_frames)
        .method("reset", &T::reset)
        .end_class();
}
