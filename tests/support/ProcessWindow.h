// Another process's top-level window on the test's display (found by the _NET_WM_PID its
// toolkit sets), used the way a user would: looked at, typed into, closed. Xvfb runs no window
// manager, so tests send what one would themselves.
#pragma once

#include <cstdint>
#include <vector>

struct WindowPixel {
    uint8_t r = 0, g = 0, b = 0;
};

// Sends the close request a window manager sends for the close button; false when there is no
// display or no such window (yet).
bool request_window_close(int pid);
// The pixel at (x, y) of the window as the X server holds it: what the window shows.
bool read_window_pixel(int pid, int x, int y, WindowPixel& pixel);
// The whole window as the X server holds it, row by row from the top; false when there is no
// display or no viewable window (yet).
bool read_window_image(int pid, std::vector<WindowPixel>& pixels, int& width, int& height);
// A key pressed and released in the window; `keysym` is an X keysym (XK_space, XK_Left, ...).
bool send_window_key(int pid, unsigned long keysym);
