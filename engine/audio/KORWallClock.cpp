/*
 * Counts track frames from an anchor set by restart(): half a second at 44100 adds 22050 frames.
 */
#include "KORWallClock.h"

KORWallClock::KORWallClock(clock_fn now_ns) : _now_ns(std::move(now_ns)) {}

void KORWallClock::restart(double frame, int rate)
{
    _anchor_frame = frame;
    _anchor_ns = _now_ns();
    _rate = rate;
}

double KORWallClock::playing_frame() const
{
    return _anchor_frame + static_cast<double>(_now_ns() - _anchor_ns) * 1e-9 * _rate;
}
