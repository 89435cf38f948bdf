#version 330 core
// Draws captured bands where their figure and level put them. Each band's model matrix and its
// colour (rgb, and the opacity in a) come as attributes: per instance when bands are drawn in one
// call (a level's, or every alike figure's), or as the attributes' values when a band is drawn on
// its own.
//
// A band narrower than a pixel on screen would land on a sample in one frame and miss it in the
// next, and far away the tunnel would turn to flickering static. Such a band is widened about
// its centre line to one pixel and made as much fainter, so it covers what it covers on average:
// a hairline. The edge's partner across the band is found from the band's own shape (a corner's
// two vertices lie on one ray from the centre, u_linewidth apart around u_radius), so every way
// of generating the band is treated alike. With u_viewport at zero nothing is widened.
layout(location = 0) in vec4 a_position;
layout(location = 4) in mat4 a_model_matrix;
layout(location = 8) in vec4 a_band_color;
uniform mat4 u_view_matrix;
uniform mat4 u_projection_matrix;
uniform float u_radius;
uniform float u_linewidth;
uniform vec2 u_viewport;
out vec4 f_color;

// Where this vertex goes, and the share of the band's colour it keeps.
vec4 hairline(mat4 clip_from_model, out float coverage)
{
    coverage = 1.0;
    vec4 position = a_position;
    float from_centre = length(a_position.xy);
    // A band that reaches across its centre has no inner edge to pair with; it is wide anyway.
    if (u_viewport.x <= 0.0 || from_centre <= 0.0 || abs(u_linewidth) * 0.5 >= u_radius)
        return position;
    vec2 out_ray = a_position.xy / from_centre;
    float toward_partner = from_centre < u_radius ? 1.0 : -1.0;
    vec4 partner = vec4(a_position.xy + out_ray * (toward_partner * abs(u_linewidth)), a_position.zw);
    vec4 here = clip_from_model * position;
    vec4 there = clip_from_model * partner;
    if (here.w <= 0.0 || there.w <= 0.0)
        return position;   // behind the eye: clipping decides, not width
    float pixels = length((here.xy / here.w - there.xy / there.w) * 0.5 * u_viewport);
    if (pixels >= 1.0)
        return position;
    coverage = pixels;
    vec2 centre_line = (a_position.xy + partner.xy) * 0.5;
    position.xy = centre_line + (a_position.xy - centre_line) / max(pixels, 1.0 / 1024.0);
    return position;
}

void main()
{
    mat4 clip_from_model = u_projection_matrix * u_view_matrix * a_model_matrix;
    float coverage;
    vec4 position = hairline(clip_from_model, coverage);
    f_color = vec4(a_band_color.rgb, a_band_color.a * coverage);
    gl_Position = clip_from_model * position;
}
