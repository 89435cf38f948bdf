// The monotonic clock every timing in the engine reads, in nanoseconds.
#pragma once

#include <cstdint>

namespace KORClock {
int64_t monotonic_ns();
// Sleeps until the monotonic clock reads `deadline_ns` (returns at once if it already does).
void sleep_until_ns(int64_t deadline_ns);
} // namespace KORClock
