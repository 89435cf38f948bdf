// The floor for the tunnel's frame time: a hand-written GL program that issues the draws the
// polygon tunnel issues at its heaviest (the tenth set: 256 figures, each a base band and 24 child
// bands of 24 points), with nothing of the engine in between: one shared band buffer, uniform
// locations looked up once, one draw per band. Also the floor for simple scenes: a clear and one
// full-screen textured quad.
//
//   tunnel_floor [tunnel|indexed|instanced|quad] [WIDTH HEIGHT FRAMES]
//
// `indexed` draws the same triangles through an index buffer that names each distinct band
// vertex once, which lets the driver shade it once; `instanced` draws each figure's 25 bands in
// one instanced draw. Prints the median and 99th-percentile frame
// time in milliseconds, glFinish included.
#include "FloorWindow.h"

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The instanced mode draws each figure's 25 bands in one instanced draw, each instance moving its
// band to its own centre from a uniform array.
const char* const INSTANCED_BAND_VERTEX = R"glsl(#version 330 core
layout(location = 0) in vec4 a_position;
uniform vec4 u_color;
uniform float u_opacity;
uniform mat4 u_model_matrix;
uniform mat4 u_view_matrix;
uniform mat4 u_projection_matrix;
uniform vec3 u_centres[25];
out vec4 f_color;
void main()
{
    f_color = vec4(u_color.rgb, u_opacity);
    gl_Position = u_projection_matrix * u_view_matrix * u_model_matrix *
                  (a_position + vec4(u_centres[gl_InstanceID], 0.0));
}
)glsl";

std::string shader_file(const char* name)
{
    std::ifstream in(std::string(SHADER_DIR) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (text.str().empty()) {
        std::fprintf(stderr, "tunnel_floor: cannot read %s/%s\n", SHADER_DIR, name);
        std::exit(1);
    }
    return text.str();
}

const char* const QUAD_VERTEX = R"glsl(#version 330 core
out vec2 uv;
void main()
{
    vec2 corner = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID & 2) * 2 - 1));
    uv = corner * 0.5 + 0.5;
    gl_Position = vec4(corner, 0.0, 1.0);
}
)glsl";

const char* const QUAD_FRAGMENT = R"glsl(#version 330 core
in vec2 uv;
uniform sampler2D u_diffuse;
layout(location = 0) out vec4 outColor;
void main() { outColor = texture(u_diffuse, uv); }
)glsl";

GLuint program(const char* vertex, const char* fragment)
{
    const auto stage = [](GLenum type, const char* source) {
        GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        return shader;
    };
    GLuint p = glCreateProgram();
    glAttachShader(p, stage(GL_VERTEX_SHADER, vertex));
    glAttachShader(p, stage(GL_FRAGMENT_SHADER, fragment));
    glLinkProgram(p);
    return p;
}

// The band as the geometry stage captures it: a strip of n + 1 pairs, written out as triangles.
std::vector<glm::vec4> band_triangles(int n, float radius, float width)
{
    std::vector<glm::vec4> strip;
    const float step = 6.2831853f / n;
    float angle = 0.0f;
    for (int i = 0; i <= n; ++i) {
        const glm::vec4 a(std::sin(angle), std::cos(angle), 0.0f, 0.0f);
        const glm::vec4 point = glm::vec4(0, 0, 0, 1) + a * radius;
        strip.push_back(point - a * (width / 2));
        strip.push_back(point + a * (width / 2));
        angle += step;
    }
    std::vector<glm::vec4> triangles;
    for (size_t k = 0; k + 2 < strip.size(); ++k) {
        const bool odd = k % 2 == 1;
        triangles.push_back(strip[odd ? k + 1 : k]);
        triangles.push_back(strip[odd ? k : k + 1]);
        triangles.push_back(strip[k + 2]);
    }
    return triangles;
}

// Indexes the captured triangles by the first slot holding each distinct vertex.
std::vector<GLuint> first_occurrences(const std::vector<glm::vec4>& vertices)
{
    std::vector<GLuint> indexes;
    for (size_t k = 0; k < vertices.size(); ++k) {
        size_t first = k;
        for (size_t j = 0; j < k; ++j)
            if (std::memcmp(&vertices[j], &vertices[k], sizeof(glm::vec4)) == 0) {
                first = j;
                break;
            }
        indexes.push_back(static_cast<GLuint>(first));
    }
    return indexes;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "tunnel";
    const int width = argc > 3 ? std::atoi(argv[2]) : 960, height = argc > 3 ? std::atoi(argv[3]) : 540;
    const int frames = argc > 4 ? std::atoi(argv[4]) : 200;
    GLFWwindow* window = open_floor_window(width, height, false);
    if (!window)
        return 1;
    glfwSwapInterval(0);
    glViewport(0, 0, width, height);

    GLuint vao = 0, vbo = 0, ebo = 0, texture = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    const std::vector<glm::vec4> band = band_triangles(24, 320.0f, 0.8f);
    const std::vector<GLuint> indexes = first_occurrences(band);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, band.size() * sizeof(glm::vec4), band.data(), GL_STATIC_DRAW);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(0);
    glGenBuffers(1, &ebo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, indexes.size() * sizeof(GLuint), indexes.data(), GL_STATIC_DRAW);

    const bool quad = mode == "quad";
    const bool instanced = mode == "instanced";
    // A band a call with the matrix in a uniform: what the show's tunnel drew before it drew a
    // level's bands in one instanced call, so the floor stays the same measure.
    const std::string band_vertex = instanced ? INSTANCED_BAND_VERTEX : shader_file("band_draw_uniform.vert");
    const std::string band_fragment = shader_file("band_draw.frag");
    const GLuint shader = quad ? program(QUAD_VERTEX, QUAD_FRAGMENT) : program(band_vertex.c_str(), band_fragment.c_str());
    glUseProgram(shader);
    const GLint model = glGetUniformLocation(shader, "u_model_matrix");
    const GLint color = glGetUniformLocation(shader, "u_color");
    const GLint opacity = glGetUniformLocation(shader, "u_opacity");
    const glm::mat4 projection = glm::perspective(glm::radians(100.0f), float(width) / height, 0.1f, 1000.0f);
    const glm::mat4 view = glm::lookAt(glm::vec3(0, 0, 157), glm::vec3(0, 0, 158), glm::vec3(0, 1, 0));
    glUniformMatrix4fv(glGetUniformLocation(shader, "u_projection_matrix"), 1, GL_FALSE, glm::value_ptr(projection));
    glUniformMatrix4fv(glGetUniformLocation(shader, "u_view_matrix"), 1, GL_FALSE, glm::value_ptr(view));
    if (instanced) {
        std::vector<glm::vec3> centres;
        for (int band_index = 0; band_index < 25; ++band_index) {
            const float a = band_index * 6.2831853f / 24;
            centres.push_back(band_index == 0 ? glm::vec3(0) : glm::vec3(640 * std::sin(a), 640 * std::cos(a), 0));
        }
        glUniform3fv(glGetUniformLocation(shader, "u_centres"), 25, glm::value_ptr(centres[0]));
    }
    if (quad) {
        std::vector<unsigned char> pixels(1024 * 1024 * 3, 128);
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 1024, 1024, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    }
    // The state the engine's renderer draws the figures with.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);

    std::vector<double> times;
    for (int frame = 0; frame < frames; ++frame) {
        const auto start = std::chrono::steady_clock::now();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (quad) {
            glDrawArrays(GL_TRIANGLES, 0, 3);
        } else {
            for (int figure = 0; figure < 256; ++figure) {
                const float scale = 0.01f * (1.0f + 0.3f * std::sin(0.05f * frame + figure));
                const glm::mat4 base = glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, 150.0f + figure * 0.369f)),
                                                  glm::vec3(scale, scale, 0.01f));
                glUniform4f(color, std::fmod(figure * 0.014f, 1.0f), 0.5f, 0.8f, 1.0f);
                glUniform1f(opacity, 1.0f);
                if (instanced) {
                    glUniformMatrix4fv(model, 1, GL_FALSE, glm::value_ptr(base));
                    glDrawArraysInstanced(GL_TRIANGLES, 0, static_cast<GLsizei>(band.size()), 25);
                    continue;
                }
                for (int band_index = 0; band_index < 25; ++band_index) {
                    const float a = band_index * 6.2831853f / 24;
                    const glm::vec3 centre = band_index == 0 ? glm::vec3(0) : glm::vec3(640 * std::sin(a), 640 * std::cos(a), 0);
                    const glm::mat4 m = glm::translate(base, centre);
                    glUniformMatrix4fv(model, 1, GL_FALSE, glm::value_ptr(m));
                    if (mode == "indexed")
                        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indexes.size()), GL_UNSIGNED_INT, nullptr);
                    else
                        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(band.size()));
                }
            }
        }
        glfwSwapBuffers(window);
        glFinish();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    std::printf("%s %dx%d: median %.2f ms, p99 %.2f ms over %d frames\n", mode.c_str(), width, height,
                times[times.size() / 2], times[static_cast<size_t>(0.99 * (times.size() - 1))], frames);
    glfwTerminate();
    return 0;
}
