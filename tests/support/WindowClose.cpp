/*
 * Opens its own connection to the default X display, looks through the direct children of the root
 * window for the first one whose process id property matches, and posts it a WM_DELETE_WINDOW
 * client message. The connection lasts for one call, so a caller can simply ask again while the
 * window is still to appear.
 */
#include "WindowClose.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

long window_pid(Display* display, Window window, Atom pid_atom)
{
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // Stays -1 unless the property holds exactly one 32-bit item.
    long pid = -1;
    // Xlib returns format 32 items as an array of long, even where long is 64 bits wide, hence the
    // cast below.
    if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                           &data) == Success &&
        data && items == 1 && format == 32)
        pid = *reinterpret_cast<long*>(data);
    if (data)
        XFree(data);
    return pid;
}

}  // namespace

bool request_window_close(int pid)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    bool sent = false;
    const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
    Window root_return, parent_return, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root_return, &parent_return, &children, &count)) {
        for (unsigned k = 0; k < count && !sent; ++k) {
            if (window_pid(display, children[k], pid_atom) != pid)
                continue;
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = children[k];
            event.xclient.message_type = protocols;
            event.xclient.format = 32;
            event.xclient.data.l[0] = static_cast<long>(delete_window);
            event.xclient.data.l[1] = CurrentTime;
            // With an empty event mask the event goes to the client that created the window.
            // Success means the event was sent, not that the window has closed.
            sent = XSendEvent(display, children[k], False, NoEventMask, &event) != 0;
        }
        if (children)
            XFree(children);
    }
    XFlush(display);
    XCloseDisplay(display);
    return sent;
}
