// How many GL calls the engine makes, by kind: what a frame costs a browser (whose WebGL checks
// and forwards every call) and a driver before a pixel is drawn. A build with
// KOR_GL_COUNTING set (every build but a release) counts each call the engine's one GL header routes
// (KORGLCounted.h); other builds count nothing and say so.
//
//   KORGLCount::Counts frame = KORGLCount::take();   // the calls since the last take, by kind
//
// With AURELUNE_GL_CHECK=1 in the environment, GL's error state is read after every draw of a
// counting build, and an error is reported once for each place it follows, with that place: a
// run of the whole show that reports nothing drew without a GL error.
#pragma once

#include <array>
#include <cstdint>

namespace KORGLCount {

enum Kind { DRAW, STATE, UNIFORM, ATTRIBUTE, BINDING, DATA, QUERY, OBJECT, KINDS };
using Counts = std::array<uint64_t, KINDS>;

// "draw", "state", ... in the order of Kind.
extern const char* const NAMES[KINDS];

// Whether this build counts at all.
bool enabled();
Counts take();
// After a draw at `file`:`line`.
void after_draw(const char* file, int line);
// The errors after_draw has found since the program started.
uint64_t errors_found();

extern Counts g_counts;
inline void tick(Kind kind)
{
    ++g_counts[kind];
}

} // namespace KORGLCount
