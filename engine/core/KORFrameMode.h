// Whether the frame now running is drawn.
//
// A show that falls behind its music, or runs ahead to a later point of itself, runs logic-only
// frames: the script and every object step exactly as in a drawn frame (animation, clocks, texts),
// but nothing is drawn, no transform feedback is captured and nothing is swapped. The renderer,
// the polygon figures and KORVideo::flip obey this one switch, so a show gets the behaviour
// without knowing of it; the program's frame scheduler sets it between frames.
//
//   KORFrameMode::set_drawing(false);   // the next frame only steps
//
// A frame chosen to be drawn can still turn logic-only where its drawing begins: a script's
// set-up may take longer than the frame had (a scene that builds hundreds of objects), and a
// picture that would be shown late is better skipped. The renderer asks begin_drawing() as it
// starts a frame's drawing; the program's scheduler answers through the late check.
#pragma once

#include <functional>

namespace KORFrameMode {
bool is_drawing();
// Decides the next frame (and forgets the last frame's late check).
void set_drawing(bool drawing);
// The first call in a drawn frame asks the late check once; false when the frame is logic-only.
bool begin_drawing();
// True when the frame now beginning to draw would be shown too late; none by default.
void set_late_check(std::function<bool()> too_late);
} // namespace KORFrameMode
