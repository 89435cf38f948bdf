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
