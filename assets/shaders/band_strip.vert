#version 330 core
// One closed band of width u_linewidth around a circle of radius u_radius through u_num_points
// corners, one strip vertex per invocation: vertex 2i is corner i's inner edge, 2i + 1 its outer
// edge, from (0, r) clockwise round to (0, r) again. Drawn as points and captured by transform
// feedback, then drawn as a triangle strip; needs no geometry stage.
//
// The arithmetic is the geometry stage's (band.geom), step for step, so that both put every
// corner on the same float: the angle is summed corner by corner, and the centre is a value of
// the draw (gl_InstanceID is 0 in the capture's one instance), not a constant the compiler could
// fold into the sums, which rounds some corners one unit in the last place away.
uniform int u_num_points;
uniform float u_radius;
uniform float u_linewidth;
void main()
{
    float h = u_linewidth / 2.0;
    float step = 6.2831853 / float(u_num_points);
    float zero = float(gl_InstanceID);
    vec4 origo = vec4(zero, zero, 0.0, 1.0);
    float angle = 0.0;
    for (int i = 0; i < gl_VertexID / 2; ++i)
        angle += step;
    vec4 a = vec4(sin(angle), cos(angle), 0.0, 0.0);
    vec4 point = origo + a * u_radius;
    vec4 edge;
    if (gl_VertexID % 2 == 0)
        edge = point - a * h;
    else
        edge = point + a * h;
    // z and w as the plain numbers they are (from the constants, z could come out as -0).
    gl_Position = vec4(edge.xy, 0.0, 1.0);
}
