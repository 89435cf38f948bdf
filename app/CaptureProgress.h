// A progress line for recordings, rewritten in place a few times a second on a terminal
// (standard error); silent elsewhere, so logs and pipes get no carriage returns.
//
//   CaptureProgress progress;
//   progress.update(frame, scene, music_ms, length_ms);   // every recorded frame
//   progress.done();                                      // ends the line
#pragma once

#include <chrono>
#include <string>

class CaptureProgress {
public:
    void update(int frame, int scene, unsigned music_ms, unsigned length_ms);
    void done();

    // The line's text: frame, scene, share of the music, frames per second.
    static std::string line(int frame, int scene, unsigned music_ms, unsigned length_ms, double seconds);

private:
    bool _terminal = false;
    bool _checked = false;
    bool _shown = false;
    std::chrono::steady_clock::time_point _start, _last;
};
