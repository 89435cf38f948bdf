// Closes a window the way a user does: the X client message a window manager sends for the
// close button. Xvfb runs no window manager, so tests send it themselves.
#pragma once

// Sends the close request to the top-level window of process `pid` (as its _NET_WM_PID names it);
// false when there is no display or no such window (yet).
bool request_window_close(int pid);
