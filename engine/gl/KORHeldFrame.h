// A copy of a finished frame, kept on the GPU to be put back on screen later: the picture a
// paused show, or a show whose script just failed, keeps showing under the program's own text.
//
//   held.capture(width, height);   // in KORVideo's before-swap hook: the window's back buffer
//   ... later, the show stopped ...
//   held.restore(width, height);   // into the window's back buffer, then draw on top and swap
//
// Both sides work on framebuffer 0 and leave the framebuffer bindings as they found them.
#pragma once

#include <cstdint>

class KORHeldFrame {
public:
    KORHeldFrame() = default;
    ~KORHeldFrame();
    KORHeldFrame(const KORHeldFrame&) = delete;
    KORHeldFrame& operator=(const KORHeldFrame&) = delete;

    void capture(int width, int height);
    // False (and the back buffer cleared to black) when nothing was captured yet.
    bool restore(int width, int height);
    bool has_frame() const { return _width > 0; }
    // The copy, as a 2D texture of the captured size (its first row the frame's bottom): to
    // draw it where a blit into the window does not reach (a browser's canvas).
    uint32_t texture() const { return _texture; }

private:
    void release();

    uint32_t _texture = 0;
    uint32_t _framebuffer = 0;
    int _width = 0;
    int _height = 0;
};
