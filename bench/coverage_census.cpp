// How much of what the polygon figures capture and draw reaches a pixel. Loaded into the program
// with LD_PRELOAD, it keeps a copy of every band captured by transform feedback and, for every
// band drawn in frames CENSUS_FROM to CENSUS_TO - 1, carries its triangles through the model,
// view and projection matrices the draw used, and sorts them:
//
//   behind     every vertex behind the near plane (behind the camera)
//   outside    every vertex beyond one side, the far plane or the near plane of the view
//   no pixel   in view, but no pixel centre inside the triangle (too small or too thin to make
//              a fragment without multisampling; a triangle whose box holds more than 64 pixel
//              centres is counted as covering one)
// A band counts as behind, outside or covering no pixel when all its triangles do, a figure
// when all its bands do. A figure is a level with one band (its root) and the levels drawn after
// it, each level beginning where the band program gets its projection matrix: that holds only
// while nothing is culled, so figures are counted with AURELUNE_CULLING=0 alone.
//
//   LD_PRELOAD=build/bench/libcoverage_census.so CENSUS_FROM=10 CENSUS_TO=40
//       build/aurelune -f -x 960 -y 540 -a 0 --scene 19 --frames 41 --offline-clock
//
// prints per frame averages on standard error when the program ends:
//
//   census: 30 frames, per frame: figures 256 drawn, 19 behind, 3 outside, 120 no pixel; bands ...
// Bands are followed however the engine draws them: captured as triangles and drawn from the
// feedback object with the matrix in a uniform, or captured as a strip's points and drawn as a
// strip, on its own or instanced, with the matrix in the attribute "a_model_matrix". Triangles
// are counted as drawn (a strip's n vertices make n - 2).
#include "KORGL.h"
#include "Preload.h"
#include <GLFW/glfw3.h>

#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace {

using preload::env_int;
using preload::next;

const int FROM = env_int("CENSUS_FROM", 10);
const int TO = env_int("CENSUS_TO", 40);

enum Kind { BEHIND, OUTSIDE, NO_PIXEL, COVERS, KINDS };
enum Matrix { MODEL, VIEW, PROJECTION, MATRICES };

struct Tally {
    double drawn = 0, kind[KINDS] = {};
    void add(Kind k) { drawn += 1; kind[k] += 1; }
};

struct Real {
    PFNGLUSEPROGRAMPROC UseProgram;
    PFNGLGETUNIFORMLOCATIONPROC GetUniformLocation;
    PFNGLUNIFORMMATRIX4FVPROC UniformMatrix4fv;
    PFNGLBINDTRANSFORMFEEDBACKPROC BindTransformFeedback;
    PFNGLBINDBUFFERBASEPROC BindBufferBase;
    PFNGLBEGINTRANSFORMFEEDBACKPROC BeginTransformFeedback;
    PFNGLENDTRANSFORMFEEDBACKPROC EndTransformFeedback;
    PFNGLDRAWTRANSFORMFEEDBACKPROC DrawTransformFeedback;
    PFNGLBINDVERTEXARRAYPROC BindVertexArray;
    PFNGLBINDBUFFERPROC BindBuffer;
    PFNGLBUFFERDATAPROC BufferData;
    PFNGLVERTEXATTRIBPOINTERPROC VertexAttribPointer;
    PFNGLVERTEXATTRIB4FVPROC VertexAttrib4fv;
    PFNGLDRAWARRAYSINSTANCEDPROC DrawArraysInstanced;
    void (*DrawArrays)(GLenum, GLint, GLsizei);
    void (*SwapBuffers)(GLFWwindow*);
} real;

GLuint _program = 0;
std::map<std::pair<GLuint, GLint>, Matrix> _locations;   // (program, location) of the three matrices
std::map<GLuint, glm::mat4[MATRICES]> _matrices;           // per program
GLuint _bound_feedback = 0;
std::map<GLuint, GLuint> _buffer_of;                       // feedback object -> its buffer
std::map<GLuint, std::vector<glm::vec4>> _bands;           // buffer -> captured triangles, three vertices each
GLenum _capture_mode = GL_TRIANGLES;
GLuint _vertex_array = 0, _array_buffer = 0;
std::map<GLuint, GLuint> _band_buffer_of;                  // vertex array -> the buffer its attribute 0 reads
std::map<GLuint, GLint> _model_attribute;                  // program -> location of "a_model_matrix", or -1
std::map<GLuint, glm::vec4> _attribute_value;              // attribute -> the value given with glVertexAttrib4fv
std::vector<glm::mat4> _instance_matrices;                 // the matrices of the last upload
GLuint _query = 0;
int _frame = 0;
long _captures = 0;
int _width = 0, _height = 0;

Tally _figures, _band_tally, _triangles;
// The level being drawn and the figure it belongs to: the least-seen kind of their bands.
int _level_bands = 0;
Kind _level_kind = BEHIND, _figure_kind = BEHIND;
bool _figure_open = false;
const bool COUNT_FIGURES = [] {
    const char* culling = std::getenv("AURELUNE_CULLING");
    return culling && (std::strcmp(culling, "0") == 0 || std::strcmp(culling, "off") == 0);
}();

bool counting() { return _frame >= FROM && _frame < TO; }

Kind worst_seen(Kind a, Kind b) { return std::max(a, b); }

void close_figure()
{
    if (_figure_open && counting())
        _figures.add(_figure_kind);
    _figure_open = false;
}

void close_level()
{
    if (_level_bands == 0)
        return;
    if (_level_bands == 1)
        close_figure();   // a root: a new figure begins
    _figure_kind = _figure_open ? worst_seen(_figure_kind, _level_kind) : _level_kind;
    _figure_open = true;
    _level_bands = 0;
    _level_kind = BEHIND;
}

Kind classify(const glm::vec4 c[3])
{
    bool behind = true;
    for (int i = 0; i < 3; ++i)
        behind = behind && c[i].z < -c[i].w;
    if (behind)
        return BEHIND;
    for (int axis = 0; axis < 3; ++axis) {
        bool low = true, high = true;
        for (int i = 0; i < 3; ++i) {
            low = low && c[i][axis] < -c[i].w;
            high = high && c[i][axis] > c[i].w;
        }
        if (low || high)
            return OUTSIDE;
    }
    for (int i = 0; i < 3; ++i)
        if (c[i].w <= 0.0f)
            return COVERS;   // clipped at the near plane: taken as seen
    glm::vec2 p[3];
    for (int i = 0; i < 3; ++i)
        p[i] = glm::vec2((c[i].x / c[i].w + 1.0f) * 0.5f * _width, (c[i].y / c[i].w + 1.0f) * 0.5f * _height);
    const glm::vec2 lo = glm::min(p[0], glm::min(p[1], p[2])), hi = glm::max(p[0], glm::max(p[1], p[2]));
    const int x0 = static_cast<int>(std::ceil(lo.x - 0.5f)), x1 = static_cast<int>(std::floor(hi.x - 0.5f));
    const int y0 = static_cast<int>(std::ceil(lo.y - 0.5f)), y1 = static_cast<int>(std::floor(hi.y - 0.5f));
    if (x1 < x0 || y1 < y0)
        return NO_PIXEL;
    if ((x1 - x0 + 1) * (y1 - y0 + 1) > 64)
        return COVERS;
    const float area = (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (p[1].y - p[0].y);
    if (area == 0.0f)
        return NO_PIXEL;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const glm::vec2 s(x + 0.5f, y + 0.5f);
            bool inside = true;
            for (int e = 0; e < 3 && inside; ++e) {
                const glm::vec2 a = p[e], b = p[(e + 1) % 3];
                const float edge = (b.x - a.x) * (s.y - a.y) - (s.x - a.x) * (b.y - a.y);
                inside = area > 0 ? edge >= 0 : edge <= 0;
            }
            if (inside)
                return COVERS;
        }
    return NO_PIXEL;
}

GLint model_attribute()
{
    const auto known = _model_attribute.find(_program);
    if (known != _model_attribute.end())
        return known->second;
    return _model_attribute[_program] = glGetAttribLocation(_program, "a_model_matrix");
}

// The band drawn from `buffer` with `model` (the uniform's when null).
void census_draw(GLuint buffer, const glm::mat4* model)
{
    const auto band = _bands.find(buffer);
    if (band == _bands.end())
        return;
    const glm::mat4* m = _matrices[_program];
    const glm::mat4 clip = m[PROJECTION] * m[VIEW] * (model ? *model : m[MODEL]);
    Kind band_kind = BEHIND;
    const std::vector<glm::vec4>& v = band->second;
    for (size_t t = 0; t + 2 < v.size(); t += 3) {
        const glm::vec4 c[3] = {clip * v[t], clip * v[t + 1], clip * v[t + 2]};
        const Kind k = classify(c);
        _triangles.add(k);
        band_kind = worst_seen(band_kind, k);
    }
    _band_tally.add(band_kind);
    _level_kind = _level_bands++ == 0 ? band_kind : worst_seen(_level_kind, band_kind);
}

void GLAPIENTRY w_UseProgram(GLuint p) { _program = p; real.UseProgram(p); }

GLint GLAPIENTRY w_GetUniformLocation(GLuint program, const GLchar* name)
{
    const GLint location = real.GetUniformLocation(program, name);
    const char* names[MATRICES] = {"u_model_matrix", "u_view_matrix", "u_projection_matrix"};
    for (int k = 0; k < MATRICES; ++k)
        if (std::strcmp(name, names[k]) == 0)
            _locations[{program, location}] = static_cast<Matrix>(k);
    return location;
}

void GLAPIENTRY w_UniformMatrix4fv(GLint location, GLsizei count, GLboolean transpose, const GLfloat* value)
{
    const auto found = _locations.find({_program, location});
    if (found != _locations.end() && count == 1 && !transpose) {
        _matrices[_program][found->second] = glm::make_mat4(value);
        if (found->second == PROJECTION)
            close_level();
    }
    real.UniformMatrix4fv(location, count, transpose, value);
}

void GLAPIENTRY w_BindTransformFeedback(GLenum target, GLuint id) { _bound_feedback = id; real.BindTransformFeedback(target, id); }

void GLAPIENTRY w_BindBufferBase(GLenum target, GLuint index, GLuint buffer)
{
    if (target == GL_TRANSFORM_FEEDBACK_BUFFER && index == 0)
        _buffer_of[_bound_feedback] = buffer;
    real.BindBufferBase(target, index, buffer);
}

void GLAPIENTRY w_BeginTransformFeedback(GLenum mode)
{
    _capture_mode = mode;
    if (!_query)
        glGenQueries(1, &_query);
    glBeginQuery(GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN, _query);
    real.BeginTransformFeedback(mode);
}

void GLAPIENTRY w_EndTransformFeedback()
{
    real.EndTransformFeedback();
    glEndQuery(GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN);
    GLuint primitives = 0;
    glGetQueryObjectuiv(_query, GL_QUERY_RESULT, &primitives);
    const GLuint buffer = _buffer_of[_bound_feedback];
    const bool strip = _capture_mode == GL_POINTS;
    std::vector<glm::vec4> captured(static_cast<size_t>(primitives) * (strip ? 1 : 3));
    GLint previous = 0;
    glGetIntegerv(GL_COPY_READ_BUFFER_BINDING, &previous);
    glBindBuffer(GL_COPY_READ_BUFFER, buffer);
    glGetBufferSubData(GL_COPY_READ_BUFFER, 0, static_cast<GLsizeiptr>(captured.size() * sizeof(glm::vec4)),
                       captured.data());
    glBindBuffer(GL_COPY_READ_BUFFER, static_cast<GLuint>(previous));
    std::vector<glm::vec4>& band = _bands[buffer];
    if (!strip) {
        band = captured;
    } else {
        // The strip's triangles, as GL breaks a strip up.
        band.clear();
        for (size_t k = 0; k + 2 < captured.size(); ++k) {
            band.push_back(captured[k % 2 ? k + 1 : k]);
            band.push_back(captured[k % 2 ? k : k + 1]);
            band.push_back(captured[k + 2]);
        }
    }
    ++_captures;
}

void GLAPIENTRY w_DrawTransformFeedback(GLenum mode, GLuint id)
{
    if (counting() && mode == GL_TRIANGLES)
        census_draw(_buffer_of[id], nullptr);
    real.DrawTransformFeedback(mode, id);
}

void GLAPIENTRY w_BindVertexArray(GLuint array) { _vertex_array = array; real.BindVertexArray(array); }

void GLAPIENTRY w_BindBuffer(GLenum target, GLuint buffer)
{
    if (target == GL_ARRAY_BUFFER)
        _array_buffer = buffer;
    real.BindBuffer(target, buffer);
}

void GLAPIENTRY w_BufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage)
{
    // Only the instanced bands' matrices are uploaded while frames are drawn.
    if (target == GL_ARRAY_BUFFER && data && counting()) {
        const auto* matrices = static_cast<const glm::mat4*>(data);
        _instance_matrices.assign(matrices, matrices + static_cast<size_t>(size) / sizeof(glm::mat4));
    }
    real.BufferData(target, size, data, usage);
}

void GLAPIENTRY w_VertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                                      const void* offset)
{
    if (index == 0)
        _band_buffer_of[_vertex_array] = _array_buffer;
    real.VertexAttribPointer(index, size, type, normalized, stride, offset);
}

void GLAPIENTRY w_VertexAttrib4fv(GLuint index, const GLfloat* v)
{
    _attribute_value[index] = glm::make_vec4(v);
    real.VertexAttrib4fv(index, v);
}

void GLAPIENTRY w_DrawArraysInstanced(GLenum mode, GLint first, GLsizei count, GLsizei instances)
{
    if (counting() && mode == GL_TRIANGLE_STRIP && model_attribute() >= 0)
        for (GLsizei k = 0; k < instances && static_cast<size_t>(k) < _instance_matrices.size(); ++k)
            census_draw(_band_buffer_of[_vertex_array], &_instance_matrices[static_cast<size_t>(k)]);
    real.DrawArraysInstanced(mode, first, count, instances);
}

void print(const char* what, const Tally& t, int frames)
{
    std::fprintf(stderr, "%s %.0f drawn, %.0f behind, %.0f outside, %.0f no pixel; ", what, t.drawn / frames,
                 t.kind[BEHIND] / frames, t.kind[OUTSIDE] / frames, t.kind[NO_PIXEL] / frames);
}

void report()
{
    const int frames = std::max(1, std::min(_frame, TO) - FROM);
    std::fprintf(stderr, "census: %d frames, per frame: ", frames);
    if (COUNT_FIGURES)
        print("figures", _figures, frames);
    print("bands", _band_tally, frames);
    print("triangles", _triangles, frames);
    std::fprintf(stderr, "captures in the run %ld\n", _captures);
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
    WRAP(UseProgram)
    WRAP(GetUniformLocation)
    WRAP(UniformMatrix4fv)
    WRAP(BindTransformFeedback)
    WRAP(BindBufferBase)
    WRAP(BeginTransformFeedback)
    WRAP(EndTransformFeedback)
    WRAP(DrawTransformFeedback)
    WRAP(BindVertexArray)
    WRAP(BindBuffer)
    WRAP(BufferData)
    WRAP(VertexAttribPointer)
    WRAP(VertexAttrib4fv)
    WRAP(DrawArraysInstanced)
#undef WRAP
    std::atexit(report);
    return status;
}

// A band drawn on its own as a strip (GL 1.1: the library's own symbol, not a loaded entry point).
void glDrawArrays(GLenum mode, GLint first, GLsizei count)
{
    if (!real.DrawArrays)
        real.DrawArrays = next<void (*)(GLenum, GLint, GLsizei)>("glDrawArrays");
    if (counting() && mode == GL_TRIANGLE_STRIP) {
        const GLint location = model_attribute();
        glm::mat4 model(1.0f);
        for (int column = 0; column < 4 && location >= 0; ++column)
            model[column] = _attribute_value[static_cast<GLuint>(location + column)];
        census_draw(_band_buffer_of[_vertex_array], location >= 0 ? &model : nullptr);
    }
    real.DrawArrays(mode, first, count);
}

void glfwSwapBuffers(GLFWwindow* window)
{
    if (!real.SwapBuffers)
        real.SwapBuffers = next<void (*)(GLFWwindow*)>("glfwSwapBuffers");
    close_level();
    close_figure();
    glfwGetFramebufferSize(window, &_width, &_height);
    real.SwapBuffers(window);
    ++_frame;
}

} // extern "C"
