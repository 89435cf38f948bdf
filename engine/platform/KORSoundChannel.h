// The one playing channel of a KORSoundSystem, as its play() hands it out.
//
//   auto channel = system.play(sound, true);   // starts paused
//   channel->set_paused(false);
//   channel->get_position_ms();                // the millisecond being heard
#pragma once

#include <cstdint>

class KORSoundSystem;

// A handle to the channel a play() started; operations on a channel that a later play()
// replaced do nothing.
class KORSoundChannel {
public:
    KORSoundChannel(KORSoundSystem* system, uint64_t id) : _system(system), _id(id) {}

    void set_paused(bool paused);
    bool get_paused() const;
    void set_position_ms(int64_t ms);
    unsigned get_position_ms() const;
    double get_position_frames() const;
    void set_volume(float volume);
    float get_volume() const;
    // 256-band magnitudes of the most recent output of channel 0 (left) or 1 (right).
    bool get_spectrum(float* out, int bands, int channel_offset) const;

private:
    KORSoundSystem* _system;
    uint64_t _id;
};
