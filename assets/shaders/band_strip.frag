#version 330 core
// The band generator draws with the rasterizer off: this stage never runs. It is here because
// an OpenGL ES program links only with a fragment stage.
layout(location = 0) out vec4 fragColor;
void main()
{
    fragColor = vec4(0.0);
}
