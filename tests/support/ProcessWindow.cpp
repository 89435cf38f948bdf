/*
 * Finds a process's window among the children of the root window, then reads its pixels or sends
 * it events. The public functions all go through with_window, which opens a display connection,
 * offers matching windows to a callback until one returns true, and closes the connection. A false
 * from the callback therefore means "try the next match", and a false from the whole call means
 * that none worked. Nothing is kept between calls, so a caller can repeat one until the window
 * appears.
 */
#include "ProcessWindow.h"

#include <functional>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// Returns -1 when the property is absent or has another form, which matches no real process id.
long window_pid(Display* display, Window window, Atom pid_atom)
{
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    // Xlib returns format 32 items as an array of long, even where long has 64 bits, so the value
    // is read as a long. The length of 1 counts 32-bit units.
    if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                           &data) == Success &&
        data && items == 1 && format == 32)
        pid = *reinterpret_cast<long*>(data);
    if (data)
        XFree(data);
    return pid;
}

// Runs `use` on the process's window with a display of its own; false when there is none.
bool with_window(int pid, const std::function<bool(Display*, Window)>& use)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    bool done = false;
    const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
    Window root_return, parent_return, *children = nullptr;
    unsigned count = 0;
    // Looks only one level deep, so a window that a window manager had put inside a frame would
    // not be found.
    if (XQueryTree(display, DefaultRootWindow(display), &root_return, &parent_return, &children, &count)) {
        for (unsigned k = 0; k < count && !done; ++k)
            if (window_pid(display, children[k], pid_atom) == pid)
                done = use(display, children[k]);
        if (children)
            XFree(children);
    }
    XFlush(display);
    XCloseDisplay(display);
    return done;
}

// Shifts mask and value down together until the mask starts at bit 0, then scales to 0 .. 255.
// With mask 0xf800 and value 0x8000 that leaves 16 out of 31, giving 131; an 8-bit mask leaves the
// number unchanged.
int channel(unsigned long value, unsigned long mask)
{
    // A zero mask has no set bit to stop the loop below, and would then be the divisor.
    if (mask == 0)
        return 0;
    while ((mask & 1) == 0) {
        mask >>= 1;
        value >>= 1;
    }
    return static_cast<int>((value & mask) * 255 / mask);
}

}  // namespace

// True means that the request was sent, not that the window has closed: the program decides how to
// answer it.
bool request_window_close(int pid)
{
    return with_window(pid, [](Display* display, Window window) {
        const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
        const Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(delete_window);
        event.xclient.data.l[1] = CurrentTime;
        // With an empty event mask, the X server delivers the event to the client that created the
        // window, whatever events it selected.
        return XSendEvent(display, window, False, NoEventMask, &event) != 0;
    });
}

bool read_window_pixel(int pid, int x, int y, WindowPixel& pixel)
{
    return with_window(pid, [&](Display* display, Window window) {
        XWindowAttributes attributes{};
        // Checked before XGetImage, which raises an X error for an area outside the window or a
        // window that is not viewable; Xlib's default handler ends the calling process on such an
        // error.
        if (!XGetWindowAttributes(display, window, &attributes) || x < 0 || y < 0 || x >= attributes.width ||
            y >= attributes.height || attributes.map_state != IsViewable)
            return false;
        XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image)
            return false;
        const unsigned long value = XGetPixel(image, 0, 0);
        pixel.r = static_cast<uint8_t>(channel(value, image->red_mask));
        pixel.g = static_cast<uint8_t>(channel(value, image->green_mask));
        pixel.b = static_cast<uint8_t>(channel(value, image->blue_mask));
        XDestroyImage(image);
        return true;
    });
}

// The outputs are written only once the image has been fetched, so they keep their old values on
// false.
bool read_window_image(int pid, std::vector<WindowPixel>& pixels, int& width, int& height)
{
    return with_window(pid, [&](Display* display, Window window) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
            return false;
        XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                                  static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
        if (!image)
            return false;
        width = attributes.width;
        height = attributes.height;
        pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const unsigned long value = XGetPixel(image, x, y);
                // Rows follow each other without padding: in a window 64 wide, (3, 2) is at 2 * 64
                // + 3 = 131.
                WindowPixel& pixel = pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
                pixel.r = static_cast<uint8_t>(channel(value, image->red_mask));
                pixel.g = static_cast<uint8_t>(channel(value, image->green_mask));
                pixel.b = static_cast<uint8_t>(channel(value, image->blue_mask));
            }
        XDestroyImage(image);
        return true;
    });
}

bool send_window_key(int pid, unsigned long keysym)
{
    return with_window(pid, [&](Display* display, Window window) {
        // Events carry key codes, so the keysym is looked up in the server's current keyboard map;
        // 0 means that no key produces it. No modifier is sent, so a keysym that needs Shift
        // arrives as the plain key.
        const KeyCode code = XKeysymToKeycode(display, static_cast<KeySym>(keysym));
        if (code == 0)
            return false;
        XEvent event{};
        event.xkey.display = display;
        event.xkey.window = window;
        event.xkey.root = DefaultRootWindow(display);
        event.xkey.subwindow = None;
        event.xkey.time = CurrentTime;
        event.xkey.same_screen = True;
        event.xkey.keycode = code;
        event.xkey.state = 0;
        event.type = KeyPress;
        bool sent = XSendEvent(display, window, True, KeyPressMask, &event) != 0;
        // The type shares storage with the key fields, so changing it turns the same event into
        // the release. That is sent even if the press failed, leaving no key half pressed.
        event.type = KeyRelease;
        sent = XSendEvent(display, window, True, KeyReleaseMask, &event) != 0 && sent;
        return sent;
    });
}
