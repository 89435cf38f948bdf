// Whether the frame now running is drawn.
//
// A show that falls behind its music, or runs ahead to a later point of itself, runs logic-only
// frames: the script and every object step exactly as in a drawn frame (animation, clocks, texts),
// but nothing is drawn, no transform feedback is captured and nothing is swapped. The renderer,
// the polygon figures and KORVideo::flip obey this one switch, so a show gets the behaviour
// without knowing of it; the program's frame scheduler sets it between frames.
//
//   KORFrameMode::set_drawing(false);   // the next frame only steps
#pragma once

namespace KORFrameMode {
bool is_drawing();
void set_drawing(bool drawing);
} // namespace KORFrameMode
