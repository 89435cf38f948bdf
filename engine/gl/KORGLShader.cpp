/*
 * Builds a GL program from stage sources and keeps the state needed to use and delete it. Each
 * stage is compiled, attached and remembered until compile() links the program and lets the stage
 * objects go; add_uniforms() then fills the name map that uniform writes look up. create_program()
 * must come first, since attaching, linking and listing uniforms all work on its program. Compile
 * and link failures go both to the report and to one listener shared by all shaders.
 */
#include "KORGLShader.h"

#include <cstdio>

#include "KORAssert.h"
#include "KORFileUtils.h"
#include "KORGLUtils.h"
#include "KORLoadedFiles.h"
#include "KORReport.h"

namespace {

// The info log of a shader or program object, as GL wrote it.
template <typename GetLength, typename GetLog>
std::vector<char> info_log(GLuint object, GetLength get_length, GetLog get_log)
{
    GLint length = 0;
    get_length(object, GL_INFO_LOG_LENGTH, &length);
    // GL's length counts the terminating null and is 0 when there is no log; the extra byte keeps
    // the text terminated then too.
    std::vector<char> log(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
    get_log(object, length, nullptr, log.data());
    return log;
}

} // namespace

std::pair<GLenum, std::string> KORGLShader::get_shader_type_info(shaderType type)
{
    switch (type) {
    case shaderType::VERTEX: return {GL_VERTEX_SHADER, "vertex"};
    case shaderType::GEOMETRY: return {GL_GEOMETRY_SHADER, "geometry"};
    case shaderType::FRAGMENT: return {GL_FRAGMENT_SHADER, "fragment"};
    default: return {GL_NONE, ""};
    }
}

KORGLShader::~KORGLShader()
{
    delete_program();
}

void KORGLShader::delete_program()
{
    // Without a context (a shader made but never used, destroyed after the window is gone)
    // there is nothing to delete.
    if (!KORGLDesktop::can_call())
        return;
    // A shader still attached is only flagged here; GL frees it once the program below is deleted.
    for (GLuint shader : _attached)
        glDeleteShader(shader);
    _attached.clear();
    if (_program != shaderDefs::INVALID_SHADER)
        glDeleteProgram(_program);
    _program = shaderDefs::INVALID_SHADER;
    _stage_mask = 0;
    _uniforms.clear();
}

// Returns the program name, or -1. The new program is made before the old one is deleted, so a
// failure leaves the old one usable.
int KORGLShader::create_program()
{
    GLuint program = glCreateProgram();
    if (program == 0) {
        kor_report("Failed creating shader program!");
        return -1;
    }
    // A second program replaces the first: nothing else holds its name, and its uniform
    // locations would be wrong for the new one.
    delete_program();
    _program = program;
    return static_cast<int>(_program);
}

namespace {
std::function<void(const std::string&)> g_failure_listener;
} // namespace

void KORGLShader::set_failure_listener(std::function<void(const std::string&)> listener)
{
    g_failure_listener = std::move(listener);
}

void KORGLShader::report_failure(const std::string& what, const std::vector<char>& log) const
{
    if (g_failure_listener)
        g_failure_listener(what + "\n" + std::string(log.data()));
}

// The path is noted before the read, so a file that cannot be read is noted as well. Empty text
// returns false here and never reaches the assertion in add_from_string.
bool KORGLShader::add_from_file(shaderType type, const std::string& path)
{
    KORLoadedFiles::note(path);
    std::string text = KORFileUtils::read_file_to_string(path);
    if (text.empty())
        return false;
    // Set only while this stage compiles, so a failure message names the file; a later stage given
    // as text falls back to the program's name.
    _source_file = path;
    const bool added = add_from_string(type, text);
    _source_file.clear();
    return added;
}

GLuint KORGLShader::create_shader_obj(GLenum type, const std::string& source)
{
    // GL_NONE, which get_shader_type_info gives for an invalid type, skips the GL call and takes
    // the failure path below.
    GLuint shader = type == GL_NONE ? 0 : glCreateShader(type);
    KOR_CHECK_GL();   // an unknown type raises GL_INVALID_ENUM; the message below says it
    if (shader == 0) {
        kor_report("Failed creating shader");
        return 0;
    }
    // Held in a local because the pointer passed to glShaderSource points into it. The null length
    // array there tells GL that the text is null-terminated.
    const std::string dialect_source = KORGLDialect::rewrite_version(source);
    const char* text = dialect_source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint status = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == GL_TRUE)
        return shader;
    std::vector<char> log = info_log(shader, glGetShaderiv, glGetShaderInfoLog);
    kor_report("Shader program compile failure:\n%s", log.data());
    const char* stage = type == GL_VERTEX_SHADER     ? "vertex shader"
                        : type == GL_GEOMETRY_SHADER ? "geometry shader"
                        : type == GL_FRAGMENT_SHADER ? "fragment shader"
                                                     : "shader";
    const std::string& origin = _source_file.empty() ? _name : _source_file;
    report_failure(std::string(stage) + " '" + origin + "' did not compile:", log);
    glDeleteShader(shader);   // never attached, so nothing else would delete it
    return 0;
}

bool KORGLShader::add_from_string(shaderType type, const std::string& shader_str)
{
    KOR_ASSERT(!shader_str.empty());
    GLuint shader = create_shader_obj(get_shader_type_info(type).first, shader_str);
    if (shader == 0)
        return false;
    KOR_ASSERT(_program != shaderDefs::INVALID_SHADER);
    glAttachShader(_program, shader);
    _attached.push_back(shader);
    // Vertex sets bit 1, geometry 2 and fragment 4, so a vertex and fragment program has mask 5.
    // compile() leaves the mask alone; only delete_program clears it.
    _stage_mask |= 1u << static_cast<int>(type);
    return true;
}

bool KORGLShader::has_stage(shaderType type) const
{
    // INVALID is -1 and shifting by a negative count is undefined, so it is ruled out before the
    // shift.
    return type != shaderType::INVALID && (_stage_mask & (1u << static_cast<int>(type))) != 0;
}

GLint KORGLShader::attribute_location(const std::string& name) const
{
    return _program == shaderDefs::INVALID_SHADER ? -1 : glGetAttribLocation(_program, name.c_str());
}

// GL applies these names at the next link, so call this after create_program and before compile.
// The pointers borrow from `names`, which outlives the call.
void KORGLShader::add_transform_feedback_varyings(const std::vector<std::string>& names, bool interleaved)
{
    std::vector<const char*> pointers;
    pointers.reserve(names.size());
    for (const std::string& name : names)
        pointers.push_back(name.c_str());
    glTransformFeedbackVaryings(_program, static_cast<GLsizei>(pointers.size()), pointers.data(),
                                interleaved ? GL_INTERLEAVED_ATTRIBS : GL_SEPARATE_ATTRIBS);
    KOR_CHECK_GL();
}

GLuint KORGLShader::link_program()
{
    KOR_ASSERT(_program != shaderDefs::INVALID_SHADER);
    glLinkProgram(_program);
    GLint status = GL_FALSE;
    glGetProgramiv(_program, GL_LINK_STATUS, &status);
    if (status == GL_TRUE)
        return _program;
    std::vector<char> log = info_log(_program, glGetProgramiv, glGetProgramInfoLog);
    kor_report("%s", log.data());
    report_failure("shader program '" + _name + "' did not link:", log);
    return 0;
}

// Returns the program name, or -1 when the link fails; in that case the stages stay attached and
// listed until delete_program.
int KORGLShader::compile()
{
    if (link_program() == 0) {
        kor_report("Failed linking shader '%s'!", _name.c_str());
        return -1;
    }
    // A linked program keeps its own executable, so the stage objects can go. Emptying the list
    // keeps delete_program from deleting the same names again.
    for (GLuint shader : _attached) {
        glDetachShader(_program, shader);
        glDeleteShader(shader);
    }
    _attached.clear();
    return static_cast<int>(_program);
}

// Call after a successful link, as GL lists active uniforms from the linked program. A uniform the
// linker dropped as unused is not listed, so looking it up later gives -1.
unsigned KORGLShader::add_uniforms()
{
    KOR_ASSERT(_program != shaderDefs::INVALID_SHADER);
    GLint count = 0, longest = 0;
    glGetProgramiv(_program, GL_ACTIVE_UNIFORMS, &count);
    glGetProgramiv(_program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &longest);
    std::vector<char> buffer(static_cast<size_t>(longest > 0 ? longest : 1), '\0');
    for (GLint i = 0; i < count; ++i) {
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(_program, static_cast<GLuint>(i), static_cast<GLsizei>(buffer.size()), &length, &size, &type,
                           buffer.data());
        std::string name(buffer.data(), static_cast<size_t>(length));
        // GL lists an array once, under its name with [0] appended, and that is the key stored. A
        // uniform inside a block has location -1, which is held here as the largest unsigned value
        // and turns back into -1 in uniform_location.
        _uniforms[name] = static_cast<GLuint>(glGetUniformLocation(_program, name.c_str()));
        KOR_CHECK_GL();
    }
    return static_cast<unsigned>(count);
}

std::string KORGLShader::get_info_str() const
{
    return std::to_string(_program) + ":" + _name;
}

void KORGLShader::use_program() const
{
    glUseProgram(_program);
}

// For names known to be in the map; at() throws on a missing one. Use uniform_location where a
// name may be absent.
GLuint KORGLShader::get_uniform(const std::string& name) const
{
    KOR_ASSERT(_uniforms.count(name) > 0);
    return _uniforms.at(name);
}

GLint KORGLShader::uniform_location(const std::string& name) const
{
    auto it = _uniforms.find(name);
    return it == _uniforms.end() ? -1 : static_cast<GLint>(it->second);
}
