/*
 * Forwards each call to the sound system with the id this handle was given, so a handle whose id
 * is no longer current reads as paused, at volume 0 and at position 0.
 */
#include "KORSoundChannel.h"

#include <cmath>

#include "KORSoundSystem.h"

void KORSoundChannel::set_paused(bool paused) { _system->set_paused(_id, paused); }
bool KORSoundChannel::get_paused() const { return !_system->current(_id) || _system->_paused; }
void KORSoundChannel::set_position_ms(int64_t ms) { _system->set_position_ms(_id, ms); }
double KORSoundChannel::get_position_frames() const { return _system->position_frames(_id); }
void KORSoundChannel::set_volume(float volume) { _system->set_volume(_id, volume); }
float KORSoundChannel::get_volume() const { return _system->current(_id) ? _system->_volume.load() : 0.0f; }

unsigned KORSoundChannel::get_position_ms() const
{
    // At 44100 Hz frames_from_ms turns 1 ms into frame 45, which is 1.02 ms here and floors back
    // to 1.
    double frames = _system->position_frames(_id);
    if (frames <= 0.0 || _system->_rate <= 0)
        return 0;
    // The epsilon keeps a position set from whole milliseconds reading back as the same value.
    return static_cast<unsigned>(std::floor(frames * 1000.0 / _system->_rate + 1e-7));
}

bool KORSoundChannel::get_spectrum(float* out, int bands, int channel_offset) const
{
    return _system->spectrum(_id, out, bands, channel_offset);
}
