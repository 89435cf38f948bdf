// An axis-aligned box with strict containment and overlap tests (touching is not overlapping).
// A new box is the unit cube about the origin.
#pragma once

#include <glm/glm.hpp>

class KORAABB {
public:
    bool contains_point(const glm::vec3& p) const;
    bool intersect(const KORAABB& other) const;
    // Replaces the box by the bounding box of its eight corners transformed by `m`.
    void transform_to_matrix(glm::mat4 m);
    void translate_to(const glm::vec3& v);
    // True when the box, carried into clip space by `clip_from_box` (projection x view x
    // model), lies wholly beyond one of the six planes of the view volume: nothing in it can
    // make a fragment. Conservative: a box that only grazes a plane counts as inside.
    bool is_outside_clip_volume(const glm::mat4& clip_from_box) const;

    void set_min(const glm::vec3& v) { _min = v; }
    glm::vec3 get_min() const { return _min; }
    void set_max(const glm::vec3& v) { _max = v; }
    glm::vec3 get_max() const { return _max; }

private:
    glm::vec3 _min {-0.5f, -0.5f, -0.5f};
    glm::vec3 _max {0.5f, 0.5f, 0.5f};
};
