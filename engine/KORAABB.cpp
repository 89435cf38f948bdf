/*
 * Tests and moves an axis-aligned box; both tests are strict, so a point or box that only touches
 * a face counts as outside.
 */
#include "KORAABB.h"

#include <algorithm>

bool KORAABB::contains_point(const glm::vec3& p) const
{
    return _min.x < p.x && p.x < _max.x && _min.y < p.y && p.y < _max.y && _min.z < p.z && p.z < _max.z;
}

bool KORAABB::intersect(const KORAABB& other) const
{
    return other._max.x > _min.x && other._max.y > _min.y && _max.x > other._min.x && other._max.z > _min.z &&
           _max.y > other._min.y && _max.z > other._min.z;
}

// Adds each axis's smaller and larger product to the translation, keeping _min below _max under
// negative scale: x from 1 to 3 scaled by -2 gives -6 to -2.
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
