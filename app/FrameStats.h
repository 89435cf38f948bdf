// Frame times, lateness and music sync per scene, measured while the show runs (--stats).
//
//   FrameStats stats;
//   stats.frame(scene, music_ms);   // once per frame, as the finished frame goes to the screen
//   std::fputs(stats.table().c_str(), stdout);
//
// Times come from the monotonic clock. A frame is late when it is ready after the end of its
// slot on the 60 Hz schedule that starts with the first frame. The music offset is how far the
// music position is ahead (+) or behind (-) the picture's own clock of 1/60 s per frame.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

class FrameStats {
public:
    void frame(int scene, unsigned music_ms);
    std::string table() const;

private:
    struct Scene {
        std::vector<double> frame_ms;
        std::vector<double> offset_ms;
        int late = 0;
    };

    using Clock = std::chrono::steady_clock;
    std::map<int, Scene> _scenes;
    Clock::time_point _start;
    Clock::time_point _previous;
    unsigned _start_music_ms = 0;
    long _frames = 0;
};
