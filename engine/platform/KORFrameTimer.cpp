#include "KORFrameTimer.h"

#include <time.h>

namespace {
// What begin_frame answers before any frame has ended: one sixtieth, in whatever unit.
constexpr float FIRST_FRAME_TIME = 1.0f / 60.0f;
}

KORFrameTimer::timestamp KORFrameTimer::now()
{
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return {static_cast<int64_t>(ts.tv_sec), static_cast<int64_t>(ts.tv_nsec)};
}

float KORFrameTimer::milliseconds_between(const timestamp& from, const timestamp& to)
{
    int64_t seconds = to.seconds - from.seconds;
    int64_t nanoseconds = to.nanoseconds - from.nanoseconds;
    if (nanoseconds < 0) {
        seconds -= 1;
        nanoseconds = 1000000000 - from.nanoseconds + to.nanoseconds;
    }
    return static_cast<float>(seconds) * 1000.0f + static_cast<float>(nanoseconds) / 1000000.0f;
}

float KORFrameTimer::begin_frame() const
{
    timestamp current = now();
    // Both parts are tested: a reading can land exactly on a whole second.
    if (_last_end.seconds == 0 && _last_end.nanoseconds == 0)
        return FIRST_FRAME_TIME;
    return milliseconds_between(_last_end, current);
}

void KORFrameTimer::end_frame(float frame_time)
{
    _last_end = now();
    _last_frame_time = frame_time;
    _elapsed_time += frame_time;
    // Counted modulo 2^32: a script may set the count to its largest value.
    _elapsed_frames = static_cast<int32_t>(static_cast<uint32_t>(_elapsed_frames) + 1u);
}

void KORFrameTimer::reset()
{
    _last_end = {};
    _elapsed_time = 0.0f;
    _elapsed_frames = 0;
}
