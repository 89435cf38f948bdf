// Where a playing track stands, as the sound system reports it: one interface, three clocks.
//
//   KORDeviceClock  the output device's own pace: the frames its callback took, less the frames
//                   still queued ahead of the speaker, interpolated between callbacks
//   KORWallClock    the monotonic clock, for outputs whose pace is no clock (SDL's dummy driver
//                   sleeps whole milliseconds and drifts by several percent)
//   KOROfflineClock nothing plays; the caller moves the clock, one frame's time at a time
//
// The sound system restarts its clock whenever playback starts, seeks or resumes, and reads it
// only while playing; holding still while paused, never running backwards and stopping at the
// track's end are the sound system's business, the same for every clock.
#pragma once

#include <cstdint>
#include <functional>

class KORAudioClock {
public:
    virtual ~KORAudioClock() = default;
    // Playback (re)starts at track frame `frame`, at `rate` frames per second.
    virtual void restart(double frame, int rate) = 0;
    // The track frame being heard now; only asked while playing.
    virtual double playing_frame() const = 0;
    // Moves a caller-driven clock on by `seconds`; the others run by themselves.
    virtual void advance(double /*seconds*/) {}
    // True when the clock moves only by advance().
    virtual bool is_driven() const { return false; }
};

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

class KOROfflineClock : public KORAudioClock {
public:
    void restart(double frame, int rate) override;
    double playing_frame() const override { return _frame; }
    void advance(double seconds) override { _frame += seconds * _rate; }
    bool is_driven() const override { return true; }

private:
    double _frame = 0.0;
    int _rate = 0;
};
