#version 330 core
// The band generator's one input point: the figure's own origin.
void main()
{
    gl_Position = vec4(0.0, 0.0, 0.0, 1.0);
}
