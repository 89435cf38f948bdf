// Small GLSL programs for the rendering tests, written from the show's shader descriptions:
// a lit textured mesh, a cube-map skybox, and a flat colour.
#pragma once

namespace test_shaders {

inline const char* const LIT_VERTEX = R"glsl(#version 330 core
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec4 a_color;
layout(location = 2) in vec2 a_texcoord;
layout(location = 3) in vec3 a_normal;
uniform mat4 u_model_view_projection_matrix;
out vec3 f_normal;
out vec2 f_texcoord;
void main() {
    f_normal = a_normal;
    f_texcoord = a_texcoord;
    gl_Position = u_model_view_projection_matrix * vec4(a_position, 1.0);
}
)glsl";

inline const char* const LIT_FRAGMENT = R"glsl(#version 330 core
struct lightSource { vec3 pos; vec3 dir; vec3 color; float intensity; };
uniform mat3 u_normal_matrix;
uniform lightSource u_ambient;
uniform lightSource u_light;
uniform sampler2D u_diffuse;
in vec3 f_normal;
in vec2 f_texcoord;
layout(location = 0) out vec4 outColor;
void main() {
    vec4 diffuse = texture(u_diffuse, f_texcoord);
    vec3 normal = normalize(u_normal_matrix * f_normal);
    vec3 ambient = u_ambient.color * u_ambient.intensity;
    float light = max(0.0, dot(normal, u_light.dir));
    vec3 scattered = ambient + light * u_light.color * u_light.intensity;
    outColor = vec4(min(diffuse.rgb * scattered, vec3(1.0)), 1.0);
}
)glsl";

inline const char* const CUBEMAP_VERTEX = R"glsl(#version 330 core
layout(location = 0) in vec3 a_position;
uniform mat4 u_model_view_projection_matrix;
out vec3 f_texcoord;
void main() {
    f_texcoord = a_position;
    gl_Position = u_model_view_projection_matrix * vec4(a_position, 1.0);
}
)glsl";

inline const char* const CUBEMAP_FRAGMENT = R"glsl(#version 330 core
uniform samplerCube u_diffuse;
in vec3 f_texcoord;
layout(location = 0) out vec4 outColor;
void main() { outColor = vec4(texture(u_diffuse, f_texcoord).rgb, 1.0); }
)glsl";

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

// The band generator: one point in, a closed band of n quads out, captured as gl_Position.
inline const char* const POLY_VERTEX = R"glsl(#version 330 core
void main() { gl_Position = vec4(0.0, 0.0, 0.0, 1.0); }
)glsl";

inline const char* const POLY_GEOMETRY = R"glsl(#version 330 core
layout(points) in;
layout(triangle_strip, max_vertices = 256) out;
uniform int u_num_points;
uniform float u_radius;
uniform float u_linewidth;
void main() {
    float h = u_linewidth / 2.0;
    float step = 6.2831853 / float(u_num_points);
    float angle = 0.0;
    vec4 origo = gl_in[0].gl_Position;
    for (int i = 0; i <= u_num_points; ++i) {
        vec4 a = vec4(sin(angle), cos(angle), 0.0, 0.0);
        vec4 point = origo + a * u_radius;
        gl_Position = point - a * h;
        EmitVertex();
        gl_Position = point + a * h;
        EmitVertex();
        angle += step;
    }
    EndPrimitive();
}
)glsl";

inline const char* const FEEDBACK_VERTEX = R"glsl(#version 330 core
layout(location = 0) in vec4 a_position;
uniform vec4 u_color;
uniform float u_opacity;
uniform mat4 u_model_matrix;
uniform mat4 u_view_matrix;
uniform mat4 u_projection_matrix;
out vec4 f_color;
void main() {
    f_color = vec4(u_color.rgb, u_opacity);
    gl_Position = u_projection_matrix * u_view_matrix * u_model_matrix * a_position;
}
)glsl";

inline const char* const FEEDBACK_FRAGMENT = R"glsl(#version 330 core
in vec4 f_color;
layout(location = 0) out vec4 fragColor;
void main() { fragColor = f_color; }
)glsl";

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
