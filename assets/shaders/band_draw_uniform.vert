#version 330 core
// Draws one captured band a call, its model matrix in a uniform: the drawing program of shows
// written before the instanced one (band_draw.vert), which the engine still takes. Same picture,
// many more calls.
layout(location = 0) in vec4 a_position;
uniform vec4 u_color;
uniform float u_opacity;
uniform mat4 u_model_matrix;
uniform mat4 u_view_matrix;
uniform mat4 u_projection_matrix;
out vec4 f_color;
void main()
{
    f_color = vec4(u_color.rgb, u_opacity);
    gl_Position = u_projection_matrix * u_view_matrix * u_model_matrix * a_position;
}
