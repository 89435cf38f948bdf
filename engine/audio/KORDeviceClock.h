// The output device's own pace: the track frames its callback took, less the frames still queued
// ahead of the speaker, interpolated between callbacks with the monotonic clock.
#pragma once

#include <cstdint>
#include <functional>

#include "KORAudioClock.h"

class KORDeviceClock : public KORAudioClock {
public:
    // What the device callback last did: the first track frame it copied, how many, when.
    struct Report {
        bool valid = false;
        int64_t time_ns = 0;
        int64_t first_frame = 0;
        int frames = 0;
        bool at_end = false;
    };
    using report_fn = std::function<Report()>;
    using clock_fn = std::function<int64_t()>;

    KORDeviceClock(report_fn report, int latency_frames, clock_fn now_ns);
    void restart(double frame, int rate) override;
    double playing_frame() const override;

private:
    report_fn _report;
    int _latency_frames;
    clock_fn _now_ns;
    double _start_frame = 0.0;
    int _rate = 0;
};
