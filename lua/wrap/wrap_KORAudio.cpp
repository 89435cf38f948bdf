/*
 * Binds audio playback and the spectrum calls to the script. Methods go straight to the class
 * except load_file, which passes through a helper that unwraps the file name.
 */
#include "KORAudio.h"
#include "Wraps.h"

using luabind::Held;

namespace {
// The object comes first in the parameter list so that a free function can be bound as a method.
// The bool from the class goes back to the script as the result of the load.
bool load_file(::KORAudio& audio, const luabind::FileName& path)
{
    return audio.load_file(path.value);
}
} // namespace

void wrap::KORAudio(luabind::Binding& binding)
{
    using A = ::KORAudio;
    binding.begin_class<A>("KORAudio")
        .constructor<Held::Value>()
        .method("init", &A::init)
        .method("start_playback", &A::start_playback)
        .method("set_paused", &A::set_paused)
        .method("load_file", &load_file)
        .method("seek", &A::seek)
        .method("get_position", &A::get_position)
        .method("set_volume", &A::set_volume, {"volume"})
        .method("init_spectrum", &A::init_spectrum)
        .method("update_spectrum", &A::update_spectrum)
        .method("reset_spectrum", &A::reset_spectrum)
        .end_class();
}
