// What the viewer sees while frames run ahead of the picture (rehearsing a scene, a jump, a
// loop's start): a line on the terminal, rewritten in place, and the same line in the window,
// a few times a second. A run ahead that ends within half a second shows nothing.
//
//   RunAheadScreen screen(video, asset_dir);
//   screen.update("running ahead to scene 3: frame 1200, 20.0 s, in scene 2");   // each frame run ahead
//   screen.done();                                                              // the picture is back
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "KORTextPanel.h"
#include "KORVideo.h"

class RunAheadScreen {
public:
    RunAheadScreen(std::shared_ptr<KORVideo> video, std::string asset_dir);

    void update(const std::string& line);
    void done();
    // Whether a line has been shown since the run ahead began.
    bool shown() const { return _shown; }

private:
    void draw(const std::string& line);

    std::shared_ptr<KORVideo> _video;
    std::string _asset_dir;
    KORTextPanel _panel;
    bool _font_tried = false;
    bool _running = false;
    bool _shown = false;
    bool _terminal = false;
    std::chrono::steady_clock::time_point _began, _last;
};
