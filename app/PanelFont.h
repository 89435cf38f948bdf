// The font the program's own screens (errors, status, progress) are written in: a fixed-width
// one from the system where there is one, so tracebacks line up, else the show's own.
//
//   KORTextPanel panel;
//   if (!open_panel_font(panel, asset_dir, window_height)) ...;   // no font anywhere
#pragma once

#include <string>

class KORTextPanel;

// Opens the first readable font at a size suited to a window `window_height` pixels high.
bool open_panel_font(KORTextPanel& panel, const std::string& asset_dir, int window_height);
