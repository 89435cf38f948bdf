#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "KORAABB.h"
#include "KORGLTransform.h"

namespace {

void expect_near(const glm::vec3& got, const glm::vec3& want, float tolerance = 1e-5f)
{
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

// The model matrix's effect on a point, written out: rotate about z, then y, then x (each
// right-handed), scale along world axes, translate.
glm::vec3 place(const glm::vec3& t, const glm::vec3& s, const glm::vec3& r, glm::vec3 p)
{
    double x = p.x, y = p.y, z = p.z;
    double cz = std::cos(r.z), sz = std::sin(r.z);
    double x1 = cz * x - sz * y, y1 = sz * x + cz * y, z1 = z;
    double cy = std::cos(r.y), sy = std::sin(r.y);
    double x2 = cy * x1 + sy * z1, y2 = y1, z2 = -sy * x1 + cy * z1;
    double cx = std::cos(r.x), sx = std::sin(r.x);
    double x3 = x2, y3 = cx * y2 - sx * z2, z3 = sx * y2 + cx * z2;
    return glm::vec3(static_cast<float>(x3 * s.x + t.x), static_cast<float>(y3 * s.y + t.y),
                     static_cast<float>(z3 * s.z + t.z));
}

glm::vec3 apply(const glm::mat4& m, const glm::vec3& p)
{
    return glm::vec3(m * glm::vec4(p, 1.0f));
}

TEST(Transform, DefaultIsTheIdentity)
{
    EXPECT_EQ(KORGLTransform().get_model(), glm::mat4(1.0f));
}

TEST(Transform, ModelMatrixRotatesZYXThenScalesThenTranslates)
{
    struct Case {
        glm::vec3 t, s, r;
    };
    const float d = KORGLTransform::DEG_TO_RAD;
    const Case cases[] = {
        {{1, 2, 3}, {2, 2, 2}, {0, 0, 0}},
        {{0, 0, 0}, {2, 1, 1}, {0, 0, 90 * d}},
        {{5, 0, -8}, {0.01f, 0.01f, 0.01f}, {0, 0, 0}},
        {{0, -4.5f, 2.5f}, {10, 10, 14}, {-90 * d, 0, -180 * d}},
        {{-1, 0.5f, 7}, {1, 3, 0.5f}, {0.3f, -1.1f, 2.0f}},
    };
    const glm::vec3 points[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.3f, -0.7f, 0.2f}};
    for (const Case& c : cases) {
        KORGLTransform transform(c.t, c.s, c.r);
        glm::mat4 m = transform.get_model();
        for (const glm::vec3& p : points)
            expect_near(apply(m, p), place(c.t, c.s, c.r, p), 1e-4f);
    }
    // The worked examples: scaling acts along world axes after the rotation.
    expect_near(apply(KORGLTransform({1, 2, 3}, {2, 2, 2}).get_model(), {1, 0, 0}), {3, 2, 3});
    expect_near(apply(KORGLTransform({0, 0, 0}, {2, 1, 1}, {0, 0, 90 * d}).get_model(), {1, 0, 0}), {0, 1, 0});
    // The conventions' example of the order: about Y first here (Z is zero), then about X.
    expect_near(apply(KORGLTransform({0, 0, 0}, {1, 1, 1}, {90 * d, 90 * d, 0}).get_model(), {1, 0, 0}), {0, 1, 0});
}

TEST(Transform, DegreesConvertWithSinglePrecisionFactors)
{
    KORGLTransform t;
    t.set_rotation_deg({180, -90, 45});
    EXPECT_FLOAT_EQ(t.get_rotation().x, 180 * 0.017453292f);
    expect_near(t.get_rotation_deg(), {180, -90, 45}, 1e-4f);
    t.get_translation().y = 4;   // a reference to the transform's own vector
    EXPECT_EQ(t.get_model()[3].y, 4.0f);
}

TEST(AABB, ContainmentIsStrict)
{
    KORAABB box;
    struct Case {
        glm::vec3 p;
        bool inside;
    };
    const Case cases[] = {{{0, 0, 0}, true},       {{0.49f, 0, 0}, true},      {{0.5f, 0, 0}, false},
                          {{0, -0.5f, 0}, false},  {{0, 0, 0.51f}, false},     {{-0.49f, 0.49f, -0.49f}, true}};
    for (const Case& c : cases)
        EXPECT_EQ(box.contains_point(c.p), c.inside) << c.p.x << " " << c.p.y << " " << c.p.z;
}

TEST(AABB, TouchingBoxesDoNotIntersect)
{
    struct Case {
        glm::vec3 offset;
        bool overlap;
    };
    const Case cases[] = {{{1.0f, 0, 0}, false}, {{0.99f, 0, 0}, true},   {{0, -1.0f, 0}, false},
                          {{0, 0, 0.5f}, true},  {{1.0f, 1.0f, 0}, false}, {{0, 0, 0}, true}};
    for (const Case& c : cases) {
        KORAABB a, b;
        b.translate_to(c.offset);
        EXPECT_EQ(a.intersect(b), c.overlap) << c.offset.x << " " << c.offset.y << " " << c.offset.z;
        EXPECT_EQ(b.intersect(a), c.overlap);
    }
}

TEST(AABB, TransformToMatrixBoundsTheTransformedCorners)
{
    KORAABB box;
    box.set_min({-1, -2, -3});
    box.set_max({1, 2, 3});
    glm::mat4 m = KORGLTransform({10, 0, 0}, {1, 1, 1}, {0, 0, 90 * KORGLTransform::DEG_TO_RAD}).get_model();
    box.transform_to_matrix(m);
    // Turned a quarter about z: x spans the old y extent, y the old x extent.
    expect_near(box.get_min(), {8, -1, -3});
    expect_near(box.get_max(), {12, 1, 3});
}

TEST(AABB, OutsideTheClipVolumeOnlyWhenWhollyBeyondOnePlane)
{
    // A camera at the origin looking down -z, 90 degrees high, square, near 0.1, far 100.
    const glm::mat4 clip_from_world =
        glm::perspective(glm::radians(90.0f), 1.0f, 0.1f, 100.0f) * glm::lookAt(glm::vec3(0), {0, 0, -1}, {0, 1, 0});
    struct Case {
        glm::vec3 centre;
        float half;
        bool outside;
    };
    const Case cases[] = {
        {{0, 0, -10}, 1, false},      // in front
        {{0, 0, 10}, 1, true},        // behind the camera
        {{0, 0, 0.5f}, 1, false},     // around the camera: crosses the near plane
        {{0, 0, 0.05f}, 0.02f, true}, // between the eye and the near plane
        {{13, 0, -10}, 1, true},      // right of the view: x > -z there
        {{10.5f, 0, -10}, 1, false},  // across the right edge
        {{0, -13, -10}, 1, true},     // below
        {{0, 0, -150}, 1, true},      // well beyond the far plane
        {{0, 0, -100.5f}, 1, false},  // across the far plane
        {{-11.0f, 0, -10}, 1, false}, // across the left edge, its near corners inside
    };
    for (const Case& c : cases) {
        KORAABB box;
        box.set_min(c.centre - glm::vec3(c.half));
        box.set_max(c.centre + glm::vec3(c.half));
        EXPECT_EQ(box.is_outside_clip_volume(clip_from_world), c.outside) << c.centre.x << " " << c.centre.y << " "
                                                                          << c.centre.z;
    }
}

} // namespace
