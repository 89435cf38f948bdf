/*
 * Checks how named uniform values are stored, read back and listed, without opening a window.
 * Values go in by name as constants, pointers or callbacks, and come out through value_of(), which
 * asks the stored entry anew each time. The last test fills the combined map and compares its
 * printed text exactly.
 */
#include <gtest/gtest.h>

#include "KORUniformMap.h"

namespace {

template <typename T>
T value_of(const KORTypeMap<T>& map, const std::string& name)
{
    return map.entries().at(name).get_value();
}

TEST(UniformMap, AddingANameAgainKeepsTheFirstValue)
{
    KORTypeMap<float> floats;
    floats.add("u_glow", 1.0f);
    floats.add("u_glow", 2.0f);
    EXPECT_EQ(value_of(floats, "u_glow"), 1.0f);
    // Clearing forgets the name, so the next add counts as the first again and 2.0 is kept.
    floats.clear();
    floats.add("u_glow", 2.0f);
    EXPECT_EQ(value_of(floats, "u_glow"), 2.0f);
}

TEST(UniformMap, PointersAndCallbacksAreReadAtEachUse)
{
    KORTypeMap<glm::vec3> vectors;
    glm::vec3 target(1, 2, 3);
    int calls = 0;
    vectors.add("u_target", &target);
    vectors.add("u_moving", std::function<glm::vec3()>([&] { return glm::vec3(static_cast<float>(++calls)); }));
    // Written after the add: reading 9 shows that the address was stored, so the variable must
    // outlive its entry.
    target.x = 9;
    EXPECT_EQ(value_of(vectors, "u_target"), glm::vec3(9, 2, 3));
    EXPECT_EQ(value_of(vectors, "u_moving"), glm::vec3(1));
    EXPECT_EQ(value_of(vectors, "u_moving"), glm::vec3(2));
    EXPECT_EQ(calls, 2);
}

TEST(UniformMap, PrintsSevenMapsInTheirFixedOrder)
{
    KORUniformMap map;
    map.add_mat3("u_normal_matrix", glm::mat3(1.0f));
    map.add_mat4("u_model_view_projection_matrix", std::function<glm::mat4()>([] { return glm::mat4(1.0f); }));
    map.add_float("u_glow", 0.5f);
    // Added as mat3, mat4, float, yet printed float first, then four empty maps, mat3 and mat4.
    testing::internal::CaptureStdout();
    map.print_maps();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "map = \nkey = u_glow\n"
              "map = \nmap = \nmap = \nmap = \n"
              "map = \nkey = u_normal_matrix\n"
              "map = \nkey = u_model_view_projection_matrix\n");
    map.clear();
    testing::internal::CaptureStdout();
    map.print_maps();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "map = \nmap = \nmap = \nmap = \nmap = \nmap = \nmap = \n");
}

} // namespace
