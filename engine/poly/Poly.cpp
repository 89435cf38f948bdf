/*
 * Lays out, captures and draws a figure of polygon bands in which every point of one level is the
 * centre of a band in the next. rebuild_origins places the centres level by level in one array,
 * and the root and each entry of _levels own a consecutive range of it. Each level's band shape is
 * captured once around the origin and then drawn at all of that level's centres. draw culls and
 * hands levels to draw_level, which collects matrices, and draw_gathered issues them at once, in a
 * batch, or later from the renderer's held-back list. Setters write the root's configuration, pass
 * changes down to the levels and recapture, so init must have built the levels before a change can
 * show.
 */
#include "Poly.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "KORAssert.h"
#include "KORDrawTarget.h"
#include "KORFrameMode.h"
#include "KORGLMaterial.h"
#include "KORGLShader.h"
#include "KORGLUtils.h"
#include "KORRenderContext.h"
#include "KORViewCulling.h"
#include "KORReport.h"
#include "PolyBatch.h"

namespace {

const double TWO_PI = 6.283185307179586;
const float DEG_TO_RAD = 0.017453292f;
// In the figure's own units and shared by both edges of the band: a line width of 4 gives an
// outline of 12, reaching 4 further out on either side.
const float OUTLINE_EXTRA_WIDTH = 8.0f;
// These limits hold only for set_num_points. A count written straight into the configuration
// bypasses them, which is why rebuild_origins checks its counts itself.
const float MIN_POINTS = 2.0f;
const float MAX_POINTS = 16384.0f;

// Toward zero, and within int: a script can put any float into the configuration, and one
// beyond int (or NaN, which counts as 0) has no defined conversion.
int truncated(float v)
{
    // Both tests are written negated so that NaN, which fails every comparison, enters this first
    // branch and is sorted out there.
    if (!(v > static_cast<float>(std::numeric_limits<int>::min())))
        return std::isnan(v) ? 0 : std::numeric_limits<int>::min();
    // The largest int rounds up to 2147483648 as a float, one more than int holds, so the
    // comparison must be strict: only floats below it convert.
    if (!(v < static_cast<float>(std::numeric_limits<int>::max())))
        return std::numeric_limits<int>::max();
    return static_cast<int>(v);
}

} // namespace

Poly::~Poly()
{
    // Zero means draw_instances never ran and there is no buffer. GL objects can only be deleted
    // while GL can still be called, which may no longer be so when the figure goes.
    if (_instance_buffer != 0 && KORGLDesktop::can_call())
        glDeleteBuffers(1, &_instance_buffer);
}

// Gives write access even from a const Poly, and to the root's values only. Deeper levels hold
// configurations of their own, so a write here reaches them only when a setter or rederive_levels
// passes it down.
PolyConfig& Poly::config() const
{
    KOR_ASSERT(_root.cfg != nullptr);
    return *_root.cfg;
}

std::shared_ptr<PolyConfig> Poly::get_config() const
{
    KOR_ASSERT(_root.cfg != nullptr);
    return _root.cfg;
}

// --- layout ----------------------------------------------------------------------------

void Poly::rebuild_origins()
{
    // Centres are stored breadth first: the root, then all of level 1, then all of level 2. With 4
    // points, a point ratio of 2 and depth 2, the levels hold 1, 4 and 4 * 8 = 32 centres, 37 in
    // all. _level_sizes records those counts, from which append_level and rederive_levels work out
    // their ranges, so this has to run before either of them.
    const PolyConfig& r = config();
    const int depth = std::clamp(truncated(r.recursion_depth), 0, MAX_LEVELS - 1);
    const int root_points = truncated(r.num_points);
    float radius = r.radius;

    _origos.clear();
    _level_sizes.assign(1, 1);
    _root.start = 0;
    _root.end = 1;
    _origos.emplace_back(0.0f, 0.0f, 0.0f);

    // Index in _origos of the first centre of the level above; it moves on by that level's size at
    // the end of each round, 0, 1, 5 in a figure with 1, 4 and 32 centres.
    size_t first_parent = 0;
    int n = root_points;
    for (int level = 1; level <= depth; ++level) {
        // Every centre of the level above is a parent; with a point ratio other than 1 that is
        // not a power of the root's count, so count what was actually placed.
        const uint32_t parents = _level_sizes[static_cast<size_t>(level - 1)];
        // Level 1 lies on the root's own ring, so count and radius change only from level 2 on.
        // The count is cut to a whole number at each level and the next starts from that: 5 points
        // at a ratio of 1.5 give 7, then 10.
        if (level >= 2) {
            n = truncated(static_cast<float>(n) * r.child_num_points_ratio);
            radius = radius / r.child_radius_ratio;
        }
        // Multiplied in 64 bits, since 65536 parents with 65536 points each would wrap to 0 in 32
        // bits and slip past the limit below.
        const uint64_t placed = static_cast<uint64_t>(parents) * static_cast<uint64_t>(n > 0 ? n : 0);
        if (n <= 0 || _origos.size() + placed > MAX_CENTRES) {
            if (n > 0)
                kor_report("poly: level %d would need %llu more centres; the figure stops at level %d",
                           level, static_cast<unsigned long long>(placed), level - 1);
            // A refused level still gets an entry, so that _level_sizes stays indexed by level.
            // The levels below it then find no parents and come out empty too.
            _level_sizes.push_back(0);
            first_parent += parents;
            continue;
        }
        const float step = static_cast<float>(TWO_PI / n);
        float theta = r.angle_offset * DEG_TO_RAD;
        for (uint32_t k = 0; k < parents; ++k) {
            // Must be a copy: the emplace_back below can move the array's storage, and a reference
            // into it would dangle.
            const glm::vec3 c = _origos.at(first_parent + k);
            for (int j = 0; j < n; ++j) {
                // Sine goes to x and cosine to y, so angle 0 is straight up the y axis and the
                // points run towards positive x. Four points with no offset land at (0, r), (r,
                // 0), (0, -r) and (-r, 0) around the parent.
                const double t = static_cast<double>(theta);
                _origos.emplace_back(c.x + static_cast<float>(std::sin(t)) * radius,
                                     c.y + static_cast<float>(std::cos(t)) * radius, c.z);
                theta += step;
            }
        }
        _level_sizes.push_back(parents * static_cast<uint32_t>(n));
        first_parent += parents;
    }
    // The root's centre is always placed, so there is a first element to start from. figure_bounds
    // uses these extremes to cull the whole figure without walking the centres again.
    _centre_min = _centre_max = _origos.front();
    for (const glm::vec3& c : _origos) {
        _centre_min = glm::min(_centre_min, c);
        _centre_max = glm::max(_centre_max, c);
    }
}

void Poly::reset_origos()
{
    rebuild_origins();
}

// Adds one level below the deepest. Its range begins where the level above ends, so level sizes of
// 1, 4 and 32 give [1, 5) and then [5, 37). A level the layout has no count for gets an empty
// range and draws nothing. The level has a configuration of its own, filled from the one above.
void Poly::append_level()
{
    const uint32_t level = static_cast<uint32_t>(_levels.size() + 1);
    const linearPolyData& above = _levels.empty() ? _root : _levels.back();
    linearPolyData data;
    data.level = level;
    data.start = static_cast<int32_t>(above.end);
    data.end = above.end + (level < _level_sizes.size() ? _level_sizes[level] : 0);
    data.cfg = std::make_shared<PolyConfig>();
    data.cfg->copy_values_from(above.cfg);
    data.cfg->inherit_values_from(above.cfg);
    _levels.push_back(data);
}

// Brings existing levels back in line after the root or the layout changed. It has to go from the
// top down, because each level inherits from the one above, which must already be up to date, and
// each range starts where the previous one ended. The count starts at 1 since index 0 is the
// root's centre.
void Poly::rederive_levels()
{
    uint32_t running = 1;
    const std::shared_ptr<PolyConfig>* above = &_root.cfg;
    for (linearPolyData& data : _levels) {
        data.cfg->inherit_values_from(*above);
        data.start = static_cast<int32_t>(running);
        data.end = running + (data.level < _level_sizes.size() ? _level_sizes[data.level] : 0);
        running = data.end;
        above = &data.cfg;
    }
}

glm::vec2 Poly::get_vertex_point(unsigned i) const
{
    const PolyConfig& r = config();
    // Worked out afresh from the index rather than by adding steps, so no error builds up over
    // many points. With 4 points and no offset, point 1 is at a quarter turn: (radius, 0).
    const double angle = static_cast<double>(r.angle_offset * DEG_TO_RAD) + i * (TWO_PI / r.num_points);
    const float rounded = static_cast<float>(angle);
    return glm::vec2(static_cast<float>(std::sin(rounded) * r.radius), static_cast<float>(std::cos(rounded) * r.radius));
}

glm::vec3 Poly::get_origo() const
{
    return glm::vec3(config().origo_x, config().origo_y, 0.0f);
}

// The z part is dropped. The origo is added to each centre at draw time and is not part of
// _origos, so moving the figure needs neither a new layout nor a new capture.
void Poly::set_origo(const glm::vec3& origo)
{
    config().origo_x = origo.x;
    config().origo_y = origo.y;
}

// --- init -------------------------------------------------------------------------------

bool Poly::init()
{
    KOR_ASSERT(_line_material != nullptr);
    KOR_ASSERT(_feedback_shader != nullptr);
    KOR_ASSERT(_root.cfg != nullptr);
    PolyConfig& r = config();
    // Any count from 1 up to but not including 2 counts as one point. The return comes before the
    // levels, captures and parameter table are built.
    if (truncated(std::floor(r.num_points)) == 1)
        return true;
    // The feedback records hold six levels; a fraction counts as its whole part.
    r.recursion_depth = std::clamp(std::trunc(r.recursion_depth), 0.0f, static_cast<float>(MAX_LEVELS - 1));

    // The order matters: append_level reads the level sizes found here, and the captures below
    // need every level's configuration in place. Clearing _levels lets init run again without
    // stacking new levels on old ones.
    rebuild_origins();
    _root.level = 0;
    _levels.clear();
    while (_levels.size() < static_cast<size_t>(r.recursion_depth))
        append_level();
    update_feedback_buffers();
    fill_parameter_table();
    configure_oscillators();
    return true;
}

void Poly::fill_parameter_table()
{
    using P = PolyConfig;
    // Each parameter is tied to a getter and a setter rather than to a field, so a write by
    // parameter gets the same clamping, rebuilding and recapturing as a direct call to the setter.
    _params = {
        {P::PARAM_NUMPOINTS, {&Poly::get_num_points, &Poly::set_num_points}},
        {P::PARAM_RECURSION_DEPTH, {&Poly::get_recursion_depth, &Poly::set_recursion_depth}},
        {P::PARAM_CHILD_NUMPOINTS_RATIO, {&Poly::get_child_num_points_ratio, &Poly::set_child_num_points_ratio}},
        {P::PARAM_CHILD_NUMPOINTS_FIXED, {&Poly::get_child_num_points_fixed, &Poly::set_child_num_points_fixed}},
        {P::PARAM_CHILD_RADIUS_RATIO, {&Poly::get_child_radius_ratio, &Poly::set_child_radius_ratio}},
        {P::PARAM_RADIUS, {&Poly::get_radius, &Poly::set_radius}},
        {P::PARAM_ANGLE_OFFSET, {&Poly::get_angle_offset, &Poly::set_angle_offset}},
        {P::PARAM_ORIGO_X, {&Poly::get_origo_x, &Poly::set_origo_x}},
        {P::PARAM_ORIGO_Y, {&Poly::get_origo_y, &Poly::set_origo_y}},
        {P::PARAM_LINE_WIDTH, {&Poly::get_line_width, &Poly::set_line_width}},
        {P::PARAM_DRAW_BASE, {&Poly::get_draw_base, &Poly::set_draw_base}},
        {P::PARAM_DRAW_POINTS, {&Poly::get_draw_points, &Poly::set_draw_points}},
        {P::PARAM_DRAW_LINES, {&Poly::get_draw_lines, &Poly::set_draw_lines}},
        {P::PARAM_POINT_RADIUS, {&Poly::get_point_radius, &Poly::set_point_radius}},
        {P::PARAM_OPACITY, {&Poly::get_opacity, &Poly::set_opacity}},
        {P::PARAM_ROTATION, {&Poly::get_rotation, &Poly::set_rotation}},
        {P::PARAM_SCALE, {&Poly::get_scale, &Poly::set_scale}},
        {P::PARAM_SCALE_PHASE, {&Poly::get_scale_phase, &Poly::set_scale_phase}},
        {P::PARAM_SCALE_MAX, {&Poly::get_scale_max, &Poly::set_scale_max}},
        {P::PARAM_SCALE_MIN, {&Poly::get_scale_min, &Poly::set_scale_min}},
        {P::PARAM_SCALE_FREQ, {&Poly::get_scale_freq, &Poly::set_scale_freq}},
        {P::PARAM_DEPTH, {&Poly::get_depth, &Poly::set_depth}},
        {P::PARAM_ANIMATING, {&Poly::get_animating, &Poly::set_animating}},
        {P::PARAM_ANIM_SCALING, {&Poly::get_anim_scaling, &Poly::set_anim_scaling}},
        {P::PARAM_ANIM_ROTATING, {&Poly::get_anim_rotating, &Poly::set_anim_rotating}},
    };
}

void Poly::configure_oscillators()
{
    const PolyConfig& r = config();
    _scale_oscillator.set_max_scale(r.scale_max);
    _scale_oscillator.set_min_scale(r.scale_min);
    _scale_oscillator.set_freq(r.scale_freq);
    // Degrees become turns: a velocity of 90 gives a frequency of 0.25. set_rot_velocity repeats
    // this conversion, so the two must change together.
    _rotation_oscillator.set_freq(static_cast<float>(static_cast<double>(r.rot_velocity * DEG_TO_RAD) / TWO_PI));
    _rotation_oscillator.set_phase_dir(-1.0f);
}

// --- GPU records and capture -------------------------------------------------------------

void Poly::capture_band(const linearPolyData& data, bool outline, bool again)
{
    // Fetches the strip for this shape and stores it as the level's poly or outline band. It
    // neither selects the line shader nor turns rasterizing off: the update functions do both
    // around their calls, and callers of draw_poly_to_feedback and draw_outline_to_feedback have
    // to see to it themselves.
    const std::shared_ptr<KORGLShader> line_shader = _line_material ? _line_material->get_shader() : nullptr;
    KOR_ASSERT(line_shader != nullptr);
    const PolyConfig& cfg = *data.cfg;
    const float width = outline ? cfg.line_width + OUTLINE_EXTRA_WIDTH : cfg.line_width;
    // Farthest the band gets from its centre: radius 100 and line width 4 reach 102, and the
    // outline, 12 wide, reaches 106. Culling relies on this, so it must not come out too small.
    const float reach = std::fabs(cfg.radius) + std::fabs(width) / 2.0f;
    // The poly band's capture comes first and starts the level afresh; the outline only widens it.
    _captured_reach.at(data.level) = outline ? std::max(_captured_reach.at(data.level), reach) : reach;
    std::shared_ptr<PolyStrip> strip = PolyStrip::get({line_shader.get(), truncated(cfg.num_points), cfg.radius, width});
    // A strip that comes back already captured is used as it is; only the two draw_..._to_feedback
    // calls force a new capture.
    if (again || !strip->is_captured())
        strip->capture();
    levelFeedback& f = _feedback.at(data.level);
    (outline ? f.outline : f.poly) = std::move(strip);
}

// Poly first, then outline: the poly capture resets the level's reach, so the other order would
// lose the outline's share of it.
void Poly::capture_bands(const linearPolyData& data)
{
    capture_band(data, false, false);
    capture_band(data, true, false);
}

void Poly::draw_poly_to_feedback(const linearPolyData& data)
{
    capture_band(data, false, true);
}

void Poly::draw_outline_to_feedback(const linearPolyData& data)
{
    capture_band(data, true, true);
}

void Poly::update_feedback_buffers()
{
    const std::shared_ptr<KORGLShader> line_shader = _line_material ? _line_material->get_shader() : nullptr;
    KOR_ASSERT(line_shader != nullptr);
    // Checked before rasterizing is turned off: failing halfway would leave every later draw blank.
    KOR_ASSERT(_root.cfg != nullptr);
    // A capture depends only on the shape, so in a logic-only frame, or while nothing of the
    // figure is seen, it waits for the next draw.
    if (!KORFrameMode::is_drawing() || (_out_of_view && KORViewCulling::is_enabled())) {
        // Remembered so that draw makes up for it. draw tests the view before it looks at this
        // flag, so a figure that stays out of view goes on waiting.
        _capture_pending = true;
        return;
    }
    _capture_pending = false;
    line_shader->use_program();
    // The capture only wants the vertices written to buffers. With rasterizing off, nothing of it
    // reaches the framebuffer.
    glEnable(GL_RASTERIZER_DISCARD);
    // The root gets an outline band as well, so the outline pass always has one to draw.
    capture_bands(_root);
    for (const linearPolyData& data : _levels)
        capture_bands(data);
    glDisable(GL_RASTERIZER_DISCARD);
    KOR_CHECK_GL();
}

// Captures a single level, for one just appended. If it has to wait, the pending flag makes the
// next draw capture all levels. When it does capture it leaves the flag alone, since other levels
// may still be waiting.
void Poly::update_feedback_buffer(const linearPolyData& data)
{
    const std::shared_ptr<KORGLShader> line_shader = _line_material ? _line_material->get_shader() : nullptr;
    KOR_ASSERT(line_shader != nullptr);
    KOR_ASSERT(data.cfg != nullptr);
    if (!KORFrameMode::is_drawing() || (_out_of_view && KORViewCulling::is_enabled())) {
        _capture_pending = true;
        return;
    }
    line_shader->use_program();
    glEnable(GL_RASTERIZER_DISCARD);
    capture_bands(data);
    glDisable(GL_RASTERIZER_DISCARD);
    KOR_CHECK_GL();
}

// --- drawing ----------------------------------------------------------------------------

void Poly::set_overlay_colors(const std::vector<glm::vec4>& colors)
{
    // One colour per level, the last serving all deeper ones: with two colours, level 0 takes the
    // first and levels 1 and up the second. An empty list leaves the material's colour in use.
    _overlay_colors = colors;
    _use_overlay_colors = true;
}

void Poly::draw(const std::shared_ptr<KORRenderContext>& context_ptr)
{
    if (!initialised())
        return;   // a one-point figure builds nothing and draws nothing
    KORRenderContext& context = *context_ptr;
    const PolyConfig& r = config();

    // The asset's transform is used twice: here for the whole figure, with depth, scale and
    // rotation put in from the configuration, and again in draw_level for each band, with the
    // band's centre as its translation. A change to either use must be matched in figure_bounds.
    KORGLTransform t = _asset.transform;
    t.get_translation().z = r.depth;
    // Figure units are hundredths: at scale 1, a radius of 100 becomes 1 unit in the parent's
    // space.
    t.set_scaling(glm::vec3(0.01f * r.scale, 0.01f * r.scale, 0.01f));
    t.get_rotation().z = r.rotation;
    KOR_ASSERT(!context.model_stack.empty());
    KOR_ASSERT(!context.view_stack.empty() && !context.projection_stack.empty());
    const glm::mat4 figure = context.model_stack.back() * t.get_model();
    const bool culling = KORViewCulling::is_enabled();
    _out_of_view = culling && figure_bounds().is_outside_clip_volume(context.projection_stack.back() *
                                                                     context.view_stack.back() * figure);
    // Leaving before the pending capture is what spares an unseen figure that work; _out_of_view
    // also tells the update functions to put off theirs.
    if (_out_of_view)
        return;
    if (_capture_pending)
        update_feedback_buffers();
    // draw_level reads the figure's matrix from the top of the stack. Held-back levels keep
    // finished matrices of their own, so popping it below does not affect them.
    context.model_stack.push_back(figure);
    if (r.draw_lines > 0.0f && r.num_points > 1.0f) {
        // A base setting of exactly 1 draws every level from the root down; any other value draws
        // only the deepest.
        if (r.draw_base == 1.0f) {
            draw_level(_root, context, culling);
            if (r.recursion_depth > 0.0f)
                for (const linearPolyData& data : _levels)
                    draw_level(data, context, culling);
        } else if (!_levels.empty()) {
            draw_level(_levels.back(), context, culling);
        }
    }
    context.model_stack.pop_back();
}

float Poly::band_reach(const linearPolyData& data) const
{
    // A capture still pending draws the bands the level's record describes now.
    const PolyConfig& cfg = *data.cfg;
    const float widest = std::max(std::fabs(cfg.line_width), std::fabs(cfg.line_width + OUTLINE_EXTRA_WIDTH));
    // Takes the larger of what was captured and what the configuration now says. In batch mode the
    // radius can change without a recapture, so the old band may still be the one drawn, and
    // culling has to cover both.
    return std::max(_captured_reach.at(data.level), std::fabs(cfg.radius) + widest / 2.0f);
}

float Poly::figure_reach() const
{
    // Takes in all levels, even when only the deepest is drawn, so the bounds can be larger than
    // needed but not smaller.
    float reach = band_reach(_root);
    for (const linearPolyData& data : _levels)
        reach = std::max(reach, band_reach(data));
    return reach;
}

KORAABB Poly::figure_bounds() const
{
    // A band is drawn at its centre plus the origo, at the own transform's depth, turned and
    // scaled by the own transform: bound that turn of a square of the figure's reach.
    const float reach = figure_reach();
    const glm::mat3 turn(_asset.transform.get_model());
    const glm::vec3 half = glm::abs(turn[0]) * reach + glm::abs(turn[1]) * reach;
    const PolyConfig& r = config();
    // The half size of a turned square is the sum of its axes' absolute parts: a reach of 10
    // turned by 45 degrees gives 7.07 + 7.07 = 14.14 in x and in y.
    const glm::vec3 shift(r.origo_x, r.origo_y, 0.0f);
    const float depth = _asset.transform.get_translation_value().z;
    KORAABB box;
    box.set_min(glm::vec3(_centre_min.x + shift.x, _centre_min.y + shift.y, depth) - half);
    box.set_max(glm::vec3(_centre_max.x + shift.x, _centre_max.y + shift.y, depth) + half);
    return box;
}

void Poly::draw_level(const linearPolyData& data, KORRenderContext& context, bool culling)
{
    // One record is reused for every level, so the vector of matrices keeps its storage from draw
    // to draw. Everything in it must therefore be set or cleared again here.
    levelDraw& d = _gathered;
    d.level = data.level;
    d.cfg = data.cfg;
    d.opacity = context.opacity;
    d.projection = context.projection_stack.back();
    d.view = context.view_stack.back();
    d.color = _line_material->get_color();
    if (_use_overlay_colors && !_overlay_colors.empty())
        d.color = _overlay_colors[std::min<size_t>(_overlay_colors.size() - 1, data.level)];
    // Whatever is drawn into (window, recording, a multisample buffer), its pixels are the
    // viewport's; outside a renderer's pass, ask.
    d.viewport = context.viewport.x > 0.0f ? context.viewport : KORDrawTarget::viewport();
    d.strip = _feedback.at(data.level).poly;

    const glm::mat4 clip_from_world = d.projection * d.view;
    const float reach = culling ? band_reach(data) : 0.0f;
    KORAABB band_box;
    band_box.set_min(glm::vec3(-reach, -reach, 0.0f));
    band_box.set_max(glm::vec3(reach, reach, 0.0f));
    KORGLTransform u = _asset.transform;
    const PolyConfig& r = config();
    d.models.clear();
    float nearest = std::numeric_limits<float>::infinity();   // the smallest clip w of a band's centre
    for (uint32_t i = static_cast<uint32_t>(data.start); i < data.end; ++i) {
        const glm::vec3 c = _origos.at(i);
        u.get_translation().x = c.x + r.origo_x;
        u.get_translation().y = c.y + r.origo_y;
        const glm::mat4 model = context.model_stack.back() * u.get_model();
        const glm::mat4 clip_from_model = clip_from_world * model;
        if (culling && band_box.is_outside_clip_volume(clip_from_model))
            continue;
        d.models.push_back(model);
        // The last column is where the band's centre lands in clip space, and its fourth part is
        // w, which under a perspective projection grows with the distance from the eye.
        nearest = std::min(nearest, clip_from_model[3][3]);
    }
    if (d.models.empty())
        return;

    // Bands thinner than a pixel are drawn a pixel wide and as much fainter (the drawing program
    // sees to that). Such a band must not write depth, or it would hide all of every band behind
    // it in its pixel where it covers only part; and faint bands only add up right drawn
    // farthest first. So a level whose bands are all that thin is held back to the end of the
    // run of figures, when the renderer draws the held-back levels from the far end in.
    const PolyConfig& cfg = *d.cfg;
    const float band_width = _draw_outline ? std::max(std::fabs(cfg.line_width), std::fabs(cfg.line_width + OUTLINE_EXTRA_WIDTH))
                                           : std::fabs(cfg.line_width);
    // All bands of a level share the same turn and scale, so the first matrix stands for them all.
    // The length of its x column is the scale: a width of 2 at a scale of 0.01 is 0.02 units.
    const float world_width = band_width * glm::length(glm::vec3(d.models.front()[0]));
    const float pixels_per_unit =
        std::max(std::fabs(d.projection[0][0]) * d.viewport.x, std::fabs(d.projection[1][1]) * d.viewport.y) / 2.0f;
    // A width in pixels is world width times pixels per unit, divided by w. With a projection
    // factor of 1 and a viewport 1920 wide there are 960 pixels to a unit, so 0.02 units is 19.2
    // pixels at w 1 and under a pixel once w passes 19.2. Testing the nearest band settles it for
    // the rest. A program without the viewport uniform, or a centre level with the eye or behind
    // it, rules hairlines out.
    d.hairlines = band_uniforms().viewport >= 0 && nearest > 0.0f && world_width * pixels_per_unit < nearest;
    // Drawn outside a renderer's pass, nothing would draw what is held back: draw it now.
    if (!d.hairlines || !context.holding_back) {
        draw_gathered(d, context);
        return;
    }
    // The record is copied because the next level overwrites _gathered. The figure itself is held
    // by plain pointer and must outlive the renderer's run of held-back levels.
    context.held_back.push_back({nearest, [this, held = d](KORRenderContext& c) { draw_gathered(held, c); }});
}

void Poly::draw_gathered(const levelDraw& d, KORRenderContext& context)
{
    // Has two ways out: bands that qualify join the renderer's batch, the rest are drawn here.
    // band_uniforms must be called first, since set_band_color, draw_band and draw_instances read
    // the cached locations without checking them.
    const KORGLShader& shader = *_feedback_shader;
    const bandUniforms& uniforms = band_uniforms();
    // A strip band drawn as every other is, with the alike figures' over the renderer's run.
    if (d.strip && d.strip->is_strip() && !_draw_outline && uniforms.model_attribute == PolyBatch::MODEL_LOCATION &&
        uniforms.color_attribute == PolyBatch::COLOR_LOCATION) {
        // The colour's own alpha is replaced by the context's opacity, as set_band_color does for
        // its attribute. A batch needs the program's matrix and colour attributes at exactly the
        // locations PolyBatch names, hence the test above.
        PolyBatch::gather(context, {d.strip, _feedback_shader, std::fabs(d.cfg->radius), std::fabs(d.cfg->line_width),
                                    d.hairlines},
                          d.models, glm::vec4(glm::vec3(d.color), d.opacity));
        return;
    }
    // Drawn on its own, after what the run gathered before it.
    PolyBatch::draw(context);
    shader.use_program();
    shader.set_uniform(uniforms.projection, d.projection);
    shader.set_uniform(uniforms.view, d.view);
    shader.set_uniform(uniforms.radius, std::fabs(d.cfg->radius));
    shader.set_uniform(uniforms.line_width, std::fabs(d.cfg->line_width));
    shader.set_uniform(uniforms.viewport, d.viewport);
    if (d.hairlines)
        glDepthMask(GL_FALSE);
    const levelFeedback& f = _feedback.at(d.level);
    // The outline clears the stencil between bands, so it draws them one by one.
    if (f.poly->is_strip() && uniforms.model_attribute >= 0 && !_draw_outline) {
        draw_instances(d);
    } else {
        for (const glm::mat4& model : d.models) {
            if (!_draw_outline) {
                draw_band(d, model, false);
                continue;
            }
            glEnable(GL_STENCIL_TEST);
            glStencilFunc(GL_ALWAYS, 1, 0xFF);
            glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
            // glClear obeys the stencil mask, so the mask has to be opened before the clear or old
            // marks would survive it.
            glStencilMask(0xFF);
            glClear(GL_STENCIL_BUFFER_BIT);
            draw_band(d, model, false);
            draw_band(d, model, true);
            glDisable(GL_STENCIL_TEST);
        }
    }
    // Depth writing is expected to be on between draws, so it is turned back on here for whatever
    // comes next.
    if (d.hairlines)
        glDepthMask(GL_TRUE);
}

// The band's colour and opacity, as a uniform pair or as the one attribute that holds both.
void Poly::set_band_color(const glm::vec4& color, float opacity)
{
    const KORGLShader& shader = *_feedback_shader;
    const bandUniforms& uniforms = _band_uniforms;
    // Both routes are written without asking which one the program uses: a uniform it lacks has
    // location -1, and GL ignores writes to that.
    if (uniforms.color_attribute >= 0)
        glVertexAttrib4f(static_cast<GLuint>(uniforms.color_attribute), color.r, color.g, color.b, opacity);
    shader.set_uniform(uniforms.color, color);
    shader.set_uniform(uniforms.opacity, opacity);
}

void Poly::draw_band(const levelDraw& d, const glm::mat4& model, bool outline)
{
    const KORGLShader& shader = *_feedback_shader;
    const bandUniforms& uniforms = _band_uniforms;   // looked up by draw_gathered
    const levelFeedback& f = _feedback.at(d.level);
    const PolyStrip& strip = outline ? *f.outline : *f.poly;
    // The strip was captured around the origin, so the matrix alone puts the band at its centre;
    // every band of the level shares the same vertices.
    glBindVertexArray(strip.get_array());
    if (uniforms.model_attribute >= 0) {
        // With its array off, an attribute reads the value last given to it: one band's matrix.
        for (GLuint column = 0; column < 4; ++column)
            glVertexAttrib4fv(static_cast<GLuint>(uniforms.model_attribute) + column, &model[column][0]);
    } else {
        shader.set_uniform(uniforms.model, model);
    }
    if (outline) {
        set_band_color(glm::vec4(1.0f), d.opacity);
        glStencilFunc(GL_NOTEQUAL, 0, 0xFF);
        // The outline lies in the same plane as the band just drawn, so it goes without the depth
        // test. The test is back on before the next band.
        glDisable(GL_DEPTH_TEST);
    } else {
        set_band_color(d.color, d.opacity);
    }
    const float width = outline ? d.cfg->line_width + OUTLINE_EXTRA_WIDTH : d.cfg->line_width;
    // Set per band, since draw_gathered stored the plain line width and the outline's is larger.
    shader.set_uniform(uniforms.line_width, std::fabs(width));
    if (strip.is_strip())
        glDrawArrays(GL_TRIANGLE_STRIP, 0, strip.get_vertices());
    else
        KORGLDesktop::draw_transform_feedback(GL_TRIANGLES, strip.get_feedback());
    if (outline)
        glEnable(GL_DEPTH_TEST);
}

// Draws all of the level's bands in one call, each instance taking its own matrix from a buffer.
// The buffer is made on first use and kept until the figure is destroyed.
void Poly::draw_instances(const levelDraw& d)
{
    const bandUniforms& uniforms = _band_uniforms;
    const levelFeedback& f = _feedback.at(d.level);
    if (_instance_buffer == 0)
        glGenBuffers(1, &_instance_buffer);
    glBindVertexArray(f.poly->get_array());
    glBindBuffer(GL_ARRAY_BUFFER, _instance_buffer);
    // New storage every time: the previous level's draw may still be reading the old.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(d.models.size() * sizeof(glm::mat4)), d.models.data(),
                 GL_STREAM_DRAW);
    // A matrix attribute takes four locations in a row, one per column: the columns start at bytes
    // 0, 16, 32 and 48 of each 64-byte matrix. The divisor of 1 moves on to the next matrix once
    // per instance rather than once per vertex.
    for (GLuint column = 0; column < 4; ++column) {
        const GLuint location = static_cast<GLuint>(uniforms.model_attribute) + column;
        glVertexAttribPointer(location, 4, GL_FLOAT, GL_FALSE, sizeof(glm::mat4),
                              reinterpret_cast<const void*>(column * sizeof(glm::vec4)));
        glVertexAttribDivisor(location, 1);
        glEnableVertexAttribArray(location);
    }
    set_band_color(d.color, d.opacity);
    glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, f.poly->get_vertices(), static_cast<GLsizei>(d.models.size()));
    // Off again, so a band drawn on its own (the outline) reads its matrix from the attribute.
    for (GLuint column = 0; column < 4; ++column)
        glDisableVertexAttribArray(static_cast<GLuint>(uniforms.model_attribute) + column);
}

// Looking names up for every draw would be slow, so the locations are kept until the shader, or
// the number of uniforms it knows, changes.
const Poly::bandUniforms& Poly::band_uniforms()
{
    const KORGLShader& shader = *_feedback_shader;
    // A name the program lacks stays at -1, which GL ignores, as a write by name skips it.
    if (_band_uniforms.shader != &shader || _band_uniforms.known != shader.get_uniforms().size()) {
        _band_uniforms.shader = &shader;
        _band_uniforms.known = shader.get_uniforms().size();
        _band_uniforms.model = shader.uniform_location("u_model_matrix");
        _band_uniforms.color = shader.uniform_location("u_color");
        _band_uniforms.opacity = shader.uniform_location("u_opacity");
        _band_uniforms.view = shader.uniform_location("u_view_matrix");
        _band_uniforms.projection = shader.uniform_location("u_projection_matrix");
        _band_uniforms.radius = shader.uniform_location("u_radius");
        _band_uniforms.line_width = shader.uniform_location("u_linewidth");
        _band_uniforms.viewport = shader.uniform_location("u_viewport");
        _band_uniforms.model_attribute = shader.attribute_location("a_model_matrix");
        _band_uniforms.color_attribute = shader.attribute_location("a_band_color");
    }
    return _band_uniforms;
}

// --- animation and parameters ------------------------------------------------------------

void Poly::logic(const std::shared_ptr<KORRenderContext>& context)
{
    const float dt = context->frametime;
    if (_root.cfg) {
        PolyConfig& r = config();
        if (r.animating > 0.0f) {
            if (r.anim_scaling > 0.0f) {
                _scale_oscillator.inc_phase(dt);
                r.scale = _scale_oscillator.get_cosine_eased_phase();
            }
            if (r.anim_rotating > 0.0f) {
                _rotation_oscillator.inc_phase(dt);
                r.rotation = _rotation_oscillator.get_phase();
            }
        }
    }
    if (_outline_triggered) {
        _outline_time += dt;
        if (_outline_time > _outline_duration) {
            _outline_triggered = false;
            _outline_time = 0.0f;
            _draw_outline = false;
        }
    }
}

// A trigger while the outline is already showing is ignored and does not prolong it; logic ends it
// once the duration is exceeded.
void Poly::trigger_outline()
{
    if (_outline_triggered)
        return;
    _draw_outline = true;
    _outline_triggered = true;
}

// Only the oscillators go back; the configuration keeps its last scale and rotation until logic
// writes them again.
void Poly::reset_animation()
{
    _scale_oscillator.reset();
    _rotation_oscillator.reset();
}

void Poly::set_num_points(float v)
{
    // A request for 1 point becomes 2, so a figure cannot be turned into the one-point kind
    // through here.
    config().num_points = std::clamp(v, MIN_POINTS, MAX_POINTS);
    // Done even in batch mode, where only the capture is left out: new counts shift every range,
    // and _levels must keep matching _origos for the next draw.
    rebuild_origins();
    rederive_levels();
    if (!_batch_mode && initialised())
        update_feedback_buffers();
}

void Poly::set_radius(float v)
{
    PolyConfig& r = config();
    r.radius = v;
    // Each level divides the radius above it: 100 with a ratio of 2 gives 50, then 25.
    // rebuild_origins divides the same way, which keeps every centre on its parent's ring.
    float x = v;
    for (linearPolyData& data : _levels) {
        x = x / r.child_radius_ratio;
        data.cfg->radius = x;
    }
    // In batch mode centres and captures both keep the old radius until something rebuilds them.
    if (!_batch_mode && initialised()) {
        rebuild_origins();
        update_feedback_buffers();
    }
}

void Poly::set_child_radius_ratio(float v)
{
    PolyConfig& r = config();
    r.child_radius_ratio = v;
    float x = r.radius;
    for (linearPolyData& data : _levels) {
        x = x / v;
        data.cfg->radius = x;
        // Each level also stores the ratio, so its configuration agrees with the radius it was
        // just given.
        data.cfg->child_radius_ratio = v;
    }
    if (!_batch_mode && initialised()) {
        rebuild_origins();
        update_feedback_buffers();
    }
}

void Poly::set_line_width(float v)
{
    // Zero is let through; only negative widths are replaced. The centres do not depend on the
    // width, so a recapture is enough.
    const float width = v < 0.0f ? 0.001f : v;
    config().line_width = width;
    for (linearPolyData& data : _levels)
        data.cfg->line_width = width;
    if (!_batch_mode && initialised())
        update_feedback_buffers();
}

void Poly::set_recursion_depth(float v)
{
    PolyConfig& r = config();
    const int depth = std::clamp(truncated(v), 0, MAX_LEVELS - 1);
    r.recursion_depth = static_cast<float>(depth);
    // Before init there are no levels to adjust; the stored depth is what init builds from.
    if (!initialised())
        return;
    // Comes first because append_level reads the new level sizes. Centres are stored level by
    // level, so a change of depth only adds or drops some at the end, and the ranges and captures
    // of the levels that remain still hold.
    rebuild_origins();
    while (_levels.size() > static_cast<size_t>(depth))
        _levels.pop_back();
    while (_levels.size() < static_cast<size_t>(depth)) {
        append_level();
        update_feedback_buffer(_levels.back());
    }
}

void Poly::set_child_num_points_ratio(float v)
{
    // Only stored here: the layout takes it up at the next rebuild_origins. The lower limit keeps
    // a level from having fewer points per parent than the one above.
    config().child_num_points_ratio = std::max(1.0f, v);
}

void Poly::set_child_num_points_fixed(float v)
{
    config().child_num_points_fixed = std::max(1.0f, v);
}

void Poly::set_point_radius(float v)
{
    config().point_radius = std::max(0.0f, v);
}

void Poly::set_opacity(float v)
{
    const float opacity = std::clamp(v, 0.0f, 1.0f);
    config().opacity = opacity;
    if (_line_material)
        _line_material->set_opacity(opacity);
    if (_point_material)
        _point_material->set_opacity(opacity);
}

void Poly::set_line_color(const glm::vec4& color)
{
    config().line_color = color;
    // draw_level takes its colour from the material, not from the configuration, so both are
    // written. Overlay colours, once set, win over it.
    if (_line_material)
        _line_material->set_color(color);
}

void Poly::set_scale_freq(float v)
{
    config().scale_freq = v;
    // logic reads the oscillator and init reads the configuration, so the value goes to both; the
    // other scale setters do the same.
    _scale_oscillator.set_freq(v);
}

void Poly::set_scale_max(float v)
{
    config().scale_max = v;
    _scale_oscillator.set_max_scale(v);
}

void Poly::set_scale_min(float v)
{
    config().scale_min = v;
    _scale_oscillator.set_min_scale(v);
}

void Poly::set_scale_phase(float v)
{
    config().scale_phase = v;
    _scale_oscillator.set_phase(v);
}

void Poly::set_rot_velocity(float v)
{
    config().rot_velocity = v;
    // Sets the speed only: the backward direction comes from configure_oscillators.
    _rotation_oscillator.set_freq(static_cast<float>(static_cast<double>(v * DEG_TO_RAD) / TWO_PI));
}

float Poly::get_param_val(PolyConfig::param p) const
{
    // The table is filled at the end of init, so a parameter can be read or written this way only
    // after that.
    const polyAccessor& accessor = _params.at(p);
    return (this->*accessor.get)();
}

void Poly::set_param_val(PolyConfig::param p, float value)
{
    const polyAccessor& accessor = _params.at(p);
    (this->*accessor.set)(value);
}
