// Holds presented frames to a target rate where the display does not throttle swaps.
//
// Call pace() once after every buffer swap. It sleeps until the next slot of a fixed grid
// anchored at the first frame (slot k = anchor + k / rate), so sleep overshoot never
// accumulates into drift. A frame that arrives more than one whole period late re-anchors the
// grid at itself instead of rushing the following frames to catch up. A rate of 0 turns it off.
//
// The clock and the sleep are injectable so the schedule can be tested without waiting.
#pragma once

#include <cstdint>
#include <functional>

class KORFramePacer {
public:
    using clock_fn = std::function<int64_t()>;       // monotonic nanoseconds
    using sleep_fn = std::function<void(int64_t)>;   // sleep until this monotonic nanosecond

    KORFramePacer();
    KORFramePacer(clock_fn clock, sleep_fn sleep_until);

    void set_rate(double frames_per_second);
    double get_rate() const { return _rate; }
    void reset();
    void pace();

private:
    int64_t slot_time(int64_t index) const;

    clock_fn _clock;
    sleep_fn _sleep_until;
    double _rate = 0.0;
    bool _anchored = false;
    int64_t _anchor = 0;
    int64_t _next_index = 0;
};
