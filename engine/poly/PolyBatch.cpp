#include "PolyBatch.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>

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

// A vertex of the run's hairlines: where it is on the screen, and its colour.
struct LineVertex {
    glm::vec4 clip;
    glm::vec4 color;
};

// What is gathered and not yet drawn, with the camera and the renderer's pass it was gathered
// under.
struct Gathered {
    std::vector<Group> groups;
    std::vector<LineVertex> line_vertices;   // the run's hairlines, in the order they came
    std::vector<GLuint> line_indices;        // pairs: a line each
    std::shared_ptr<KORGLShader> line_owner; // the figures' program whose context draws them
    glm::mat4 projection {1.0f};
    glm::mat4 view {1.0f};
    glm::vec2 viewport {0.0f};
    uint64_t pass = 0;
};

// Levels of hairlines are drawn as lines along their bands' centres, each as faint as its band is
// thin: the picture of a band a pixel wide and as much fainter, for a line a corner where the band
// took two triangles. The lines of a whole run are put where they go on the screen here, on the
// CPU (LineVertex), and drawn in one call: a copy of a ring is a dozen vertices, and a call a
// copy (or an instance a copy) cost a software rasteriser more than the lines it drew.
const char* const LINE_VERTEX = R"(#version 330 core
layout(location = 0) in vec4 a_clip;
layout(location = 1) in vec4 a_color;
out vec4 f_color;
void main()
{
    f_color = a_color;
    gl_Position = a_clip;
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

// The line program, and the vertex array and buffers that hold a run's lines, made in the context
// of `owner` (a figures' drawing program) and made again for another owner: GL names belong to the
// context they were made in. One made for an owner now gone is let go, never deleted: its context
// may be gone too, and its names another context's by now (a few names a reload of the script).
struct LineDrawing {
    std::weak_ptr<KORGLShader> owner;
    std::shared_ptr<KORGLShader> program;
    GLuint array = 0;
    GLuint buffers[2] = {0, 0};   // vertices, indices
};

LineDrawing* line_drawing(const std::shared_ptr<KORGLShader>& owner)
{
    static auto* made = new std::map<const KORGLShader*, std::unique_ptr<LineDrawing>>;
    static auto* let_go = new std::vector<std::unique_ptr<LineDrawing>>;
    std::unique_ptr<LineDrawing>& entry = (*made)[owner.get()];
    if (entry && entry->owner.lock() == owner)
        return entry->program ? entry.get() : nullptr;
    if (entry)
        let_go->push_back(std::move(entry));
    entry = std::make_unique<LineDrawing>();
    entry->owner = owner;
    auto program = std::make_shared<KORGLShader>();
    program->set_name("poly hairlines");
    program->create_program();
    if (!program->add_from_string(shaderType::VERTEX, LINE_VERTEX) ||
        !program->add_from_string(shaderType::FRAGMENT, LINE_FRAGMENT) || program->compile() <= 0)
        return nullptr;
    entry->program = std::move(program);
    glGenVertexArrays(1, &entry->array);
    glGenBuffers(2, entry->buffers);
    glBindVertexArray(entry->array);
    glBindBuffer(GL_ARRAY_BUFFER, entry->buffers[0]);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(LineVertex), nullptr);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(LineVertex),
                          reinterpret_cast<const void*>(offsetof(LineVertex, color)));
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, entry->buffers[1]);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return entry.get();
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

bool nothing_gathered(const Gathered& pending)
{
    return pending.groups.empty() && pending.line_indices.empty();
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

// A level of hairlines as lines: each copy's band with as few corners as it needs, its corners'
// centres on the screen, each as opaque as the band is wide in pixels (up to one).
void gather_lines(Gathered& pending, const Kind& kind, const std::vector<glm::mat4>& models, const glm::vec4& color)
{
    pending.line_owner = kind.shader;
    const glm::mat4 clip_from_world = pending.projection * pending.view;
    const glm::vec2 half_viewport = pending.viewport * 0.5f;
    const float pixels_per_unit = std::max(std::fabs(pending.projection[0][0]) * pending.viewport.x,
                                           std::fabs(pending.projection[1][1]) * pending.viewport.y) / 2.0f;
    for (const glm::mat4& model : models) {
        const glm::mat4 clip_from_model = clip_from_world * model;
        const float w = clip_from_model[3][3];
        const float pixels = w > 0.0f ? kind.radius * glm::length(glm::vec3(model[0])) * pixels_per_unit / w
                                      : std::numeric_limits<float>::infinity();
        const std::vector<glm::vec4>& corners = strip_seen_at(kind.strip, pixels)->get_corners();
        const auto first = static_cast<GLuint>(pending.line_vertices.size());
        for (size_t k = 0; k + 1 < corners.size(); k += 2) {
            const glm::vec4& inner_at = corners[k];
            const glm::vec4& outer_at = corners[k + 1];
            const glm::vec4 inner = clip_from_model * inner_at;
            const glm::vec4 outer = clip_from_model * outer_at;
            float wide = 1.0f;
            if (inner.w > 0.0f && outer.w > 0.0f)
                wide = glm::length((glm::vec2(inner) / inner.w - glm::vec2(outer) / outer.w) * half_viewport);
            const glm::vec4 centre =
                clip_from_model * glm::vec4((glm::vec2(inner_at) + glm::vec2(outer_at)) * 0.5f, inner_at.z, inner_at.w);
            pending.line_vertices.push_back({centre, glm::vec4(glm::vec3(color), color.a * std::min(wide, 1.0f))});
        }
        const auto last = static_cast<GLuint>(pending.line_vertices.size());
        for (GLuint v = first; v + 1 < last; ++v) {
            pending.line_indices.push_back(v);
            pending.line_indices.push_back(v + 1);
        }
    }
}

// The run's hairlines, in one call, after its bands: faint lines that write no depth, over
// everything they do not lie behind.
void draw_lines(Gathered& pending)
{
    LineDrawing* lines = pending.line_indices.empty() ? nullptr : line_drawing(pending.line_owner);
    if (lines) {
        lines->program->use_program();
        glDepthMask(GL_FALSE);
        glBindVertexArray(lines->array);
        glBindBuffer(GL_ARRAY_BUFFER, lines->buffers[0]);
        // New storage every time: a draw of the last upload may still be reading the old.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(pending.line_vertices.size() * sizeof(LineVertex)),
                     pending.line_vertices.data(), GL_STREAM_DRAW);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(pending.line_indices.size() * sizeof(GLuint)),
                     pending.line_indices.data(), GL_STREAM_DRAW);
        glDrawElements(GL_LINES, static_cast<GLsizei>(pending.line_indices.size()), GL_UNSIGNED_INT, nullptr);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindVertexArray(0);
        glDepthMask(GL_TRUE);
    }
    pending.line_vertices.clear();
    pending.line_indices.clear();
    pending.line_owner = nullptr;
}

} // namespace

void set_hairlines_as_lines(bool lines)
{
    hairlines_as_lines() = lines;
}

void gather(KORRenderContext& context, const Kind& kind, const std::vector<glm::mat4>& models, const glm::vec4& color)
{
    Gathered& pending = gathered();
    if (pending.pass != context.pass) {   // left by a pass an error ended
        pending.groups.clear();
        pending.line_vertices.clear();
        pending.line_indices.clear();
        pending.line_owner = nullptr;
    }
    const glm::mat4& projection = context.projection_stack.back();
    const glm::mat4& view = context.view_stack.back();
    if (!nothing_gathered(pending) && (projection != pending.projection || view != pending.view))
        draw(context);
    if (nothing_gathered(pending)) {
        pending.projection = projection;
        pending.view = view;
        // Whatever is drawn into (window, recording, a multisample buffer), its pixels are the
        // viewport's; outside a renderer's pass, ask.
        pending.viewport = context.viewport.x > 0.0f ? context.viewport : KORDrawTarget::viewport();
        pending.pass = context.pass;
    }
    if (kind.hairlines && hairlines_as_lines() && kind.strip->is_strip()) {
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
    if (nothing_gathered(pending))
        return;
    const KORGLShader* in_use = nullptr;
    float radius = 0.0f, line_width = 0.0f;
    bool depth_written = true;
    for (const Group& group : pending.groups) {
        const KORGLShader& shader = *group.kind.shader;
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
        const GLuint array = strip.get_instanced_array();
        strip.upload_instances(group.instances.data(),
                               static_cast<GLsizeiptr>(group.instances.size() * sizeof(Instance)));
        glBindVertexArray(array);
        glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, strip.get_vertices(), static_cast<GLsizei>(group.instances.size()));
    }
    if (!depth_written)
        glDepthMask(GL_TRUE);
    glBindVertexArray(0);
    pending.groups.clear();
    draw_lines(pending);
}

} // namespace PolyBatch
