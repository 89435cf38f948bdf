// Whether render objects may skip what the camera cannot see.
//
// An object wholly outside the view volume (behind the camera, beyond a side of the view, past
// the far plane) makes no fragment when drawn, so skipping its draw and any GL work for it
// leaves every pixel as it was; the polygon figures do this per figure and per band. The
// switch exists to prove exactly that, frame for frame: with AURELUNE_CULLING=0 in the
// environment the program starts with it off.
//
//   KORViewCulling::set_enabled(false);   // draw everything, seen or not
#pragma once

namespace KORViewCulling {
bool is_enabled();
void set_enabled(bool enabled);
} // namespace KORViewCulling
