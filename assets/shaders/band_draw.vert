#version 330 core
// Draws captured bands where their figure and level put them, in one colour. Each band's model
// matrix comes as an attribute: per instance when a level's bands are drawn in one call, or as
// the attribute's value when a band is drawn on its own.
layout(location = 0) in vec4 a_position;
layout(location = 4) in mat4 a_model_matrix;
uniform vec4 u_color;
uniform float u_opacity;
uniform mat4 u_view_matrix;
uniform mat4 u_projection_matrix;
out vec4 f_color;
void main()
{
    f_color = vec4(u_color.rgb, u_opacity);
    gl_Position = u_projection_matrix * u_view_matrix * a_model_matrix * a_position;
}
