#version 330 core
// One closed band of width u_linewidth around a circle of radius u_radius through u_num_points
// corners; the strip starts at (0, r), inner vertex first. Captured by transform feedback.
layout(points) in;
layout(triangle_strip, max_vertices = 256) out;
uniform int u_num_points;
uniform float u_radius;
uniform float u_linewidth;
void main()
{
    float h = u_linewidth / 2.0;
    float step = 6.2831853 / float(u_num_points);
    vec4 origo = gl_in[0].gl_Position;
    float angle = 0.0;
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
