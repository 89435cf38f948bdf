/*
 * Computes a new value from a figure's current one and an operand, and stores it through the
 * figure's setter, singly or per group.
 */
#include "PolyModifier.h"

#include <cmath>

float PolyModifier::apply_param(operation op, float current, float value)
{
    switch (op) {
    case OPER_ADD: return current + value;
    case OPER_SUB: return current - value;
    case OPER_SET: return value;
    case OPER_NEGATE: return -current;
    // Anything below 1 counts as off: 0.5 toggles to 1, 1.5 to 0.
    case OPER_TOGGLE: return std::floor(current) < 1.0f ? 1.0f : 0.0f;
    default: return current;
    }
}

float PolyModifier::set_poly_param(const std::shared_ptr<Poly>& poly, PolyConfig::param p, operation op,
                                   float value) const
{
    float next = apply_param(op, poly->get_param_val(p), value);
    poly->set_param_val(p, next);
    return next;
}

void PolyModifier::set_group_param(const std::vector<std::shared_ptr<Poly>>& polys, PolyConfig::param p,
                                   operation op, float value) const
{
    // Each figure's own value is the starting point, so OPER_ADD shifts figures individually.
    for (const std::shared_ptr<Poly>& poly : polys)
        set_poly_param(poly, p, op, value);
}
