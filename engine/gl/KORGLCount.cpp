/*
 * Holds the running totals that tick raises and take hands over and zeroes, and reads GL's error
 * state after draws when the environment asks for it.
 */
#include "KORGLCount.h"

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "KORGL.h"
#include "KORReport.h"

// The check's own reading of the error state is not a call of the engine's to count.
#undef glGetError

namespace KORGLCount {

const char* const NAMES[KINDS] = {"draw", "state", "uniform", "attribute", "binding", "data", "query", "object"};

Counts g_counts {};

bool enabled()
{
    // Unlike an #if, this expression needs KOR_GL_COUNTING to be defined as a number.
    return KOR_GL_COUNTING != 0;
}

Counts take()
{
    const Counts counts = g_counts;
    g_counts = {};
    return counts;
}

namespace {

uint64_t g_errors = 0;

bool checking()
{
    // The environment is read once, at the first draw; later changes to it have no effect.
    static const bool wanted = [] {
        const char* value = std::getenv("AURELUNE_GL_CHECK");
        return value && std::strcmp(value, "1") == 0;
    }();
    return wanted;
}

const char* error_name(GLenum error)
{
    switch (error) {
    case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
    case GL_INVALID_FRAMEBUFFER_OPERATION: return "GL_INVALID_FRAMEBUFFER_OPERATION";
    case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
    default: return "an unknown GL error";
    }
}

} // namespace

void after_draw(const char* file, int line)
{
    if (!checking())
        return;
    static std::set<std::pair<std::string, int>> reported;
    // GL may hold several error flags, so it is read until clear; one left over would be blamed on
    // the next draw.
    for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError()) {
        ++g_errors;
        // The key is the place alone: a different error at the same draw is counted but not
        // reported again.
        if (reported.insert({file, line}).second)
            kor_report("gl: %s (0x%x) at or before the draw at %s:%d", error_name(error), error, file, line);
    }
}

uint64_t errors_found()
{
    return g_errors;
}

} // namespace KORGLCount
