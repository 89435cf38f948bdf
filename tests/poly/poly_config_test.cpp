/*
 * Checks the arithmetic behind nested polygon figures: how a child configuration is derived from
 * its parent, how a modifier changes one value, and where the centres of each level are placed. A
 * Poly shares its PolyConfig with the caller, so the layout tests edit the configuration in place
 * and then call reset_origos to rebuild the centres.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "Poly.h"
#include "PolyConfig.h"
#include "PolyModifier.h"

namespace {

TEST(PolyConfig, ChildrenInheritPointsRadiiAndDepth)
{
    struct Case {
        float num_points, ratio, fixed, depth;
        float child_points, child_depth;
    };
    // Point counts lose their fraction: 5 * 1.5 = 7.5 gives 7. A fixed count other than zero
    // overrides the ratio, so 3.7 gives 3. Depth drops by one per level and is cut to a whole
    // number too, so 2.5 gives 1.
    const Case cases[] = {
        {6, 1, 0, 1, 6, 0},
        {5, 1.5f, 0, 3, 7, 2},
        {5, 1.5f, 3.7f, 2.5f, 3, 1},
        {4, 1, 0, 0, 4, 0},   // a copied depth of 0 stays 0, never -1
    };
    for (const Case& c : cases) {
        auto parent = std::make_shared<PolyConfig>();
        parent->num_points = c.num_points;
        parent->child_num_points_ratio = c.ratio;
        parent->child_num_points_fixed = c.fixed;
        parent->recursion_depth = c.depth;
        PolyConfig child;
        child.base_scale = 7;
        child.copy_values_from(parent);
        EXPECT_EQ(child.base_scale, 7.0f);   // the one field not copied
        // The copy has to come first: inheriting then shrinks both radii by the golden ratio, 168
        // becoming about 103.83, while the line width stays as copied.
        child.inherit_values_from(parent);
        EXPECT_EQ(child.num_points, c.child_points) << c.num_points;
        EXPECT_EQ(child.recursion_depth, c.child_depth) << c.num_points;
        EXPECT_NEAR(child.radius, 168 / 1.618034f, 1e-4f);
        EXPECT_NEAR(child.point_radius, 0.2f / 1.618034f, 1e-6f);
        EXPECT_EQ(child.line_width, parent->line_width);
    }
}

TEST(PolyModifier, OperationsOnTheCurrentValue)
{
    struct Case {
        PolyModifier::operation op;
        float current, value, result;
    };
    // Negate ignores the operand, and an unknown operation leaves the current value alone. Toggle
    // always lands on 0 or 1: here 1 and 2.5 become 0, while 0.4 and -3 become 1.
    const Case cases[] = {
        {PolyModifier::OPER_ADD, 2, 3, 5},    {PolyModifier::OPER_SUB, 2, 3, -1},
        {PolyModifier::OPER_SET, 2, 3, 3},    {PolyModifier::OPER_NEGATE, 2, 3, -2},
        {PolyModifier::OPER_NOP, 2, 3, 2},    {static_cast<PolyModifier::operation>(9), 2, 3, 2},
        {PolyModifier::OPER_TOGGLE, 0.4f, 0, 1}, {PolyModifier::OPER_TOGGLE, 1, 0, 0},
        {PolyModifier::OPER_TOGGLE, 2.5f, 0, 0}, {PolyModifier::OPER_TOGGLE, -3, 0, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PolyModifier::apply_param(c.op, c.current, c.value), c.result) << c.op << " " << c.current;
}

void expect_origos(const std::vector<glm::vec3>& got, const std::vector<glm::vec3>& want)
{
    // Stops this helper before it indexes past the end of a shorter list; the calling test still
    // carries on.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, 1e-3f) << i;
        EXPECT_NEAR(got[i].y, want[i].y, 1e-3f) << i;
    }
}

TEST(PolyLayout, CentresSitOnTheVerticesOfTheLevelAbove)
{
    auto cfg = std::make_shared<PolyConfig>();
    cfg->num_points = 4;
    cfg->radius = 260;
    Poly poly;
    poly.set_config(cfg);
    poly.reset_origos();
    // The figure's own centre comes first, then one centre per vertex, starting at the top and
    // going clockwise.
    expect_origos(poly.get_origos(), {{0, 0, 0}, {0, 260, 0}, {260, 0, 0}, {0, -260, 0}, {-260, 0, 0}});

    cfg->num_points = 6;
    cfg->recursion_depth = 2;
    poly.reset_origos();
    const auto& origos = poly.get_origos();
    // One centre, 6 around it and 6 around each of those: 1 + 6 + 36 = 43.
    ASSERT_EQ(origos.size(), 43u);
    const float inner = 260.0f / 1.618034f;
    // Centres are stored level by level, so the children of centre 1 are at 7 to 12 and those of
    // centre 6 at 37 to 42. Each lies one reduced radius, about 160.7, from its parent.
    for (size_t parent = 1; parent < 7; ++parent)
        for (size_t j = 0; j < 6; ++j)
            EXPECT_NEAR(glm::distance(origos[7 + (parent - 1) * 6 + j], origos[parent]), inner, 1e-3f);

    cfg->recursion_depth = 0;
    poly.reset_origos();
    expect_origos(poly.get_origos(), {{0, 0, 0}});
    // No reset_origos is needed here, because the vertex is worked out from the current radius.
    cfg->radius = 168;
    EXPECT_EQ(poly.get_vertex_point(0), glm::vec2(0, 168));
}

TEST(PolyLayout, ParametersNeedAnInitialisedFigure)
{
    Poly poly;
    poly.set_config(std::make_shared<PolyConfig>());
    // Having a configuration is not enough for parameter access, which throws instead of returning
    // a default.
    EXPECT_THROW(poly.get_param_val(PolyConfig::PARAM_RADIUS), std::out_of_range);
    PolyModifier modifier;
    EXPECT_THROW(modifier.set_group_param({std::make_shared<Poly>()}, PolyConfig::PARAM_NONE, PolyModifier::OPER_SET, 1),
                 std::out_of_range);
    modifier.set_group_param({}, PolyConfig::PARAM_RADIUS, PolyModifier::OPER_SET, 1);   // nothing to do
}

} // namespace
