/*
 * Reads and sleeps on one monotonic clock, so a deadline computed from a reading can be slept to
 * directly.
 */
#include "KORClock.h"

#include <cerrno>
#include <time.h>

int64_t KORClock::monotonic_ns()
{
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void KORClock::sleep_until_ns(int64_t deadline_ns)
{
    struct timespec ts {};
    ts.tv_sec = deadline_ns / 1000000000;
    ts.tv_nsec = deadline_ns % 1000000000;
    // The deadline is absolute, so an interrupted sleep resumes unchanged.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}
