#version 330 core
// A texture under an ambient and a directional light. The direction of a light is the direction
// towards it; it enters the dot product as given.
struct lightSource {
    vec3 pos;
    vec3 dir;
    vec3 color;
    float intensity;
};
uniform mat3 u_normal_matrix;
uniform lightSource u_ambient;
uniform lightSource u_light;
uniform sampler2D u_diffuse;
in vec3 f_normal;
in vec2 f_texcoord;
layout(location = 0) out vec4 outColor;
void main()
{
    vec4 diffuse = texture(u_diffuse, f_texcoord);
    vec3 normal = normalize(u_normal_matrix * f_normal);
    vec3 ambient = u_ambient.color * u_ambient.intensity;
    float light = max(0.0, dot(normal, u_light.dir));
    vec3 scattered = ambient + light * u_light.color * u_light.intensity;
    outColor = vec4(min(diffuse.rgb * scattered, vec3(1.0)), 1.0);
}
