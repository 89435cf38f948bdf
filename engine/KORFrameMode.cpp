/*
 * Keeps one process-wide drawing flag, true until a caller clears it.
 */
#include "KORFrameMode.h"

namespace {
bool g_drawing = true;
} // namespace

bool KORFrameMode::is_drawing()
{
    return g_drawing;
}

void KORFrameMode::set_drawing(bool drawing)
{
    g_drawing = drawing;
}
