// The floor for a scene's frame time: the same GL calls the engine made, issued again from flat
// lists with nothing of the engine in between. Loaded into the program with LD_PRELOAD, it notes
// the time of every buffer swap and records every GL call of frames 10 to FRAME_REPLAY_AT - 1;
// then it replays those frames once, in order, in the same context, on the same buffers, programs
// and captured bands:
//
//   LD_PRELOAD=build/bench/libframe_replay.so FRAME_REPLAY_AT=60
//       build/aurelune -f -x 960 -y 540 -a 0 --scene 19 --offline-clock --frames 1000
//
// prints one line on standard error, then ends the program:
//
//   replay: engine median 48.10 ms, replay median 46.90 ms (frames 10-59, 33552 calls a frame), ratio 1.03x
//
// Both times are swap to swap. The calls wrapped here are every kind the show's frames make (an
// API trace of every scene lists these, and the resolve of a multisampled frame adds
// glBlitFramebuffer); a call of another kind would not be replayed. The data a frame uploads
// (the instanced bands' matrices) is copied into a pool of its own.
// Uniform arrays and transposed matrices are not recorded: a frame using them is refused.
#include "KORGL.h"
#include "Preload.h"
#include <GLFW/glfw3.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using preload::env_int;
using preload::next;

// Each value needs a case in replay_frame, whose switch has no default: an operation added here
// without one would be recorded, then silently left out of the replay.
enum class Op {
    ActiveTexture, BindBuffer, BindFramebuffer, BindTexture, BlitFramebuffer, BindVertexArray, BlendFunc, BufferData, Clear,
    ClearColor, Disable, DisableVertexAttribArray, DrawArrays, DrawArraysInstanced, DrawElements, DrawTransformFeedback,
    Enable, EnableVertexAttribArray, Uniform1f, Uniform1i, Uniform3f, Uniform4f, UniformMatrix3fv, UniformMatrix4fv,
    UseProgram, VertexAttrib4fv, VertexAttribDivisor, VertexAttribPointer
};

// One flat record serves every operation, so a field's meaning depends on op. A wrapper and its
// case in replay_frame must agree on which field holds which argument. On a usual 64-bit build a
// record takes 96 bytes: 24 for the six scalars, 8 for the pointer and 64 for the floats.
struct Call {
    Op op;
    // These follow op directly so that a brace list such as {Op::BlendFunc, s, d} fills them in
    // order; moving them would shift the arguments.
    GLenum e0 = 0, e1 = 0;
    GLuint u0 = 0;
    GLint i0 = 0;
    GLsizei count = 0;
    // Either a value handed back to GL as it came, for DrawElements and VertexAttribPointer, or an
    // address inside _bytes, for BufferData.
    const void* pointer = nullptr;
    // Sixteen floats hold a 4x4 matrix; shorter uniforms, the clear colour and the blit corners
    // use the first few.
    float f[16] = {};
};

using Clock = std::chrono::steady_clock;

// The replay starts right after this swap, so 60 records frames 10 to 59, fifty in all. A value
// from 1 to 10 records nothing, and replay_and_exit then ends with status 2.
const int REPLAY_AT = env_int("FRAME_REPLAY_AT", 60);
const int WARM_UP = 10;   // frames left out: the first draws of each state compile shader variants

int _frame = 0;   // swaps so far
// True from swap WARM_UP until swap REPLAY_AT; the wrappers forward their calls either way.
bool _recording = false;
bool _foreign_call = false;
// Every recorded call, in one pool written before the first frame: growing it while frames are
// timed would charge the engine's frames with page faults of the recording's own.
std::vector<Call> _pool;
size_t _used = 0;
// Once set it stays set: a list with calls missing cannot stand for the engine's frames, so the
// whole run is refused, not just the frame that overflowed.
bool _overflow = false;
std::vector<unsigned char> _bytes;   // the data of every recorded upload, in the same way
size_t _bytes_used = 0;
std::vector<size_t> _frame_starts;   // where each recorded frame's calls begin in the pool
std::vector<Clock::time_point> _swaps;

// The driver's entry points, as the engine would reach them.
struct Real {
    // Filled by glewInit, except SwapBuffers. Wrappers and replay must call through this table:
    // calling glClear by name, say, would enter the wrapper again and recurse.
    PFNGLACTIVETEXTUREPROC ActiveTexture;
    PFNGLBINDFRAMEBUFFERPROC BindFramebuffer;
    PFNGLBLITFRAMEBUFFERPROC BlitFramebuffer;
    PFNGLBINDVERTEXARRAYPROC BindVertexArray;
    PFNGLDRAWTRANSFORMFEEDBACKPROC DrawTransformFeedback;
    PFNGLUNIFORM1FPROC Uniform1f;
    PFNGLUNIFORM1IPROC Uniform1i;
    PFNGLUNIFORM3FPROC Uniform3f;
    PFNGLUNIFORM4FPROC Uniform4f;
    PFNGLUNIFORMMATRIX3FVPROC UniformMatrix3fv;
    PFNGLUNIFORMMATRIX4FVPROC UniformMatrix4fv;
    PFNGLUSEPROGRAMPROC UseProgram;
    PFNGLBINDBUFFERPROC BindBuffer;
    PFNGLBUFFERDATAPROC BufferData;
    PFNGLENABLEVERTEXATTRIBARRAYPROC EnableVertexAttribArray;
    PFNGLDISABLEVERTEXATTRIBARRAYPROC DisableVertexAttribArray;
    PFNGLDRAWARRAYSINSTANCEDPROC DrawArraysInstanced;
    PFNGLVERTEXATTRIB4FVPROC VertexAttrib4fv;
    PFNGLVERTEXATTRIBDIVISORPROC VertexAttribDivisor;
    PFNGLVERTEXATTRIBPOINTERPROC VertexAttribPointer;
    void (*BindTexture)(GLenum, GLuint);
    void (*BlendFunc)(GLenum, GLenum);
    void (*Clear)(GLbitfield);
    void (*ClearColor)(GLfloat, GLfloat, GLfloat, GLfloat);
    void (*Disable)(GLenum);
    void (*DrawArrays)(GLenum, GLint, GLsizei);
    void (*DrawElements)(GLenum, GLsizei, GLenum, const void*);
    void (*Enable)(GLenum);
    void (*SwapBuffers)(GLFWwindow*);
} real;

void record(const Call& call)
{
    if (!_recording)
        return;
    // The pool is not grown here; when it is full the call is dropped and only the flag remembers
    // it. The engine's own call still reaches the driver, since the wrappers forward it
    // separately.
    if (_used == _pool.size())
        _overflow = true;
    else
        _pool[_used++] = call;
}

void record_matrix(Op op, GLint location, GLsizei count, GLboolean transpose, const GLfloat* value, int floats)
{
    if (!_recording)
        return;
    // The replay passes a count of 1 and GL_FALSE as constants, so anything else cannot be
    // reproduced from this record.
    if (count != 1 || transpose)
        _foreign_call = true;
    Call call {op};
    call.i0 = location;
    call.count = count;
    // Copied now because the caller may reuse the memory once the call returns. The wrappers pass
    // 9 or 16 floats; more than 16 would run past the end of f.
    std::memcpy(call.f, value, sizeof(float) * static_cast<size_t>(floats));
    record(call);
}

// Wrappers for the GLEW entry points.
void GLAPIENTRY w_ActiveTexture(GLenum t) { record({Op::ActiveTexture, t}); real.ActiveTexture(t); }
// The wrappers share one pattern: note the arguments, then forward them unchanged through real, so
// the engine's frame is drawn as usual while it is recorded.
void GLAPIENTRY w_BindFramebuffer(GLenum t, GLuint f) { Call c {Op::BindFramebuffer, t}; c.u0 = f; record(c); real.BindFramebuffer(t, f); }
void GLAPIENTRY w_BlitFramebuffer(GLint x0, GLint y0, GLint x1, GLint y1, GLint dx0, GLint dy0, GLint dx1, GLint dy1,
                                  GLbitfield mask, GLenum filter)
{
    // The rectangles' corners are window coordinates, exact as floats.
    Call c {Op::BlitFramebuffer, mask, filter};
    // Eight corners do not fit the integer fields, so they travel in f and replay_frame casts them
    // back.
    const GLint corners[8] = {x0, y0, x1, y1, dx0, dy0, dx1, dy1};
    for (int k = 0; k < 8; ++k)
        c.f[k] = static_cast<float>(corners[k]);
    record(c);
    real.BlitFramebuffer(x0, y0, x1, y1, dx0, dy0, dx1, dy1, mask, filter);
}
void GLAPIENTRY w_BindVertexArray(GLuint a) { Call c {Op::BindVertexArray}; c.u0 = a; record(c); real.BindVertexArray(a); }
void GLAPIENTRY w_DrawTransformFeedback(GLenum m, GLuint id) { Call c {Op::DrawTransformFeedback, m}; c.u0 = id; record(c); real.DrawTransformFeedback(m, id); }
void GLAPIENTRY w_Uniform1f(GLint l, GLfloat x) { Call c {Op::Uniform1f}; c.i0 = l; c.f[0] = x; record(c); real.Uniform1f(l, x); }
// i0 already holds the location, so the integer value travels in count, and replay_frame reads it
// from there.
void GLAPIENTRY w_Uniform1i(GLint l, GLint x) { Call c {Op::Uniform1i}; c.i0 = l; c.count = x; record(c); real.Uniform1i(l, x); }
void GLAPIENTRY w_Uniform3f(GLint l, GLfloat x, GLfloat y, GLfloat z) { Call c {Op::Uniform3f}; c.i0 = l; c.f[0] = x; c.f[1] = y; c.f[2] = z; record(c); real.Uniform3f(l, x, y, z); }
void GLAPIENTRY w_Uniform4f(GLint l, GLfloat x, GLfloat y, GLfloat z, GLfloat w) { Call c {Op::Uniform4f}; c.i0 = l; c.f[0] = x; c.f[1] = y; c.f[2] = z; c.f[3] = w; record(c); real.Uniform4f(l, x, y, z, w); }
void GLAPIENTRY w_UniformMatrix3fv(GLint l, GLsizei n, GLboolean t, const GLfloat* v) { record_matrix(Op::UniformMatrix3fv, l, n, t, v, 9); real.UniformMatrix3fv(l, n, t, v); }
void GLAPIENTRY w_UniformMatrix4fv(GLint l, GLsizei n, GLboolean t, const GLfloat* v) { record_matrix(Op::UniformMatrix4fv, l, n, t, v, 16); real.UniformMatrix4fv(l, n, t, v); }
void GLAPIENTRY w_UseProgram(GLuint p) { Call c {Op::UseProgram}; c.u0 = p; record(c); real.UseProgram(p); }
void GLAPIENTRY w_BindBuffer(GLenum t, GLuint b) { Call c {Op::BindBuffer, t}; c.u0 = b; record(c); real.BindBuffer(t, b); }
void GLAPIENTRY w_BufferData(GLenum t, GLsizeiptr size, const void* data, GLenum usage)
{
    if (_recording) {
        Call c {Op::BufferData, t, usage};
        c.count = static_cast<GLsizei>(size);
        c.pointer = nullptr;
        // Null data asks GL for storage without contents; keeping the null makes the replay
        // allocate in the same way.
        if (data) {
            // With the default 256 MB and fifty frames, uploads may average about 5.1 MB a frame.
            // An upload that does not fit is recorded with a null pointer, but _overflow keeps
            // that record from being replayed.
            if (_bytes_used + static_cast<size_t>(size) > _bytes.size()) {
                _overflow = true;
            } else {
                std::memcpy(_bytes.data() + _bytes_used, data, static_cast<size_t>(size));
                // The address stays valid because _bytes is sized in glewInit, before recording;
                // resizing it later would leave earlier records dangling.
                c.pointer = _bytes.data() + _bytes_used;
                _bytes_used += static_cast<size_t>(size);
            }
        }
        record(c);
    }
    real.BufferData(t, size, data, usage);
}
void GLAPIENTRY w_EnableVertexAttribArray(GLuint i) { Call c {Op::EnableVertexAttribArray}; c.u0 = i; record(c); real.EnableVertexAttribArray(i); }
void GLAPIENTRY w_DisableVertexAttribArray(GLuint i) { Call c {Op::DisableVertexAttribArray}; c.u0 = i; record(c); real.DisableVertexAttribArray(i); }
void GLAPIENTRY w_DrawArraysInstanced(GLenum m, GLint first, GLsizei n, GLsizei instances)
{
    Call c {Op::DrawArraysInstanced, m};
    c.i0 = first;
    c.count = n;
    // The instance count takes u0, as count already holds the number of vertices.
    c.u0 = static_cast<GLuint>(instances);
    record(c);
    real.DrawArraysInstanced(m, first, n, instances);
}
void GLAPIENTRY w_VertexAttrib4fv(GLuint i, const GLfloat* v) { Call c {Op::VertexAttrib4fv}; c.u0 = i; std::memcpy(c.f, v, 4 * sizeof(float)); record(c); real.VertexAttrib4fv(i, v); }
void GLAPIENTRY w_VertexAttribDivisor(GLuint i, GLuint d) { Call c {Op::VertexAttribDivisor}; c.u0 = i; c.i0 = static_cast<GLint>(d); record(c); real.VertexAttribDivisor(i, d); }
void GLAPIENTRY w_VertexAttribPointer(GLuint i, GLint size, GLenum type, GLboolean normalized, GLsizei stride, const void* offset)
{
    Call c {Op::VertexAttribPointer, type, normalized};
    c.u0 = i;
    c.i0 = size;
    c.count = stride;
    // Kept as given and not followed: it is an offset into the buffer bound to GL_ARRAY_BUFFER, so
    // the replay depends on that binding being issued first, as the recorded order does.
    c.pointer = offset;
    record(c);
    real.VertexAttribPointer(i, size, type, normalized, stride, offset);
}

// Walks the half-open range from begin to end, so a frame without calls does nothing. Calls go
// straight to real, so the replay pays nothing for the wrappers.
void replay_frame(const Call* begin, const Call* end)
{
    for (const Call* call = begin; call != end; ++call) {
        const Call& c = *call;
        switch (c.op) {
        case Op::ActiveTexture: real.ActiveTexture(c.e0); break;
        case Op::BindBuffer: real.BindBuffer(c.e0, c.u0); break;
        case Op::BufferData: real.BufferData(c.e0, c.count, c.pointer, c.e1); break;
        case Op::DisableVertexAttribArray: real.DisableVertexAttribArray(c.u0); break;
        case Op::DrawArrays: real.DrawArrays(c.e0, c.i0, c.count); break;
        case Op::DrawArraysInstanced: real.DrawArraysInstanced(c.e0, c.i0, c.count, static_cast<GLsizei>(c.u0)); break;
        case Op::EnableVertexAttribArray: real.EnableVertexAttribArray(c.u0); break;
        case Op::VertexAttrib4fv: real.VertexAttrib4fv(c.u0, c.f); break;
        case Op::VertexAttribDivisor: real.VertexAttribDivisor(c.u0, static_cast<GLuint>(c.i0)); break;
        case Op::VertexAttribPointer: real.VertexAttribPointer(c.u0, c.i0, c.e0, static_cast<GLboolean>(c.e1), c.count, c.pointer); break;
        case Op::BindFramebuffer: real.BindFramebuffer(c.e0, c.u0); break;
        case Op::BindTexture: real.BindTexture(c.e0, c.u0); break;
        case Op::BlitFramebuffer:
            real.BlitFramebuffer(GLint(c.f[0]), GLint(c.f[1]), GLint(c.f[2]), GLint(c.f[3]), GLint(c.f[4]), GLint(c.f[5]),
                                 GLint(c.f[6]), GLint(c.f[7]), c.e0, c.e1);
            break;
        case Op::BindVertexArray: real.BindVertexArray(c.u0); break;
        case Op::BlendFunc: real.BlendFunc(c.e0, c.e1); break;
        case Op::Clear: real.Clear(c.e0); break;
        case Op::ClearColor: real.ClearColor(c.f[0], c.f[1], c.f[2], c.f[3]); break;
        case Op::Disable: real.Disable(c.e0); break;
        case Op::DrawElements: real.DrawElements(c.e0, c.count, c.e1, c.pointer); break;
        case Op::DrawTransformFeedback: real.DrawTransformFeedback(c.e0, c.u0); break;
        case Op::Enable: real.Enable(c.e0); break;
        case Op::Uniform1f: real.Uniform1f(c.i0, c.f[0]); break;
        case Op::Uniform1i: real.Uniform1i(c.i0, c.count); break;
        case Op::Uniform3f: real.Uniform3f(c.i0, c.f[0], c.f[1], c.f[2]); break;
        case Op::Uniform4f: real.Uniform4f(c.i0, c.f[0], c.f[1], c.f[2], c.f[3]); break;
        case Op::UniformMatrix3fv: real.UniformMatrix3fv(c.i0, 1, GL_FALSE, c.f); break;
        case Op::UniformMatrix4fv: real.UniformMatrix4fv(c.i0, 1, GL_FALSE, c.f); break;
        case Op::UseProgram: real.UseProgram(c.u0); break;
        }
    }
}

// Takes the vector by copy, so sorting leaves the caller's order alone. An even count gives the
// upper middle value: of 50 times, index 25, the 26th smallest. An empty list gives 0.
double median_ms(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Runs inside the engine's last swap call and does not return: both paths end in _exit.
void replay_and_exit(GLFWwindow* window)
{
    if (_foreign_call || _overflow || _frame_starts.empty()) {
        std::fprintf(stderr, _overflow ? "replay: the recorded frames do not fit FRAME_REPLAY_POOL_MB or FRAME_REPLAY_BYTES_MB\n"
                                       : "replay: the recorded frames used a call this replay does not cover\n");
        // _exit skips atexit handlers and static destructors, so no teardown runs from inside the
        // swap call.
        _exit(2);
    }
    // An end marker: a frame's calls run up to the next frame's start, and the last frame has no
    // next one. It must come after the empty test above, which it would defeat, and it makes
    // size() - 1 the number of frames.
    _frame_starts.push_back(_used);
    // Frame k was drawn between swaps k and k + 1.
    std::vector<double> engine;
    // Swap k sits at index k - 1, so frame 10 took _swaps[10] - _swaps[9]. With REPLAY_AT at 60, k
    // runs from 10 to 59: fifty samples, as many as the replay gives.
    for (size_t k = WARM_UP; k < _swaps.size(); ++k)
        engine.push_back(std::chrono::duration<double, std::milli>(_swaps[k] - _swaps[k - 1]).count());
    std::vector<double> replay;
    Clock::time_point last = Clock::now();
    for (size_t k = 0; k + 1 < _frame_starts.size(); ++k) {
        replay_frame(_pool.data() + _frame_starts[k], _pool.data() + _frame_starts[k + 1]);
        real.SwapBuffers(window);
        // Read after the swap, as glfwSwapBuffers does for the engine, so both lists measure the
        // same interval.
        const Clock::time_point now = Clock::now();
        replay.push_back(std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
    }
    const double e = median_ms(engine), r = median_ms(replay);
    // The calls a frame are an average, rounded down. The ratio is engine over replay: 48.10 /
    // 46.90 prints as 1.03, an engine frame about 3% longer than its bare calls.
    std::fprintf(stderr,
                 "replay: engine median %.2f ms, replay median %.2f ms (frames %d-%d, %zu calls a frame), ratio %.2fx\n",
                 e, r, WARM_UP, REPLAY_AT - 1, _used / (_frame_starts.size() - 1), e / r);
    _exit(0);
}

} // namespace

// Interposed: the engine reaches these through the dynamic linker.
extern "C" {

GLenum GLEWAPIENTRY glewInit(void)
{
    static auto original = next<GLenum (*)(void)>("glewInit");
    // The real initialisation goes first because it fills the __glew pointers; wrappers installed
    // earlier would be overwritten.
    const GLenum status = original();
    if (status != GLEW_OK)
        return status;
    // resize writes every element and so touches the memory now, which reserve would not. At 96
    // bytes a record, 320 MB holds about 3.5 million calls; fifty frames of 33552 calls use about
    // 1.68 million.
    _pool.resize(static_cast<size_t>(env_int("FRAME_REPLAY_POOL_MB", 320)) * 1024 * 1024 / sizeof(Call));
    _bytes.resize(static_cast<size_t>(env_int("FRAME_REPLAY_BYTES_MB", 256)) * 1024 * 1024);
    _frame_starts.reserve(static_cast<size_t>(REPLAY_AT) + 1);
// Calls to these functions go through GLEW's __glew pointers, so replacing a pointer redirects the
// engine. The driver's address must be saved first: in the other order real would hold the
// wrapper, which would then call itself without end.
#define WRAP(name)                          \
    real.name = __glew##name;               \
    __glew##name = w_##name;
    WRAP(ActiveTexture)
    WRAP(BindFramebuffer)
    WRAP(BlitFramebuffer)
    WRAP(BindVertexArray)
    WRAP(DrawTransformFeedback)
    WRAP(Uniform1f)
    WRAP(Uniform1i)
    WRAP(Uniform3f)
    WRAP(Uniform4f)
    WRAP(UniformMatrix3fv)
    WRAP(UniformMatrix4fv)
    WRAP(UseProgram)
    WRAP(BindBuffer)
    WRAP(BufferData)
    WRAP(EnableVertexAttribArray)
    WRAP(DisableVertexAttribArray)
    WRAP(DrawArraysInstanced)
    WRAP(VertexAttrib4fv)
    WRAP(VertexAttribDivisor)
    WRAP(VertexAttribPointer)
#undef WRAP
    real.BindTexture = next<void (*)(GLenum, GLuint)>("glBindTexture");
    // These GL 1.1 functions have no GLEW pointer to replace, so the exported functions below
    // stand in for them and the driver's versions are looked up by name.
    real.BlendFunc = next<void (*)(GLenum, GLenum)>("glBlendFunc");
    real.Clear = next<void (*)(GLbitfield)>("glClear");
    real.ClearColor = next<void (*)(GLfloat, GLfloat, GLfloat, GLfloat)>("glClearColor");
    real.Disable = next<void (*)(GLenum)>("glDisable");
    real.DrawArrays = next<void (*)(GLenum, GLint, GLsizei)>("glDrawArrays");
    real.DrawElements = next<void (*)(GLenum, GLsizei, GLenum, const void*)>("glDrawElements");
    real.Enable = next<void (*)(GLenum)>("glEnable");
    return status;
}

void glBindTexture(GLenum t, GLuint name) { Call c {Op::BindTexture, t}; c.u0 = name; record(c); real.BindTexture(t, name); }
void glBlendFunc(GLenum s, GLenum d) { record({Op::BlendFunc, s, d}); real.BlendFunc(s, d); }
void glClear(GLbitfield mask) { record({Op::Clear, mask}); real.Clear(mask); }
void glClearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a) { Call c {Op::ClearColor}; c.f[0] = r; c.f[1] = g; c.f[2] = b; c.f[3] = a; record(c); real.ClearColor(r, g, b, a); }
void glDisable(GLenum cap) { record({Op::Disable, cap}); real.Disable(cap); }
void glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices)
{
    Call c {Op::DrawElements, mode, type};
    c.count = count;
    c.pointer = indices;
    record(c);
    real.DrawElements(mode, count, type, indices);
}
void glEnable(GLenum cap) { record({Op::Enable, cap}); real.Enable(cap); }
void glDrawArrays(GLenum mode, GLint first, GLsizei count)
{
    Call c {Op::DrawArrays, mode};
    c.i0 = first;
    c.count = count;
    record(c);
    real.DrawArrays(mode, first, count);
}

void glfwSwapBuffers(GLFWwindow* window)
{
    // glewInit does not fill this entry; as a global it starts null, and the first swap looks it
    // up.
    if (!real.SwapBuffers)
        real.SwapBuffers = next<void (*)(GLFWwindow*)>("glfwSwapBuffers");
    real.SwapBuffers(window);
    _swaps.push_back(Clock::now());
    ++_frame;
    // Recording stops before the replay, and the frame after this swap gets no entry in
    // _frame_starts, because the engine never draws it.
    if (_frame == REPLAY_AT) {
        _recording = false;
        replay_and_exit(window);
    }
    // First true at swap 10, so the first recorded call belongs to frame 10; each later swap notes
    // the pool index where the next frame begins.
    _recording = _frame >= WARM_UP;
    if (_recording)
        _frame_starts.push_back(_used);
}

} // extern "C"
