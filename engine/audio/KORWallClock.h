// The monotonic clock, for outputs whose pace is no clock: SDL's dummy driver sleeps whole
// milliseconds between callbacks and drifts by several percent.
#pragma once

#include <cstdint>
#include <functional>

#include "KORAudioClock.h"

class KORWallClock : public KORAudioClock {
public:
    using clock_fn = std::function<int64_t()>;

    explicit KORWallClock(clock_fn now_ns);
    void restart(double frame, int rate) override;
    double playing_frame() const override;

private:
    clock_fn _now_ns;
    double _anchor_frame = 0.0;
    int64_t _anchor_ns = 0;
    int _rate = 0;
};
