// One OpenGL program: stages compiled from text or files, optional transform-feedback
// varyings, a link, and a map of the program's active uniforms for writes by name.
//
//   auto s = std::make_shared<KORGLShader>();
//   s->set_name("phong");
//   s->create_program();
//   s->add_from_string(shaderType::VERTEX, vertex_source);
//   s->add_from_string(shaderType::FRAGMENT, fragment_source);
//   if (s->compile() == -1) ...;          // the link log is on standard error
//   s->add_uniforms();
//   s->use_program();
//   s->set_uniform(s->uniform_location("u_color"), glm::vec4(1));   // -1 for unknown names: GL skips
//
// Failures print GL's log or one line on standard error and are reported by the result. A
// program that shows them elsewhere (on screen, while a show is edited live) also gets every
// compile and link log through set_failure_listener.
// The program, and any stage not yet linked into it, is deleted with the shader (or when
// create_program replaces it), so the context must still be current then.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "KORGL.h"
#include <glm/glm.hpp>

namespace shaderDefs {
const GLuint INVALID_SHADER = static_cast<GLuint>(-1);
}

enum class shaderType : int { INVALID = -1, VERTEX = 0, GEOMETRY = 1, FRAGMENT = 2 };

class KORGLShader {
public:
    KORGLShader() = default;
    ~KORGLShader();
    KORGLShader(const KORGLShader&) = delete;
    KORGLShader& operator=(const KORGLShader&) = delete;

    bool add_from_file(shaderType type, const std::string& path);
    bool add_from_string(shaderType type, const std::string& shader_str);
    int compile();
    int create_program();
    GLuint get_program() const { return _program; }
    unsigned add_uniforms();
    void add_transform_feedback_varyings(const std::vector<std::string>& names, bool interleaved = false);
    std::string get_name() const { return _name; }
    void set_name(const std::string& name) { _name = name; }
    std::string get_info_str() const;

    void use_program() const;
    GLuint get_uniform(const std::string& name) const;
    // The location of an active uniform, or -1 (which GL ignores) for any other name.
    GLint uniform_location(const std::string& name) const;
    const std::unordered_map<std::string, GLuint>& get_uniforms() const { return _uniforms; }
    size_t get_attached_count() const { return _attached.size(); }
    // Whether a stage of this type was added to the current program (kept after the link).
    bool has_stage(shaderType type) const;
    // The location of an active vertex attribute, or -1.
    GLint attribute_location(const std::string& name) const;

    void set_uniform(GLint location, int value) const { glUniform1i(location, value); }
    void set_uniform(GLint location, unsigned value) const { glUniform1ui(location, value); }
    void set_uniform(GLint location, float value) const { glUniform1f(location, value); }
    void set_uniform(GLint location, bool value) const { glUniform1i(location, value ? 1 : 0); }
    void set_uniform(GLint location, const glm::vec2& v) const { glUniform2f(location, v.x, v.y); }
    void set_uniform(GLint location, const glm::vec3& v) const { glUniform3f(location, v.x, v.y, v.z); }
    void set_uniform(GLint location, const glm::vec4& v) const { glUniform4f(location, v.x, v.y, v.z, v.w); }
    void set_uniform(GLint location, const glm::mat3& m) const { glUniformMatrix3fv(location, 1, GL_FALSE, &m[0][0]); }
    void set_uniform(GLint location, const glm::mat4& m) const { glUniformMatrix4fv(location, 1, GL_FALSE, &m[0][0]); }
    // Looks the name up and writes; a name the program lacks writes nothing.
    template <typename T>
    void set_uniform(const std::string& name, const T& value) const
    {
        set_uniform(uniform_location(name), value);
    }

    void set_vertex_attrib(GLuint index, const glm::vec2& v) const { glVertexAttrib2f(index, v.x, v.y); }
    void set_vertex_attrib(GLuint index, const glm::vec3& v) const { glVertexAttrib3f(index, v.x, v.y, v.z); }
    void set_vertex_attrib(GLuint index, const glm::vec4& v) const { glVertexAttrib4f(index, v.x, v.y, v.z, v.w); }

    // The GL stage type and its label; an out-of-range type gives a GL type no shader has.
    static std::pair<GLenum, std::string> get_shader_type_info(shaderType type);
    // A compiled stage's name, or 0 when it could not be created or compiled.
    GLuint create_shader_obj(GLenum type, const std::string& source);
    GLuint link_program();

    // Called with "<stage> '<file or program name>' did not compile:" or "... did not link:" and
    // GL's log, for every shader, until replaced; null removes it.
    static void set_failure_listener(std::function<void(const std::string&)> listener);

private:
    void report_failure(const std::string& what, const std::vector<char>& log) const;

    void delete_program();

    GLuint _program = shaderDefs::INVALID_SHADER;
    std::string _name;
    std::string _source_file;   // the file the stage being compiled came from, if any
    std::vector<GLuint> _attached;
    unsigned _stage_mask = 0;   // bit (1 << shaderType) for every stage added to the program
    std::unordered_map<std::string, GLuint> _uniforms;
};
