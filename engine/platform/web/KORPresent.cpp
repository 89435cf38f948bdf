#include "KORPresent.h"

#include <emscripten.h>

#include "KORBrowser.h"
#include "KORGL.h"

namespace {

bool g_waiting_to_be_shown = false;

} // namespace

void KORPresent::swap(GLFWwindow* /*window*/)
{
    // The canvas is composited with the page: blending leaves alpha below 1 where the show meant
    // opaque colour, so the frame's alpha is made whole before it is shown.
    GLboolean mask[4];
    GLfloat clear[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glColorMask(mask[0], mask[1], mask[2], mask[3]);
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    if (scissor)
        glEnable(GL_SCISSOR_TEST);
    g_waiting_to_be_shown = true;
}

void KORPresent::frame_done()
{
    if (!g_waiting_to_be_shown)
        return;
    kor_browser_yield_until(emscripten_get_now());
}

void kor_browser_yield_until(double deadline_ms)
{
    g_waiting_to_be_shown = false;
    kor_browser_wait_frame(deadline_ms);
}
