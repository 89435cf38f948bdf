/*
 * Holds the program's one drawing switch, which the late check can turn off.
 */
#include "KORFrameMode.h"

namespace {
bool g_drawing = true;
bool g_checked = false;
std::function<bool()> g_too_late;
} // namespace

bool KORFrameMode::is_drawing()
{
    return g_drawing;
}

void KORFrameMode::set_drawing(bool drawing)
{
    g_drawing = drawing;
    g_checked = false;
}

bool KORFrameMode::begin_drawing()
{
    if (g_drawing && !g_checked) {
        // Marked before asking, so later calls in the frame repeat the first answer.
        g_checked = true;
        if (g_too_late && g_too_late())
            g_drawing = false;
    }
    return g_drawing;
}

void KORFrameMode::set_late_check(std::function<bool()> too_late)
{
    g_too_late = std::move(too_late);
}
