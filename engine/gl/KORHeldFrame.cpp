/*
 * Copies the window's framebuffer into a texture and later blits it back. capture allocates the
 * texture and its framebuffer on first use or when the size changes, and otherwise reuses them;
 * restore reads from the same pair. Both hold a scope object that saves the framebuffer bindings
 * and scissor state and puts them back on return.
 */
#include "KORHeldFrame.h"

#include "KORGL.h"

namespace {

// Blits keep the caller's framebuffer bindings (the window's multisample target may be bound)
// and copy whole frames whatever scissor the show left on.
class FramebufferBindings {
public:
    // The scissor test would clip both blits and clears, so it is off for the object's lifetime.
    FramebufferBindings()
    {
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &_read);
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &_draw);
        _scissor = glIsEnabled(GL_SCISSOR_TEST);
        glDisable(GL_SCISSOR_TEST);
    }
    ~FramebufferBindings()
    {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(_read));
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(_draw));
        if (_scissor)
            glEnable(GL_SCISSOR_TEST);
    }

private:
    GLint _read = 0;
    GLint _draw = 0;
    GLboolean _scissor = GL_FALSE;
};

} // namespace

KORHeldFrame::~KORHeldFrame()
{
    release();
}

// Zeroing the names and size makes has_frame false and a repeated call harmless. Names still held
// need a current context here.
void KORHeldFrame::release()
{
    if (_framebuffer)
        glDeleteFramebuffers(1, &_framebuffer);
    if (_texture)
        glDeleteTextures(1, &_texture);
    _framebuffer = 0;
    _texture = 0;
    _width = _height = 0;
}

void KORHeldFrame::capture(int width, int height)
{
    // An empty size keeps the previous copy.
    if (width <= 0 || height <= 0)
        return;
    FramebufferBindings keep;
    if (width != _width || height != _height) {
        release();
        // Read after release, since deleting a bound texture resets its binding to 0; a deleted
        // name is thus never bound again.
        GLint texture_binding = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture_binding);
        glGenTextures(1, &_texture);
        glBindTexture(GL_TEXTURE_2D, _texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        // The default minifying filter expects mipmaps, and this texture has only level 0.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture_binding));
        glGenFramebuffers(1, &_framebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, _framebuffer);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _texture, 0);
        _width = width;
        _height = height;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, _framebuffer);
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

bool KORHeldFrame::restore(int width, int height)
{
    FramebufferBindings keep;
    // Bound before the check so that the clear below also reaches the window.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    if (!has_frame()) {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        return false;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, _framebuffer);
    // A window resized since keeps the picture stretched over it rather than a black border.
    glBlitFramebuffer(0, 0, _width, _height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    return true;
}
