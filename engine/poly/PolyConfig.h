// The configuration of one level of a recursive polygon figure: flat float parameters and
// three colours. The script fills the root's record; each deeper level's record is a copy of
// the level above turned into a child by inherit_values_from.
#pragma once

#include <functional>
#include <memory>

#include <glm/glm.hpp>

class PolyConfig {
public:
    enum param : int {
        PARAM_NONE = 0,
        PARAM_NUMPOINTS,
        PARAM_RECURSION_DEPTH,
        PARAM_CHILD_NUMPOINTS_RATIO,
        PARAM_CHILD_NUMPOINTS_FIXED,
        PARAM_CHILD_RADIUS_RATIO,
        PARAM_RADIUS,
        PARAM_ANGLE_OFFSET,
        PARAM_ORIGO_X,
        PARAM_ORIGO_Y,
        PARAM_LINE_WIDTH,
        PARAM_DRAW_BASE,
        PARAM_DRAW_POINTS,
        PARAM_FILL_POINTS,
        PARAM_LINE_COLOR,
        PARAM_POINT_COLOR,
        PARAM_POINT_RADIUS,
        PARAM_OPACITY,
        PARAM_FILL_COLOR,
        PARAM_DRAW_FILL,
        PARAM_DRAW_LINES,
        PARAM_ROTATION,
        PARAM_ROTATION_PHASE,
        PARAM_ROTATION_VELOCITY,
        PARAM_SCALE,
        PARAM_BASE_SCALE,
        PARAM_SCALE_PHASE,
        PARAM_SCALE_MAX,
        PARAM_SCALE_MIN,
        PARAM_SCALE_FREQ,
        PARAM_ANIMATING,
        PARAM_ANIM_SCALING,
        PARAM_ANIM_ROTATING,
        PARAM_DEPTH,
    };

    float recursion_depth = 1.0f;
    float origo_x = 0.0f;
    float origo_y = 0.0f;
    float radius = 168.0f;
    float child_radius_ratio = 1.618034f;
    float angle_offset = 0.0f;
    float num_points = 6.0f;
    float child_num_points_ratio = 1.0f;
    float child_num_points_fixed = 0.0f;
    float line_width = 1.0f;
    float line_cap = 0.0f;
    float line_join = 0.0f;
    float opacity = 1.0f;
    float point_radius = 0.2f;
    float rotation = 0.0f;
    float rot_velocity = 30.0f;
    float rot_phase = 0.0f;
    float base_scale = 1.0f;
    float scale = 1.0f;
    float scale_phase = 3.1415927f;
    float scale_freq = 0.2f;
    float scale_max = 1.0f;
    float scale_min = 0.618034f;
    float depth = 0.0f;
    float draw_points = 0.0f;
    float fill_points = 1.0f;
    float fill_shape = 0.0f;
    float draw_base = 1.0f;
    float draw_lines = 1.0f;
    float animating = 0.0f;
    float anim_rotating = 0.0f;
    float anim_scaling = 1.0f;
    glm::vec4 line_color {1.0f, 1.0f, 1.0f, 1.0f};
    glm::vec4 point_color {1.0f, 0.0f, 1.0f, 1.0f};
    glm::vec4 fill_color {0.0f, 0.0f, 1.0f, 1.0f};

    void print_values() const {}
    // Every field but base_scale.
    void copy_values_from(const std::shared_ptr<PolyConfig>& cfg);
    // Turns this copy of `parent` into the record of the level below it.
    void inherit_values_from(const std::shared_ptr<PolyConfig>& parent);
};

// Hashes an enumeration by its integer value.
struct EnumClassHash {
    template <typename T>
    size_t operator()(T value) const
    {
        return std::hash<int>()(static_cast<int>(value));
    }
};
