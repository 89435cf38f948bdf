#include "PolyBatch.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>

#include "KORDrawTarget.h"
#include "KORGL.h"
#include "KORGLShader.h"
#include "KORRenderContext.h"
#include "PolyStrip.h"

namespace PolyBatch {

namespace {

struct Group {
    Kind kind;
    std::vector<Instance> instances;
};

// What is gathered and not yet drawn, with the camera and the renderer's pass it was gathered
// under.
struct Gathered {
    std::vector<Group> groups;
    glm::mat4 projection {1.0f};
    glm::mat4 view {1.0f};
    glm::vec2 viewport {0.0f};
    uint64_t pass = 0;
};

// Levels of hairlines are drawn as lines along their bands' centres, each as faint as its band is
// thin: the picture of a band a pixel wide and as much fainter, for a line a corner where the band
// took two triangles. The copies come with their whole way to the screen (gather_lines).
const char* const LINE_VERTEX = R"(#version 330 core
layout(location = 0) in vec4 a_inner;
layout(location = 1) in vec4 a_outer;
layout(location = 4) in mat4 a_clip_from_model;
layout(location = 8) in vec4 a_band_color;
uniform vec2 u_viewport;
out vec4 f_color;
void main()
{
    vec4 inner = a_clip_from_model * a_inner;
    vec4 outer = a_clip_from_model * a_outer;
    float pixels = 1.0;
    if (inner.w > 0.0 && outer.w > 0.0)
        pixels = length((inner.xy / inner.w - outer.xy / outer.w) * 0.5 * u_viewport);
    f_color = vec4(a_band_color.rgb, a_band_color.a * min(pixels, 1.0));
    gl_Position = a_clip_from_model * vec4((a_inner.xy + a_outer.xy) * 0.5, a_inner.zw);
}
)";

const char* const LINE_FRAGMENT = R"(#version 330 core
in vec4 f_color;
layout(location = 0) out vec4 fragColor;
void main()
{
    fragColor = f_color;
}
)";

// How long a hairline's lines are, at the least, in pixels: a ring drawn with more corners than
// this allows looks the same, and costs a line's set-up a corner.
const float LINE_PIXELS = 8.0f;

bool& hairlines_as_lines()
{
    static bool lines = std::getenv("AURELUNE_HAIRLINE_STRIPS") == nullptr;
    return lines;
}

bool draws_hairlines_as_lines()
{
    return hairlines_as_lines();
}

// The line program made in the context of `shader`, the figures' drawing program, once.
KORGLShader* line_program(const std::shared_ptr<KORGLShader>& shader)
{
    struct Made {
        std::weak_ptr<KORGLShader> owner;
        std::shared_ptr<KORGLShader> lines;
    };
    static auto* made = new std::map<const KORGLShader*, Made>;
    Made& entry = (*made)[shader.get()];
    if (entry.owner.expired() || entry.owner.lock() != shader) {
        entry.owner = shader;
        entry.lines = std::make_shared<KORGLShader>();
        entry.lines->set_name("poly hairlines");
        entry.lines->create_program();
        if (!entry.lines->add_from_string(shaderType::VERTEX, LINE_VERTEX) ||
            !entry.lines->add_from_string(shaderType::FRAGMENT, LINE_FRAGMENT) || entry.lines->compile() <= 0)
            entry.lines = nullptr;
        else
            entry.lines->add_uniforms();
    }
    return entry.lines.get();
}

// The band with fewer corners that draws a copy of `strip` as it is seen on screen, `pixels` in
// radius: its lines a few pixels long, not shorter. Where the count has divisors, the fewer
// corners are corners of its own, one in so many; for a prime count a few other counts serve, so
// that a tunnel has a handful of such bands, not one for every size.
std::shared_ptr<PolyStrip> strip_seen_at(const std::shared_ptr<PolyStrip>& strip, float pixels)
{
    const int corners = strip->get_shape().num_points;
    const float needed = 6.2831853f * pixels / LINE_PIXELS;
    bool divisible = false;
    for (int count = 3; count < corners && !divisible; ++count)
        divisible = corners % count == 0;
    int fewest = corners;
    for (int count = 3; count < corners; ++count) {
        const bool usable = divisible ? corners % count == 0 : count == 4 || count == 6 || count == 8 || count == 12;
        if (usable && static_cast<float>(count) >= needed) {
            fewest = count;
            break;
        }
    }
    return fewest == corners ? strip : strip->with_corners(fewest);
}

Gathered& gathered()
{
    static Gathered pending;
    return pending;
}

bool same(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool same_kind(const Kind& a, const Kind& b)
{
    return a.strip == b.strip && a.shader == b.shader && same(a.radius, b.radius) && same(a.line_width, b.line_width) &&
           a.hairlines == b.hairlines;
}

// The group a band of `kind` joins: the one of its kind, or a new one after the rest.
Group& group_for(std::vector<Group>& groups, const Kind& kind)
{
    for (Group& group : groups)
        if (same_kind(group.kind, kind))
            return group;
    groups.push_back({kind, {}});
    return groups.back();
}

// A level of hairlines, for the line program: each copy's whole way to the screen, made here once
// a copy instead of once a vertex, and each copy's band with as few corners as it needs.
void gather_lines(Gathered& pending, const Kind& kind, const std::vector<glm::mat4>& models, const glm::vec4& color)
{
    const glm::mat4 clip_from_world = pending.projection * pending.view;
    const float pixels_per_unit = std::max(std::fabs(pending.projection[0][0]) * pending.viewport.x,
                                           std::fabs(pending.projection[1][1]) * pending.viewport.y) / 2.0f;
    Kind seen = kind;
    Group* group = nullptr;
    for (const glm::mat4& model : models) {
        const glm::mat4 clip_from_model = clip_from_world * model;
        const float w = clip_from_model[3][3];
        const float pixels = w > 0.0f ? kind.radius * glm::length(glm::vec3(model[0])) * pixels_per_unit / w
                                      : std::numeric_limits<float>::infinity();
        std::shared_ptr<PolyStrip> strip = strip_seen_at(kind.strip, pixels);
        if (!group || strip != seen.strip) {
            seen.strip = std::move(strip);
            group = &group_for(pending.groups, seen);
        }
        group->instances.push_back({clip_from_model, color});
    }
}

} // namespace

void set_hairlines_as_lines(bool lines)
{
    hairlines_as_lines() = lines;
}

void gather(KORRenderContext& context, const Kind& kind, const std::vector<glm::mat4>& models, const glm::vec4& color)
{
    Gathered& pending = gathered();
    if (pending.pass != context.pass)
        pending.groups.clear();   // left by a pass an error ended
    const glm::mat4& projection = context.projection_stack.back();
    const glm::mat4& view = context.view_stack.back();
    if (!pending.groups.empty() && (projection != pending.projection || view != pending.view))
        draw(context);
    if (pending.groups.empty()) {
        pending.projection = projection;
        pending.view = view;
        // Whatever is drawn into (window, recording, a multisample buffer), its pixels are the
        // viewport's; outside a renderer's pass, ask.
        pending.viewport = context.viewport.x > 0.0f ? context.viewport : KORDrawTarget::viewport();
        pending.pass = context.pass;
    }
    if (kind.hairlines && draws_hairlines_as_lines()) {
        gather_lines(pending, kind, models, color);
    } else {
        Group& group = group_for(pending.groups, kind);
        for (const glm::mat4& model : models)
            group.instances.push_back({model, color});
    }
    if (!context.holding_back)
        draw(context);   // no renderer's run to wait for
    else if (!context.draw_gathered)
        context.draw_gathered = &PolyBatch::draw;
}

void draw(KORRenderContext& /*context*/)
{
    Gathered& pending = gathered();
    if (pending.groups.empty())
        return;
    const KORGLShader* in_use = nullptr;
    float radius = 0.0f, line_width = 0.0f;
    bool depth_written = true;
    const bool lines = draws_hairlines_as_lines();
    for (const Group& group : pending.groups) {
        KORGLShader* line_shader = group.kind.hairlines && lines ? line_program(group.kind.shader) : nullptr;
        const KORGLShader& shader = line_shader ? *line_shader : *group.kind.shader;
        if (&shader != in_use) {
            in_use = &shader;
            shader.use_program();
            shader.set_uniform(shader.uniform_location("u_projection_matrix"), pending.projection);
            shader.set_uniform(shader.uniform_location("u_view_matrix"), pending.view);
            shader.set_uniform(shader.uniform_location("u_viewport"), pending.viewport);
            radius = group.kind.radius;
            line_width = group.kind.line_width;
            shader.set_uniform(shader.uniform_location("u_radius"), radius);
            shader.set_uniform(shader.uniform_location("u_linewidth"), line_width);
        }
        if (!same(group.kind.radius, radius)) {
            radius = group.kind.radius;
            shader.set_uniform(shader.uniform_location("u_radius"), radius);
        }
        if (!same(group.kind.line_width, line_width)) {
            line_width = group.kind.line_width;
            shader.set_uniform(shader.uniform_location("u_linewidth"), line_width);
        }
        // A level of hairlines must not hide what lies behind its faint bands.
        if (depth_written == group.kind.hairlines) {
            depth_written = !group.kind.hairlines;
            glDepthMask(depth_written ? GL_TRUE : GL_FALSE);
        }
        PolyStrip& strip = *group.kind.strip;
        const GLuint array = line_shader ? strip.get_line_array() : strip.get_instanced_array();
        strip.upload_instances(group.instances.data(),
                               static_cast<GLsizeiptr>(group.instances.size() * sizeof(Instance)));
        glBindVertexArray(array);
        if (line_shader)
            glDrawArraysInstanced(GL_LINE_STRIP, 0, strip.get_vertices() / 2, static_cast<GLsizei>(group.instances.size()));
        else
            glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, strip.get_vertices(), static_cast<GLsizei>(group.instances.size()));
    }
    if (!depth_written)
        glDepthMask(GL_TRUE);
    glBindVertexArray(0);
    pending.groups.clear();
}

} // namespace PolyBatch
