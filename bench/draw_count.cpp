// Draw calls and vertices a frame, whatever way the engine draws: loaded into the program with
// LD_PRELOAD, it counts every draw of frames DRAW_COUNT_FROM to DRAW_COUNT_TO - 1 (captures by
// transform feedback left out) and the vertices each sends down the pipeline, instances times
// vertices for an instanced draw, three a triangle for a draw of a captured band:
//
//   LD_PRELOAD=build/bench/libdraw_count.so DRAW_COUNT_FROM=10 DRAW_COUNT_TO=40
//       build/aurelune -f -x 960 -y 540 -a 0 --scene 19 --frames 41 --offline-clock
//
// prints per frame averages on standard error when the program ends:
//
//   draws: 30 frames, per frame 6431.0 draw calls, 1853880.0 vertices
#include "KORGL.h"
#include "Preload.h"
#include <GLFW/glfw3.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <map>

namespace {

using preload::env_int;
using preload::next;

const int FROM = env_int("DRAW_COUNT_FROM", 10);
const int TO = env_int("DRAW_COUNT_TO", 40);

struct Real {
    PFNGLBINDTRANSFORMFEEDBACKPROC BindTransformFeedback;
    PFNGLBEGINTRANSFORMFEEDBACKPROC BeginTransformFeedback;
    PFNGLENDTRANSFORMFEEDBACKPROC EndTransformFeedback;
    PFNGLDRAWTRANSFORMFEEDBACKPROC DrawTransformFeedback;
    PFNGLDRAWARRAYSINSTANCEDPROC DrawArraysInstanced;
    void (*DrawArrays)(GLenum, GLint, GLsizei);
    void (*DrawElements)(GLenum, GLsizei, GLenum, const void*);
    void (*SwapBuffers)(GLFWwindow*);
} real;

int _frame = 0;
bool _capturing = false;
GLuint _bound_feedback = 0;
GLuint _query = 0;
std::map<GLuint, GLuint> _primitives;   // feedback object -> triangles its last capture wrote
double _calls = 0, _vertices = 0;

bool counting()
{
    return !_capturing && _frame >= FROM && _frame < TO;
}

void count(double vertices)
{
    if (!counting())
        return;
    _calls += 1;
    _vertices += vertices;
}

void GLAPIENTRY w_BindTransformFeedback(GLenum target, GLuint id)
{
    _bound_feedback = id;
    real.BindTransformFeedback(target, id);
}

void GLAPIENTRY w_BeginTransformFeedback(GLenum mode)
{
    real.BeginTransformFeedback(mode);
    _capturing = true;
    if (_query == 0)
        glGenQueries(1, &_query);
    glBeginQuery(GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN, _query);
}

void GLAPIENTRY w_EndTransformFeedback()
{
    glEndQuery(GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN);
    real.EndTransformFeedback();
    _capturing = false;
    GLuint written = 0;
    glGetQueryObjectuiv(_query, GL_QUERY_RESULT, &written);
    _primitives[_bound_feedback] = written;
}

void GLAPIENTRY w_DrawTransformFeedback(GLenum mode, GLuint id)
{
    count(3.0 * _primitives[id]);
    real.DrawTransformFeedback(mode, id);
}

void GLAPIENTRY w_DrawArraysInstanced(GLenum mode, GLint first, GLsizei vertices, GLsizei instances)
{
    count(static_cast<double>(vertices) * instances);
    real.DrawArraysInstanced(mode, first, vertices, instances);
}

void report()
{
    const int frames = TO - FROM;
    std::fprintf(stderr, "draws: %d frames, per frame %.1f draw calls, %.1f vertices\n", frames, _calls / frames,
                 _vertices / frames);
}

} // namespace

extern "C" {

GLenum GLEWAPIENTRY glewInit(void)
{
    static auto original = next<GLenum (*)(void)>("glewInit");
    const GLenum status = original();
    if (status != GLEW_OK)
        return status;
#define WRAP(name)            \
    real.name = __glew##name; \
    __glew##name = w_##name;
    WRAP(BindTransformFeedback)
    WRAP(BeginTransformFeedback)
    WRAP(EndTransformFeedback)
    WRAP(DrawTransformFeedback)
    WRAP(DrawArraysInstanced)
#undef WRAP
    std::atexit(report);
    return status;
}

// The GL 1.1 calls are the library's own symbols, not loaded entry points.
void glDrawArrays(GLenum mode, GLint first, GLsizei vertices)
{
    if (!real.DrawArrays)
        real.DrawArrays = next<void (*)(GLenum, GLint, GLsizei)>("glDrawArrays");
    count(vertices);
    real.DrawArrays(mode, first, vertices);
}

void glDrawElements(GLenum mode, GLsizei indices, GLenum type, const void* offset)
{
    if (!real.DrawElements)
        real.DrawElements = next<void (*)(GLenum, GLsizei, GLenum, const void*)>("glDrawElements");
    count(indices);
    real.DrawElements(mode, indices, type, offset);
}

void glfwSwapBuffers(GLFWwindow* window)
{
    if (!real.SwapBuffers)
        real.SwapBuffers = next<void (*)(GLFWwindow*)>("glfwSwapBuffers");
    real.SwapBuffers(window);
    ++_frame;
}

} // extern "C"
