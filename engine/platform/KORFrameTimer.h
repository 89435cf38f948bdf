// Counts frames and accumulates the frame time the caller hands in.
//
//   timer.begin_frame();          // ms since the last end_frame (measured, for diagnostics)
//   ... simulate, render, flip ...
//   timer.end_frame(1.0f / 60);   // advances the nominal clock by exactly what it is given
//
// The elapsed time is the sum of the values given to end_frame, not wall time: a show that
// hands 1/60 every frame gets a clock that counts frames, however fast the machine renders.
// The timer never sleeps; pacing is the window's job.
#pragma once

#include <cstdint>

class KORFrameTimer {
public:
    struct timestamp {
        int64_t seconds = 0;
        int64_t nanoseconds = 0;
    };

    float begin_frame() const;
    void end_frame(float frame_time);

    void set_elapsed_time(float t) { _elapsed_time = t; }
    float get_elapsed_time() const { return _elapsed_time; }
    void set_elapsed_frames(int n) { _elapsed_frames = n; }
    int get_elapsed_frames() const { return _elapsed_frames; }
    float get_last_frame_time() const { return _last_frame_time; }
    void reset();

    static timestamp now();
    // Milliseconds from `from` to `to`, as begin_frame computes them (float arithmetic).
    static float milliseconds_between(const timestamp& from, const timestamp& to);

private:
    timestamp _last_end;
    float _last_frame_time = 0.0f;
    float _elapsed_time = 0.0f;
    int32_t _elapsed_frames = 0;
};
