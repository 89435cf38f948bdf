#include "KORClock.h"

#include <emscripten.h>

#include "KORBrowser.h"

// performance.now() is monotonic and, in a page without cross-origin isolation, coarsened to
// 0.1 ms or so: far finer than a frame.
int64_t KORClock::monotonic_ns()
{
    return static_cast<int64_t>(emscripten_get_now() * 1e6);
}

// A page cannot sleep: it returns to the browser, which runs the page again at an animation frame.
void KORClock::sleep_until_ns(int64_t deadline_ns)
{
    if (monotonic_ns() >= deadline_ns)
        return;
    kor_browser_yield_until(static_cast<double>(deadline_ns) / 1e6);
}
