#include "KORAABB.h"

#include <algorithm>
#include <cmath>

bool KORAABB::contains_point(const glm::vec3& p) const
{
    return _min.x < p.x && p.x < _max.x && _min.y < p.y && p.y < _max.y && _min.z < p.z && p.z < _max.z;
}

bool KORAABB::intersect(const KORAABB& other) const
{
    return other._max.x > _min.x && other._max.y > _min.y && _max.x > other._min.x && other._max.z > _min.z &&
           _max.y > other._min.y && _max.z > other._min.z;
}

void KORAABB::transform_to_matrix(glm::mat4 m)
{
    glm::vec3 low(m[3]), high(m[3]);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            float a = m[j][i] * _min[j];
            float b = m[j][i] * _max[j];
            low[i] += std::min(a, b);
            high[i] += std::max(a, b);
        }
    }
    _min = low;
    _max = high;
}

void KORAABB::translate_to(const glm::vec3& v)
{
    _min += v;
    _max += v;
}

bool KORAABB::is_outside_clip_volume(const glm::mat4& clip_from_box) const
{
    // Bit k set: the corner is beyond plane k (-x, +x, -y, +y, -z, +z, each against w). The
    // GPU transforms the vertices with its own rounding, so a corner counts as beyond a plane
    // only by a margin well above a float's error; everything in the box lies in the convex
    // hull of the corners, and each plane bounds a half-space of clip space.
    const float margin = 1e-4f;
    unsigned beyond_all = 0x3F;
    for (int corner = 0; corner < 8 && beyond_all != 0; ++corner) {
        const glm::vec4 p(corner & 1 ? _max.x : _min.x, corner & 2 ? _max.y : _min.y, corner & 4 ? _max.z : _min.z,
                          1.0f);
        const glm::vec4 c = clip_from_box * p;
        unsigned beyond = 0;
        for (int axis = 0; axis < 3; ++axis) {
            const float tolerance = margin * (std::fabs(c[axis]) + std::fabs(c.w));
            if (c[axis] < -c.w - tolerance)
                beyond |= 1u << (2 * axis);
            if (c[axis] > c.w + tolerance)
                beyond |= 1u << (2 * axis + 1);
        }
        beyond_all &= beyond;
    }
    return beyond_all != 0;
}
