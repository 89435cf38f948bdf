#include "KORGL.h"

#if defined(KOR_GL_ES)
#include <emscripten/html5_webgl.h>
#endif

#include <algorithm>
#include <cctype>
#include <vector>

namespace {

// The end of the line that starts at `from` (the position of its '\n', or the text's end).
size_t line_end(const std::string& text, size_t from)
{
    const size_t end = text.find('\n', from);
    return end == std::string::npos ? text.size() : end;
}

bool line_starts_with_directive(const std::string& text, size_t from, const char* directive)
{
    while (from < text.size() && (text[from] == ' ' || text[from] == '\t'))
        ++from;
    if (from >= text.size() || text[from] != '#')
        return false;
    ++from;
    while (from < text.size() && (text[from] == ' ' || text[from] == '\t'))
        ++from;
    return text.compare(from, std::char_traits<char>::length(directive), directive) == 0;
}

} // namespace

std::string KORGLDialect::rewrite_version(const std::string& source, KORGLSLDialect dialect)
{
    // The desktop compiles what it is given: a source may ask for more than 3.30 there.
    if (dialect == KORGLSLDialect::DESKTOP_330)
        return source;
    // Only comments and blank space may stand before the version line; a source whose first
    // line is not one is left for the compiler to judge.
    size_t line = 0, number = 1;
    while (line < source.size() && !line_starts_with_directive(source, line, "version")) {
        size_t first = line;
        while (first < source.size() && std::isspace(static_cast<unsigned char>(source[first])) &&
               source[first] != '\n')
            ++first;
        const bool blank = first >= source.size() || source[first] == '\n';
        const bool comment = source.compare(first, 2, "//") == 0;
        if (!blank && !comment)
            return source;
        line = line_end(source, line) + 1;
        ++number;
    }
    if (line >= source.size())
        return source;

    const size_t version_end = line_end(source, line);
    const size_t rest = version_end < source.size() ? version_end + 1 : source.size();

    // #extension directives must come before any declaration, the precisions included.
    size_t after = rest, next_number = number + 1;
    while (after < source.size() && line_starts_with_directive(source, after, "extension")) {
        after = std::min(line_end(source, after) + 1, source.size());
        ++next_number;
    }
    return source.substr(0, line) + "#version 300 es\n" + source.substr(rest, after - rest) +
           "precision highp float;\nprecision highp int;\n#line " + std::to_string(next_number) + "\n" +
           source.substr(after);
}

bool KORGLDesktop::load_entry_points()
{
#if !defined(KOR_GL_ES)
    glewExperimental = GL_TRUE;
    if (glewInit() != GLEW_OK)
        return false;
    // glewInit probes with a call that a core profile rejects; that flag is not ours to report.
    while (glGetError() != GL_NO_ERROR) {
    }
#endif
    return true;
}

bool KORGLDesktop::can_call()
{
#if !defined(KOR_GL_ES)
    return glDeleteProgram != nullptr;
#else
    return emscripten_webgl_get_current_context() != 0;
#endif
}

void KORGLDesktop::draw_transform_feedback(GLenum mode, GLuint feedback)
{
#if !defined(KOR_GL_ES)
    glDrawTransformFeedback(mode, feedback);
#else
    (void)mode;
    (void)feedback;
#endif
}

#if defined(KOR_GL_ES)
// WebGL2's own call in place of mapping; ES 3.0's header does not declare it.
extern "C" void glGetBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, void* data);
#endif

bool KORGLDesktop::read_buffer(GLenum target, GLsizeiptr size, const std::function<bool(const unsigned char*)>& use)
{
#if !defined(KOR_GL_ES)
    const auto* bytes = static_cast<const unsigned char*>(glMapBufferRange(target, 0, size, GL_MAP_READ_BIT));
    if (!bytes)
        return false;
    const bool ok = use(bytes);
    glUnmapBuffer(target);
    return ok;
#else
    std::vector<unsigned char> bytes(static_cast<size_t>(size));
    glGetBufferSubData(target, 0, size, bytes.data());
    return use(bytes.data());
#endif
}

void KORGLDesktop::set_wireframe(bool on)
{
#if !defined(KOR_GL_ES)
    glPolygonMode(GL_FRONT_AND_BACK, on ? GL_LINE : GL_FILL);
#else
    (void)on;
#endif
}

void KORGLDesktop::enable_frame_defaults(bool multisample)
{
#if !defined(KOR_GL_ES)
    glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    if (multisample)
        glEnable(GL_MULTISAMPLE);
#else
    (void)multisample;
#endif
}

bool KORGLDesktop::is_multisample_enabled()
{
#if !defined(KOR_GL_ES)
    return glIsEnabled(GL_MULTISAMPLE) == GL_TRUE;
#else
    return true;
#endif
}

void KORGLDesktop::set_multisample(bool on)
{
#if !defined(KOR_GL_ES)
    if (on)
        glEnable(GL_MULTISAMPLE);
    else
        glDisable(GL_MULTISAMPLE);
#else
    (void)on;
#endif
}

GLint KORGLDesktop::clamp_to_border()
{
#if !defined(KOR_GL_ES)
    return GL_CLAMP_TO_BORDER;
#else
    return GL_CLAMP_TO_EDGE;
#endif
}

GLenum KORGLDesktop::multisample_texture_target()
{
#if !defined(KOR_GL_ES)
    return GL_TEXTURE_2D_MULTISAMPLE;
#else
    return GL_TEXTURE_2D;
#endif
}

void KORGLDesktop::multisample_texture_storage(GLenum target, int samples, GLenum internal_format, int width,
                                               int height)
{
#if !defined(KOR_GL_ES)
    glTexImage2DMultisample(target, samples, internal_format, width, height, GL_TRUE);
#else
    (void)samples;
    glTexStorage2D(target, 1, internal_format, width, height);
#endif
}
