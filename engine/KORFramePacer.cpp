/*
 * Holds a loop to a fixed frame rate by sleeping until evenly spaced slots counted from an anchor
 * time. set_rate and reset drop the anchor, the next pace call sets it without sleeping, and later
 * calls wait for their slot or go straight on when late. The clock and the sleep can be supplied
 * by the caller and must then share one time base.
 */
#include "KORFramePacer.h"

#include <cerrno>
#include <cmath>
#include <time.h>

KORFramePacer::KORFramePacer()
    : KORFramePacer(&KORFramePacer::monotonic_ns, &KORFramePacer::sleep_until_ns)
{
}

KORFramePacer::KORFramePacer(clock_fn clock, sleep_fn sleep_until)
    : _clock(std::move(clock)), _sleep_until(std::move(sleep_until))
{
}

int64_t KORFramePacer::monotonic_ns()
{
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void KORFramePacer::sleep_until_ns(int64_t deadline)
{
    struct timespec ts {};
    ts.tv_sec = deadline / 1000000000;
    ts.tv_nsec = deadline % 1000000000;
    // The deadline is absolute, so a sleep cut short by a signal resumes towards the same moment.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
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
    // Counting from the anchor keeps rounding from adding up: at 60 frames per second slots 1, 2
    // and 3 lie 16666667, 33333333 and 50000000 ns after it.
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
        // A whole period or more late: count afresh from now instead of rushing frames out to
        // catch up.
        _anchor = now;
        _next_index = 1;
    } else {
        // Less than a period late: the grid stays, so the next frame is due at its usual time.
        ++_next_index;
    }
}
