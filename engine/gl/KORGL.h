// The one place the engine takes the GL API from: the desktop's GL 3.3 core through the entry
// point loader, or, in a build that defines KOR_GL_ES (a browser's WebGL2), the OpenGL ES 3.0
// headers. Everything else includes this header, never a loader or a GL header of its own.
//
// The calls that exist only on the desktop are gathered in KORGLDesktop below, so that a port
// has one place to replace them; the rest of the engine speaks the dialect both share. On the
// desktop, a build with KOR_GL_COUNTING set counts every call on its way (KORGLCount.h).
#pragma once

#if defined(KOR_GL_ES)
#include <GLES3/gl3.h>
// WebGL offers S3TC textures and anisotropic filtering as extensions, under these names.
#include <GLES2/gl2ext.h>
// ES 3.0 has no geometry stage. The name keeps the engine's table of stages whole; a shader asked
// for that stage is not created there, as on any driver without it, and the bands take the
// path without it.
#ifndef GL_GEOMETRY_SHADER
#define GL_GEOMETRY_SHADER 0x8DD9
#endif
// WebGL2 reads a buffer back with getBufferSubData, which the browser's GL library offers under
// the desktop's name; ES 3.0's headers have no such call (ES maps the buffer instead).
extern "C" void glGetBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, void* data);
#else
#include <GL/glew.h>
#if KOR_GL_COUNTING
#include "KORGLCounted.h"
#endif
#endif

#include <functional>
#include <string>

// Which GLSL a shader source is compiled as. Sources are written once, as "#version 330 core";
// KORGLDialect::rewrite_version gives them the version line of the dialect at hand.
enum class KORGLSLDialect { DESKTOP_330, ES_300 };

namespace KORGLDialect {

// The dialect of this build's context.
constexpr KORGLSLDialect current()
{
#if defined(KOR_GL_ES)
    return KORGLSLDialect::ES_300;
#else
    return KORGLSLDialect::DESKTOP_330;
#endif
}

// The source as `dialect` compiles it. The desktop takes it as written. For ES 3.00 its
// "#version" line becomes "#version 300 es", the default precisions follow it and any #extension
// lines, and a #line directive keeps the line numbers of a compiler's log those of the file. A
// source whose first line (past comments and blank lines) is no version line is returned
// unchanged, for the compiler to report.
std::string rewrite_version(const std::string& source, KORGLSLDialect dialect = current());

} // namespace KORGLDialect

// The desktop-only switches. On an ES context each is what the port puts in its place (mostly
// nothing: ES has no wireframe fill, samples follow the framebuffer, cube maps are seamless).
namespace KORGLDesktop {

// Loads the GL entry points for the context current on this thread (ES links them directly);
// false when they cannot be loaded.
bool load_entry_points();
// Whether GL may be called at all, for objects that outlive the window: on the desktop once the
// entry points are loaded (a call with no context current does nothing there); in a page while
// a WebGL context is current (a call without one throws in the browser).
bool can_call();
// Draws what transform feedback object `feedback` captured (GL 4.0; ES has no such call: a port
// draws with a count of its own, as the strip path does).
void draw_transform_feedback(GLenum mode, GLuint feedback);

// Reads `size` bytes from the start of the buffer bound to `target` and hands them to `use`,
// whose answer it returns; false, without calling it, when they cannot be read. The desktop maps
// the buffer; WebGL has no mapping and copies it out.
bool read_buffer(GLenum target, GLsizeiptr size, const std::function<bool(const unsigned char*)>& use);

// Wireframe or filled polygons for everything drawn after.
void set_wireframe(bool on);
// The state the renderer's frames start from: seamless cube-map filtering, and multisampling
// on where the framebuffer has samples.
void enable_frame_defaults(bool multisample);
// Whether multisampling is on, and turning it on or off (the text panel puts it back).
bool is_multisample_enabled();
void set_multisample(bool on);
// The wrap mode that shows the border colour past the edge (ES has none: it clamps to the edge).
GLint clamp_to_border();
// Multisampled textures: their target, and their storage (ES 3.0 has neither: a port keeps one
// sample and a plain 2D texture).
GLenum multisample_texture_target();
void multisample_texture_storage(GLenum target, int samples, GLenum internal_format, int width, int height);

} // namespace KORGLDesktop
