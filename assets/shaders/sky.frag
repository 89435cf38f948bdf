#version 330 core
in vec3 f_texcoord;
uniform samplerCube u_diffuse;
layout(location = 0) out vec4 outColor;
void main()
{
    outColor = vec4(texture(u_diffuse, f_texcoord).rgb, 1.0);
}
