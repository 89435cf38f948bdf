// Changes a parameter of one figure, or of a group of them, by number.
#pragma once

#include <memory>
#include <vector>

#include "Poly.h"

class PolyModifier {
public:
    enum operation : int { OPER_NOP = 0, OPER_ADD = 1, OPER_SUB = 2, OPER_SET = 3, OPER_NEGATE = 4, OPER_TOGGLE = 5 };

    // Reads the value, applies the operation and writes it back (always, so the setter's side
    // effects run even when the value stays); returns the new value.
    float set_poly_param(const std::shared_ptr<Poly>& poly, PolyConfig::param p, operation op, float value) const;
    void set_group_param(const std::vector<std::shared_ptr<Poly>>& polys, PolyConfig::param p, operation op,
                         float value) const;
    static float apply_param(operation op, float current, float value);
};
