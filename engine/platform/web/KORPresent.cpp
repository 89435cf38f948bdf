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
    // opaque colour, so the frame's alpha is made whole before it is shown. Nothing is asked of GL
    // here: a query waits for the browser's GPU process to finish the frame, where the page should
    // be on with the next. What this changes is what the engine keeps anyway between frames: no
    // scissor (whoever sets one takes it off again), every colour channel written, and a clear
    // colour that whoever clears the colour sets first.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    g_waiting_to_be_shown = true;
}

void KORPresent::frame_done()
{
    if (!g_waiting_to_be_shown)
        return;
    kor_browser_yield_until(emscripten_get_now());
}

bool KORPresent::drawable_size(GLFWwindow* /*window*/, int& width, int& height)
{
    kor_browser_canvas_size(&width, &height);
    return width > 0 && height > 0;
}

void kor_browser_yield_until(double deadline_ms)
{
    g_waiting_to_be_shown = false;
    kor_browser_wait_frame(deadline_ms);
}
