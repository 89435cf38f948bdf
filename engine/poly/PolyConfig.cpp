/*
 * Builds one level's record from another's; fields that inherit_values_from doesn't touch keep
 * what the copy brought.
 */
#include "PolyConfig.h"

#include <cmath>

#include "KORAssert.h"

void PolyConfig::copy_values_from(const std::shared_ptr<PolyConfig>& cfg)
{
    KOR_ASSERT(cfg != nullptr);
    const float keep = base_scale;
    *this = *cfg;
    base_scale = keep;
}

void PolyConfig::inherit_values_from(const std::shared_ptr<PolyConfig>& parent)
{
    // A fixed count above zero overrides the ratio; 7 points at ratio 0.5 give 3.
    num_points = parent->child_num_points_fixed > 0.0f ? std::floor(parent->child_num_points_fixed)
                                                       : std::floor(parent->num_points * parent->child_num_points_ratio);
    radius = parent->radius / parent->child_radius_ratio;
    point_radius = parent->point_radius / parent->child_radius_ratio;
    // A copied depth of 0 stays 0, not -1.
    if (recursion_depth > 0.0f)
        recursion_depth = std::floor(parent->recursion_depth - 1.0f);
}
