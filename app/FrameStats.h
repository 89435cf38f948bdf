// Frame times and how well the picture keeps to the music, per scene (--stats).
//
//   FrameStats stats;
//   every frame, as it ends:  stats.frame(scene, drawn, offset_ms);   // NaN offset: no music heard
//   std::fputs(stats.table().c_str(), stdout);
//
// Times come from the monotonic clock, between drawn frames. The offset is how far the music
// heard was past the drawn frame's time on the frame clock when it was shown (+: the picture is
// behind). A drawn frame is late when it is more than one frame behind the music, or, where no
// music is heard, behind the 60 Hz schedule that starts with the first drawn frame. A scene's
// start is the offset of its first drawn frame from the frame clock time at which it began, and
// its first is how long that frame took (what the scene's set-up added shows there). The last
// line counts the drawn frames more than 50 ms from the music, where a viewer notices.
//
// Where the build counts GL calls (KORGLCount), gl_calls records a drawn frame's, and gl_table
// gives per scene the median a drawn frame made and the mean of each kind.
#pragma once

#include <array>
#include <chrono>
#include <cmath>
#include <map>
#include <string>
#include <vector>

class FrameStats {
public:
    using Clock = std::chrono::steady_clock;

    // The frame that just ended: its scene, whether it was drawn and, when it was and music was
    // heard, its offset from the music; `scene_start_ms` is how far the frame clock had moved past
    // the scene's first frame when this frame was shown.
    void frame(int scene, bool drawn, double offset_ms, double scene_start_ms = NAN);
    void frame_at(Clock::time_point now, int scene, bool drawn, double offset_ms, double scene_start_ms);
    std::string table() const;
    void gl_calls(int scene, const std::array<uint64_t, 8>& counts);
    // Empty where no frame's calls were recorded.
    std::string gl_table() const;

    // The value at `fraction` of the samples, nearest rank (0 for none).
    static double percentile(std::vector<double> values, double fraction);

private:
    struct Scene {
        long frames = 0;
        long drawn = 0;
        std::vector<double> frame_ms;
        std::vector<double> offset_ms;
        int late = 0;
        double start_ms = NAN;
        double first_ms = NAN;   // the scene's first drawn frame, unless it was the run's first
        std::vector<double> gl_calls;        // all of a drawn frame's
        std::array<double, 8> gl_kinds {};   // summed over the scene's drawn frames
    };

    std::map<int, Scene> _scenes;
    Clock::time_point _start;
    Clock::time_point _previous;
    long _drawn = 0;
    long _logic = 0;
    double _max_offset_ms = NAN;
    long _out_of_step = 0;   // drawn frames more than 50 ms from the music
};
