// GLSL programs for the rendering tests: the show's lit textured mesh, cube-map skybox and
// polygon bands, read from the files the show loads; and the tests' own flat colour and text.
#pragma once

#include <string>

#include "KORFileUtils.h"

namespace test_shaders {

// The show's own programs, read from the files it loads them from.
inline std::string shader_file(const char* name)
{
    return KORFileUtils::read_file_to_string(std::string(AURELUNE_SOURCE_DIR) + "/assets/shaders/" + name);
}

inline const std::string LIT_VERTEX = shader_file("lit.vert");
inline const std::string LIT_FRAGMENT = shader_file("lit.frag");
inline const std::string CUBEMAP_VERTEX = shader_file("sky.vert");
inline const std::string CUBEMAP_FRAGMENT = shader_file("sky.frag");

inline const char* const FLAT_VERTEX = R"glsl(#version 330 core
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec4 a_color;
uniform mat4 u_model_view_projection_matrix;
out vec4 f_color;
void main() {
    f_color = a_color;
    gl_Position = u_model_view_projection_matrix * vec4(a_position, 1.0);
}
)glsl";

inline const char* const FLAT_FRAGMENT = R"glsl(#version 330 core
uniform float u_glow;
uniform float u_elapsed_time;
in vec4 f_color;
layout(location = 0) out vec4 outColor;
void main() {
    // The uniforms must be read, or the compiler drops them; they never change the colour here.
    outColor = (u_glow < -1000.0 || u_elapsed_time < -1000.0) ? vec4(0.0) : f_color;
}
)glsl";

} // namespace test_shaders

namespace test_shaders {

// The band generator: one point in, a closed band of n quads out, captured as gl_Position; and
// the program that draws the captured bands.
inline const std::string POLY_VERTEX = shader_file("band.vert");
inline const std::string POLY_GEOMETRY = shader_file("band.geom");
inline const std::string FEEDBACK_VERTEX = shader_file("band_draw.vert");
inline const std::string FEEDBACK_FRAGMENT = shader_file("band_draw.frag");
// The generator without a geometry stage: one strip vertex per vertex drawn.
inline const std::string STRIP_VERTEX = shader_file("band_strip.vert");
inline const std::string STRIP_FRAGMENT = shader_file("band_strip.frag");

// The band drawing program of shows written before the instanced one: the model matrix in a
// uniform, a band a call.
inline const std::string FEEDBACK_UNIFORM_VERTEX = shader_file("band_draw_uniform.vert");

} // namespace test_shaders

namespace test_shaders {

// Text: the atlas's red channel is the coverage of the colour.
inline const char* const TEXT_VERTEX = R"glsl(#version 330 core
layout(location = 0) in vec3 a_position;
layout(location = 2) in vec2 a_texcoord;
uniform mat4 u_model_view_projection_matrix;
uniform vec4 u_color;
out vec4 f_color;
out vec2 f_texcoord;
void main() {
    f_color = u_color;
    f_texcoord = a_texcoord;
    gl_Position = u_model_view_projection_matrix * vec4(a_position, 1.0);
}
)glsl";

inline const char* const TEXT_FRAGMENT = R"glsl(#version 330 core
uniform sampler2D u_diffuse;
in vec4 f_color;
in vec2 f_texcoord;
layout(location = 0) out vec4 outColor;
void main() { outColor = f_color * texture(u_diffuse, f_texcoord).r; }
)glsl";

} // namespace test_shaders
