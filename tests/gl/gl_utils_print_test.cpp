/*
 * Captures stdout around the matrix and vector-list printers and compares the text, down to
 * padding and trailing separators. Any change of format has to be made here too.
 */
#include <iostream>

#include <gtest/gtest.h>

#include "KORGLUtils.h"

namespace {

TEST(GLUtilsPrint, Mat4PrintsDashesThenRowsTopToBottom)
{
    // The two off-diagonal values would land elsewhere if rows and columns were swapped.
    glm::mat4 m(1.0f);
    m[3][0] = 2.5f;     // column 3, row 0: translation x
    m[1][2] = -7.0f;    // column 1, row 2
    testing::internal::CaptureStdout();
    KORGLUtils::print_mat4(m);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "------------------\n"
              "  1   0   0 2.5 \n"
              "  0   1   0   0 \n"
              "  0  -7   1   0 \n"
              "  0   0   0   1 \n");
}

TEST(GLUtilsPrint, Mat4LeavesTheStreamAsItFoundIt)
{
    testing::internal::CaptureStdout();
    KORGLUtils::print_mat4(glm::mat4(1.0f));
    // The default precision of 6 prints 3.14159; a precision or fixed format left behind by the
    // printer would alter it.
    std::cout << 3.14159265 << "|" << 7 << "\n";
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("3.14159|7\n"), std::string::npos) << out;
}

TEST(GLUtilsPrint, VectorListsUseTheHeaderAndGlmTextForm)
{
    testing::internal::CaptureStdout();
    KORGLUtils::print_vectors_of_glm("pos", std::vector<glm::vec3>{{1, 2, 3}, {-0.5f, 0, 4}});
    KORGLUtils::print_vectors_of_glm("uv", std::vector<glm::vec2>{{0.25f, 1}});
    KORGLUtils::print_vectors_of_glm("col", std::vector<glm::vec4>{});
    // The largest 32-bit unsigned value would come out as -1 if printed as signed.
    KORGLUtils::print_vectors("idx", {0, 1, 4294967295u});
    // An empty index list still ends its line, giving a blank one, while an empty glm list prints
    // its header alone.
    KORGLUtils::print_vectors("none", {});
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "pos(2) =\n"
              "vec3(1.000000, 2.000000, 3.000000)\n"
              "vec3(-0.500000, 0.000000, 4.000000)\n"
              "uv(1) =\n"
              "vec2(0.250000, 1.000000)\n"
              "col(0) =\n"
              "idx(3) =\n"
              "0, 1, 4294967295, \n"
              "none(0) =\n"
              "\n");
}

} // namespace
