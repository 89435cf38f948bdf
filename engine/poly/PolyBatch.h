// The bands of a run of polygon figures, gathered as the figures draw and drawn together at the
// run's end: every copy of one captured band (PolyStrip) in one instanced call, with the copies'
// model matrices and colours in one upload. A tunnel of 256 figures draws a few calls a level
// instead of a handful of calls a figure and level.
//
//   PolyBatch::gather(context, {strip, shader, radius, width, hairlines}, models, colour);
//   ...                              // the renderer draws the run's gathered bands at its end,
//   context.draw_gathered(context);  // through the hook gather sets (or at once, outside one)
//
// The bands of one strip and state are drawn in one call, in the order the figures gave them, a
// level of every figure after the level above it of every figure. Levels of hairlines (gathered
// in the renderer's order, farthest first) are drawn as lines after the run's bands, all in one
// call and in that order.
#pragma once

#include <memory>
#include <vector>

#include <glm/glm.hpp>

class KORGLShader;
class KORRenderContext;
class PolyStrip;

namespace PolyBatch {

// One copy of a band, as the drawing program reads it per instance.
struct Instance {
    glm::mat4 model;
    glm::vec4 color;   // rgb, and the opacity in a
};

// What draws alike: the band, the program that draws it, the numbers its hairlines are judged by,
// and whether its level is one of hairlines (drawn without writing depth).
struct Kind {
    std::shared_ptr<PolyStrip> strip;
    std::shared_ptr<KORGLShader> shader;
    float radius = 0.0f;
    float line_width = 0.0f;
    bool hairlines = false;
};

// Where a drawing program that can draw gathered bands takes the model matrix
// ("a_model_matrix", four locations from here) and the colour ("a_band_color").
const int MODEL_LOCATION = 4;
const int COLOR_LOCATION = 8;

// Whether levels of hairlines are drawn as lines along their bands' centres (with fewer corners
// where a ring is small on screen), or by the figures' own program as bands a pixel wide, as
// before; lines unless AURELUNE_HAIRLINE_STRIPS is set in the environment.
void set_hairlines_as_lines(bool lines);

// Gathers one level of one figure: a copy of the band for each of `models`.
void gather(KORRenderContext& context, const Kind& kind, const std::vector<glm::mat4>& models,
            const glm::vec4& color);

// Draws everything gathered, and forgets it.
void draw(KORRenderContext& context);

} // namespace PolyBatch
