/*
 * Frames are drawn into a private framebuffer with two multisampled renderbuffers, and the
 * finished picture is blitted to framebuffer 0. create() tries sample counts downward through
 * allocate(), which resize() also uses to give the same GL names new storage. The count kept is
 * the one the driver reports, and 0 means there is no target.
 */
#include "KORMultisampleFramebuffer.h"

#include <algorithm>

#include "KORGL.h"

#include "KORGLUtils.h"

int KORMultisampleFramebuffer::create(int width, int height, int samples)
{
    destroy();
    GLint most = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &most);
    // Clamped here, then halved until a try succeeds: asking for 16 where the driver allows 8
    // tries 8, 4 and 2, and reaching 1 ends in no target.
    samples = std::min(samples, static_cast<int>(most));
    _width = width;
    _height = height;
    glGenFramebuffers(1, &_framebuffer);
    glGenRenderbuffers(2, _renderbuffers);
    // A count the driver lists may still fail for this format; fewer samples are better than none.
    for (; samples >= 2; samples /= 2)
        if (allocate(samples))
            break;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (samples < 2)
        destroy();
    KOR_CHECK_GL();
    return _samples;
}

// Both renderbuffers ask for the same count, because a framebuffer whose attachments differ in
// samples is incomplete. The driver may grant more than was asked, so the reported count is kept.
bool KORMultisampleFramebuffer::allocate(int samples)
{
    glBindRenderbuffer(GL_RENDERBUFFER, _renderbuffers[0]);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, _width, _height);
    GLint granted = 0;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &granted);
    glBindRenderbuffer(GL_RENDERBUFFER, _renderbuffers[1]);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, _width, _height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, _framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, _renderbuffers[0]);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, _renderbuffers[1]);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    _samples = complete ? granted : 0;
    return complete && granted >= 2;
}

void KORMultisampleFramebuffer::resize(int width, int height)
{
    if (_framebuffer == 0 || (width == _width && height == _height))
        return;
    _width = width;
    _height = height;
    allocate(_samples);   // leaves the target bound, as it was between frames
    KOR_CHECK_GL();
}

void KORMultisampleFramebuffer::bind() const
{
    glBindFramebuffer(GL_FRAMEBUFFER, _framebuffer);
}

void KORMultisampleFramebuffer::resolve() const
{
    // A blit from a multisample source needs rectangles of equal size, so both use the target's
    // extent. Depth and stencil stay behind.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, _framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, _width, _height, 0, 0, _width, _height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void KORMultisampleFramebuffer::destroy()
{
    if (_framebuffer != 0) {
        glDeleteFramebuffers(1, &_framebuffer);
        glDeleteRenderbuffers(2, _renderbuffers);
    }
    _framebuffer = 0;
    _renderbuffers[0] = _renderbuffers[1] = 0;
    _samples = 0;
}
