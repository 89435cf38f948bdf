/*
 * Checks the camera's arithmetic without drawing: angles in degrees turned into a front vector,
 * limits on the settings, and the view and projection matrices built from them. Each test makes
 * its own camera, so no state passes between them. set_axis_rotation updates angles and front
 * together, whereas rotate and set_yaw change just one of the two, and some expected values depend
 * on that. The matrix tests work out their entries by hand instead of calling GLM's matrix
 * builders, and the death tests match the text printed as the program ends.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "KOROcularView.h"

namespace {

void expect_near(const glm::vec3& got, const glm::vec3& want, float tolerance = 1e-4f)
{
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

TEST(OcularView, FrontFollowsYawAndPitch)
{
    struct Case {
        glm::vec3 angles;
        glm::vec3 front;
    };
    // x is cos(yaw) * cos(pitch), y is sin(pitch) and z is sin(yaw) * cos(pitch). Yaw -90 with
    // pitch 36.5 gives 0, 0.5948 and -1 * 0.8039.
    const Case cases[] = {
        {{-90, 36.5f, 0}, {0, 0.5948f, -0.8039f}},
        {{90, 0, 0}, {0, 0, 1}},
        {{0, 0, 0}, {1, 0, 0}},
        {{-90, 0, 45}, {0, 0, -1}},   // roll takes no part
        {{180, 89, 0}, {-0.017452f, 0.999848f, 0}},
    };
    for (const Case& c : cases) {
        KOROcularView eye;
        expect_near(eye.set_axis_rotation(c.angles), c.front);
        expect_near(eye.get_front(), c.front);
        EXPECT_NEAR(glm::length(eye.get_front()), 1.0f, 1e-6f);
    }
}

TEST(OcularView, PitchIsClampedWhereverItChanges)
{
    KOROcularView eye;
    eye.set_pitch(120);
    EXPECT_EQ(eye.get_pitch(), 89.0f);
    eye.set_pitch(-89);
    EXPECT_EQ(eye.get_pitch(), -89.0f);
    eye.set_pitch(0);
    eye.inc_axis_rotation({0, -200, 0});
    EXPECT_EQ(eye.get_pitch(), -89.0f);
    eye.set_axis_rotation({0, 95, 0});
    EXPECT_EQ(eye.get_pitch(), 89.0f);
    // Yaw is neither clamped nor wrapped: 720 stays 720, and the increment below makes it 730 with
    // the pitch still at its limit.
    eye.set_yaw(720);
    EXPECT_EQ(eye.get_yaw(), 720.0f);
    eye.inc_axis_rotation({10, 0, 5});
    EXPECT_EQ(eye.get_axis_rotation(), glm::vec3(730, 89, 5));
}

TEST(OcularView, SettersKeepTheirUnits)
{
    KOROcularView eye;
    EXPECT_NEAR(eye.get_fov(), 90.0f, 1e-4f);
    eye.set_fov(100);
    EXPECT_NEAR(eye.get_fov(), 100.0f, 1e-4f);
    eye.set_near_plane(5000);   // no check against the far plane
    EXPECT_EQ(eye.get_near_plane(), 5000.0f);
    eye.set_planes(0.1f, 250);
    EXPECT_EQ(eye.get_far_plane(), 250.0f);

    eye.set_pos({1, 2, 3});
    // With false, recenter clears x and y and keeps z; with true it clears z as well.
    eye.recenter(false);
    EXPECT_EQ(eye.get_pos(), glm::vec3(0, 0, 3));
    eye.set_pos({1, 2, 3});
    eye.recenter(true);
    EXPECT_EQ(eye.get_pos(), glm::vec3(0, 0, 0));
    eye.translate({0, 0, -2});
    EXPECT_EQ(eye.get_pos(), glm::vec3(0, 0, -2));
}

TEST(OcularView, RotateTurnsFrontAboutAnAxis)
{
    KOROcularView eye;
    eye.set_front({1, 0, 0});
    // A right-handed quarter turn about +z takes +x to +y.
    eye.rotate(static_cast<float>(M_PI / 2), {0, 0, 2});   // the axis is normalised
    expect_near(eye.get_front(), {0, 1, 0});
    EXPECT_EQ(eye.get_yaw(), 0.0f);   // angles are not updated
}

// Outside a script the same preconditions end the program, naming the argument and the file.
TEST(OcularViewDeath, PreconditionsNameTheArgument)
{
    struct Case {
        void (*misuse)();
        const char* message;
    };
    // The messages are regular expressions, hence the escaped brackets. Both ends of the degree
    // range are refused, and so is a far plane equal to the near one.
    const Case cases[] = {
        {[] { KOROcularView().set_fov(180); }, "#1 to set_fov \\(degrees between 0 and 180 expected, got 180\\)"},
        {[] { KOROcularView().set_fov(0); }, "#1 to set_fov \\(degrees between 0 and 180 expected, got 0\\)"},
        {[] { KOROcularView().set_planes(0.1f, 0.1f); }, "#2 to set_planes \\(a distance beyond the near plane"},
        {[] { KOROcularView().set_planes(0.0f, 1.0f); }, "#1 to set_planes \\(a distance above 0"},
        {[] { KOROcularView().set_far_plane(0.001f); }, "#1 to set_far_plane"},
        {[] { KOROcularView().set_near_plane(-1); }, "#1 to set_near_plane \\(a distance above 0 expected, got -1\\)"},
        {[] { KOROcularView().set_viewport_aspect_ratio(0); }, "#1 to set_viewport_aspect_ratio"},
        // An infinity satisfies "beyond" and "above", and still fails the check.
        {[] { KOROcularView().set_planes(0.1f, INFINITY); },
         "#2 to set_planes \\(a distance beyond the near plane \\(0.1\\) expected, got inf\\)"},
        {[] { KOROcularView().set_viewport_aspect_ratio(INFINITY); }, "#1 to set_viewport_aspect_ratio .*got inf"},
        {[] { KOROcularView().set_fov(NAN); }, "#1 to set_fov .*got nan"},
    };
    // EXPECT_DEATH runs the call in a child process and matches the pattern against its stderr, so
    // the end of one program does not stop the remaining cases.
    for (const Case& c : cases)
        EXPECT_DEATH(c.misuse(), std::string("Bad argument ") + c.message + ".*file engine/scene/KOROcularView.cpp, line");
}

TEST(OcularView, ViewMatrixIsTheRightHandedLookAt)
{
    KOROcularView eye;
    eye.set_pos({0.092563f, -1.387435f, -3.927794f});
    eye.set_axis_rotation({-90, 36.5f, 0});
    glm::mat4 view = eye.get_looking_at_matrix();

    // Written out: rows s, u, -f; translation (-s.eye, -u.eye, f.eye).
    const glm::vec3 e = eye.get_pos(), up = eye.get_up();
    glm::vec3 f = glm::normalize(eye.get_front());
    glm::vec3 s(f.y * up.z - f.z * up.y, f.z * up.x - f.x * up.z, f.x * up.y - f.y * up.x);
    // A pitched f is not perpendicular to up, so their cross product is shorter than 1 and has to
    // be scaled. u needs no scaling, being the product of two perpendicular unit vectors.
    s /= std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z);
    glm::vec3 u(s.y * f.z - s.z * f.y, s.z * f.x - s.x * f.z, s.x * f.y - s.y * f.x);
    const float expected[4][4] = {// [column][row]
                                  {s.x, u.x, -f.x, 0},
                                  {s.y, u.y, -f.y, 0},
                                  {s.z, u.z, -f.z, 0},
                                  {-(s.x * e.x + s.y * e.y + s.z * e.z), -(u.x * e.x + u.y * e.y + u.z * e.z),
                                   f.x * e.x + f.y * e.y + f.z * e.z, 1}};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_NEAR(view[c][r], expected[c][r], 1e-5f) << c << "," << r;

    // Without the translation the fourth column is the identity's, while the rotation stays that
    // of the full matrix.
    glm::mat4 rotation_only = eye.get_looking_at_matrix_without_translation();
    EXPECT_EQ(rotation_only[3], glm::vec4(0, 0, 0, 1));
    EXPECT_EQ(rotation_only[0], view[0]);
}

TEST(OcularView, ProjectionIsTheOpenGLPerspective)
{
    KOROcularView eye;
    eye.set_fov(100);
    eye.set_planes(0.5f, 200);
    eye.set_viewport_aspect_ratio(16.0f / 9.0f);
    glm::mat4 p = eye.get_projection_matrix();
    // The field of view is the vertical one: t is tan(50 degrees), about 1.1918, so [1][1] is
    // 0.8391 and the aspect ratio reduces [0][0] to 0.4720.
    const double t = std::tan(100 * 0.017453292 / 2), near = 0.5, far = 200, aspect = 16.0 / 9.0;
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            double want = 0;
            if (c == 0 && r == 0) want = 1 / (aspect * t);
            if (c == 1 && r == 1) want = 1 / t;
            if (c == 2 && r == 2) want = -(far + near) / (far - near);
            if (c == 2 && r == 3) want = -1;
            if (c == 3 && r == 2) want = -2 * far * near / (far - near);
            EXPECT_NEAR(p[c][r], want, 1e-5) << c << "," << r;
        }
    }
}

TEST(OcularView, PrintsItsStateAsVectors)
{
    KOROcularView eye;
    eye.set_pos({1, 2.5f, -3});
    eye.set_axis_rotation({-90, 36.5f, 0});
    // set_yaw changes the angle and leaves the front vector alone, so the printed front still
    // belongs to yaw -90 while the last row shows the new yaw.
    eye.set_yaw(-8.60001f);
    testing::internal::CaptureStdout();
    eye.print_position_vectors();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "{\n"
              "\tvec3(1.000000, 2.500000, -3.000000),\n"
              "\tvec3(-0.000000, 0.594823, -0.803857),\n"
              "\tvec3(0.000000, 1.000000, 0.000000),\n"
              "\tvec3(-8.60001, 36.5, 0)\n"
              "}\n");
}

} // namespace
