#version 330 core
// The cover shakes and then flies apart: each amplitude grows exponentially once the scene clock
// reaches the shader, and every pair of vertices gets its own phase.
layout(location = 0) in vec3 a_position;
layout(location = 2) in vec2 a_texcoord;
layout(location = 3) in vec3 a_normal;
uniform mat4 u_model_view_projection_matrix;
uniform float u_elapsed_time;
out vec3 f_normal;
out vec2 f_texcoord;
void main()
{
    f_normal = a_normal;
    f_texcoord = a_texcoord;
    float idx = float(gl_VertexID) / 2560.0;
    float t = u_elapsed_time;
    vec3 position = a_position;
    if (t > 0.0) {
        position.z += min(0.10 * (1.0 - exp(0.05 * t)), 0.02) * sin(8.0 * t + idx);
        position.x += min(0.13 * (1.0 - exp(0.30 * t)), 0.06) * sin(2.8 * t + idx);
        position.y += min(0.03 * (1.0 - exp(0.30 * t)), 0.04) * cos(2.8 * t + idx);
    }
    gl_Position = u_model_view_projection_matrix * vec4(position, 1.0);
}
