/*
 * Turns a frame rate into absolute sleep deadlines; set_rate and reset only drop the anchor, and
 * the next pace() at a rate above 0 sets a new one without sleeping.
 */
#include "KORFramePacer.h"

#include <cmath>

#include "KORClock.h"

KORFramePacer::KORFramePacer() : KORFramePacer(&KORClock::monotonic_ns, &KORClock::sleep_until_ns) {}

KORFramePacer::KORFramePacer(clock_fn clock, sleep_fn sleep_until)
    : _clock(std::move(clock)), _sleep_until(std::move(sleep_until))
{
}

void KORFramePacer::set_rate(double frames_per_second)
{
    _rate = frames_per_second > 0.0 ? frames_per_second : 0.0;
    reset();
}

void KORFramePacer::reset()
{
    _anchored = false;
    _next_index = 0;
}

int64_t KORFramePacer::slot_time(int64_t index) const
{
    // Rounded afresh from the anchor, so rounding errors never add up: at 60 frames/s slot 1 lies
    // 16666667 ns after it and slot 3 exactly 50000000 ns.
    return _anchor + std::llround(static_cast<double>(index) * 1e9 / _rate);
}

void KORFramePacer::pace()
{
    if (_rate <= 0.0)
        return;
    int64_t now = _clock();
    if (!_anchored) {
        _anchored = true;
        _anchor = now;
        _next_index = 1;
        return;
    }
    int64_t next = slot_time(_next_index);
    if (now < next) {
        _sleep_until(next);
        ++_next_index;
    } else if (now - next >= slot_time(1) - _anchor) {
        _anchor = now;
        _next_index = 1;
    } else {
        ++_next_index;
    }
}
