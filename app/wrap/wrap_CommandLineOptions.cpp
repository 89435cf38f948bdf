/*
 * Registers the options class with the binding it is given, with a constructor and a named
 * property for each member pointer in one chained call.
 */
#include "CommandLineOptions.h"
#include "AppWraps.h"

using luabind::Held;

// This function shares its name with the class, so in its body the plain name would find the
// function; the leading :: reaches the class.
void wrap::CommandLineOptions(luabind::Binding& binding)
{
    using O = ::CommandLineOptions;
    binding.begin_class<O>("CommandLineOptions")
        .constructor<Held::Value>()
        .property("fullscreen", &O::fullscreen)
        .property("vsync", &O::vsync)
        .property("screen_width", &O::screen_width)
        .property("screen_height", &O::screen_height)
        .property("msaa_samples", &O::msaa_samples)
        .property("monitor_index", &O::monitor_index)
        .property("stereo", &O::stereo)
        .property("exit_after_one_frame", &O::exit_after_one_frame)
        .property("main_script_name", &O::main_script_name)
        .property("start_scene", &O::start_scene)
        .property("trace_scenes", &O::trace_scenes)
        .property("offline_clock", &O::offline_clock)
        .property("frame_limit", &O::frame_limit)
        .property("stats", &O::stats)
        .end_class();
}
