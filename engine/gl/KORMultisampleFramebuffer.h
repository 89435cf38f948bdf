// A multisample colour and depth-stencil target that frames are drawn into, resolved into the
// window's own (single-sample) framebuffer once the frame is finished.
//
//   KORMultisampleFramebuffer target;
//   int granted = target.create(960, 540, 8);   // 0 when no multisample target could be made
//   every frame: target.bind(); draw(); target.resolve(); read back or swap the window's buffer
//   target.destroy();                            // while the context is still current
//
// Some drivers grant a multisample window yet show and read back only one sample of each
// pixel (Mesa's software rasteriser under Xvfb does), so the window itself is never asked for
// samples: resolving a target of our own gives blended edges on every driver, and the read-back
// of a capture sees exactly what the window shows.
#pragma once

class KORMultisampleFramebuffer {
public:
    // Makes the target with up to `samples` samples, fewer where the driver allows fewer; the
    // context must be current. Returns the samples granted, 0 (and no target) when none could be.
    int create(int width, int height, int samples);
    // New storage of the same sample count at another size; the contents are lost.
    void resize(int width, int height);
    void bind() const;
    // Copies the averaged samples into the window's framebuffer and leaves that one bound, so
    // that a read-back and the swap both see the finished frame.
    void resolve() const;
    void destroy();

    // The GL framebuffer name; 0 while there is no target.
    unsigned get_name() const { return _framebuffer; }
    int get_samples() const { return _samples; }

private:
    bool allocate(int samples);

    unsigned _framebuffer = 0;
    unsigned _renderbuffers[2] = {0, 0};   // colour, depth-stencil
    int _width = 0;
    int _height = 0;
    int _samples = 0;
};
