// What every output of KORSoundSystem shares: the track position, as its clock tells it, held
// while paused, never backwards while playing and stopped at the track's end.
#include "KORSoundSystem.h"

#include <algorithm>

int64_t KORSoundSystem::frames_from_ms(int64_t ms) const
{
    if (ms <= 0)
        return 0;
    // Rounded up, so that the millisecond read back is the one asked for.
    return (ms * _rate + 999) / 1000;
}

void KORSoundSystem::restart_clock(double frame)
{
    _held_frame = frame;
    _floor_frame = frame;
    if (_clock)
        _clock->restart(frame, _rate);
}

double KORSoundSystem::position_frames(uint64_t id) const
{
    if (!current(id) || !_sound)
        return 0.0;
    if (_paused)
        return _held_frame;
    const double estimate = std::clamp(_clock->playing_frame(), _floor_frame, static_cast<double>(_length));
    _floor_frame = estimate;
    return estimate;
}

void KORSoundSystem::advance_offline_clock(double seconds)
{
    if (!_clock || !_clock->is_driven() || !_sound || _paused || seconds <= 0.0)
        return;
    _clock->advance(seconds);
}
