/*
 * Feeds key, button and cursor events into an InputHandler and checks what a frame reads back.
 * Each down event of value 1 sets both a held state, which lasts until release, and a latch, which
 * the pressed queries clear as they read it. Cursor events leave a scaled delta that is likewise
 * consumed by reading, and movement is worked out from the held states alone.
 */
#include <gtest/gtest.h>

#include "InputHandler.h"

namespace {

const int KEY_ESCAPE = 256;
const int KEY_W = 87, KEY_S = 83, KEY_A = 65, KEY_D = 68;

TEST(InputHandler, PressAndReleaseBetweenFramesLatchesOnce)
{
    InputHandler input;
    input.set_key(KEY_ESCAPE, 1);
    input.set_key(KEY_ESCAPE, 0);
    // The release clears only the held state. The latch outlives it, so a tap shorter than a frame
    // is still seen, by the first query only.
    EXPECT_EQ(input.key_held(KEY_ESCAPE), 0);
    EXPECT_EQ(input.key_pressed(KEY_ESCAPE), 1);
    EXPECT_EQ(input.key_pressed(KEY_ESCAPE), 0);
}

TEST(InputHandler, HeldKeyRepeatsSetTheLatchAgain)
{
    InputHandler input;
    input.set_key(KEY_W, 1);
    EXPECT_EQ(input.key_pressed(KEY_W), 1);
    EXPECT_EQ(input.key_pressed(KEY_W), 0);
    // No release comes in between: a second down event is enough to set the latch that the query
    // above cleared.
    input.set_key(KEY_W, 1);   // auto-repeat arrives as another down event
    EXPECT_EQ(input.key_held(KEY_W), 1);
    EXPECT_EQ(input.key_pressed(KEY_W), 1);
}

TEST(InputHandler, OnlyExactlyOneLatchesButAnyNonZeroHolds)
{
    InputHandler input;
    // A value of 2 counts as down for the held state, which is reported as 1 and not as the raw
    // value, but it leaves the latch unset.
    input.set_key(KEY_A, 2);
    EXPECT_EQ(input.key_held(KEY_A), 1);
    EXPECT_EQ(input.key_pressed(KEY_A), 0);
    input.set_mouse_button(3, 2);
    EXPECT_EQ(input.mouse_button_held(3), 1);
    EXPECT_EQ(input.mouse_button_pressed(3), 0);
}

TEST(InputHandler, CodesOutsideTheTablesAreIgnored)
{
    InputHandler input;
    // Valid keys run from 0 to 1023 and valid buttons from 0 to 6, so each list takes one value
    // below the range, the first above it and one further out. Both the setters and the queries
    // must tolerate them.
    for (int key : {-1, 1024, 5000}) {
        input.set_key(key, 1);
        EXPECT_EQ(input.key_held(key), 0) << key;
        EXPECT_EQ(input.key_pressed(key), 0) << key;
    }
    for (int button : {-1, 7, 8}) {
        input.set_mouse_button(button, 1);
        EXPECT_EQ(input.mouse_button_held(button), 0) << button;
        EXPECT_EQ(input.mouse_button_pressed(button), 0) << button;
    }
    // The last valid key, which catches a bound that is one too strict.
    input.set_key(1023, 1);
    EXPECT_EQ(input.key_held(1023), 1);
}

TEST(InputHandler, MouseButtonsLatchAndRelease)
{
    InputHandler input;
    input.set_mouse_button(0, 1);
    input.set_mouse_button(0, 0);
    EXPECT_EQ(input.mouse_button_held(0), 0);
    EXPECT_EQ(input.mouse_button_pressed(0), 1);
    EXPECT_EQ(input.mouse_button_pressed(0), 0);
}

TEST(InputHandler, ModifiersFollowTheLastEvent)
{
    InputHandler input;
    EXPECT_EQ(input.get_modifiers(), 0);
    input.set_modifiers(0x1 | 0x4);
    EXPECT_EQ(input.get_modifiers(), 5);
}

TEST(InputHandler, MouseDeltaIsScaledInvertedAndConsumed)
{
    InputHandler input;
    input.set_cursor_pos(100.0, 100.0);
    EXPECT_EQ(input.get_mouse_delta(), glm::vec3(0.0f));   // first event sets the origin
    // The cursor moves by +10 and -10. At 0.05 per unit that gives 0.5 in x, and the sign of y is
    // flipped, so moving to a smaller y gives a positive 0.5.
    input.set_cursor_pos(110.0, 90.0);
    glm::vec3 d = input.get_mouse_delta();
    EXPECT_FLOAT_EQ(d.x, 0.5f);
    EXPECT_FLOAT_EQ(d.y, 0.5f);
    EXPECT_EQ(d.z, 0.0f);
    EXPECT_EQ(input.get_mouse_delta(), glm::vec3(0.0f));

    // Each event replaces the delta rather than adding to it.
    input.set_cursor_pos(130.0, 90.0);
    // Only the last 2 units count, giving 0.1. Summed since the previous read it would be 22
    // units, or 1.1.
    input.set_cursor_pos(132.0, 90.0);
    EXPECT_FLOAT_EQ(input.get_mouse_delta().x, 0.1f);
}

struct MoveCase {
    std::vector<int> keys;
    std::vector<int> buttons;
    glm::vec3 direction;   // in units of the step length
};

class KeyMovement : public testing::TestWithParam<MoveCase> {};

TEST_P(KeyMovement, FollowsTheHeldKeys)
{
    InputHandler input;
    input.set_movement_speed(0.5f);
    for (int key : GetParam().keys)
        input.set_key(key, 1);
    for (int button : GetParam().buttons)
        input.set_mouse_button(button, 1);
    const glm::vec3 front(0.0f, 0.0f, -1.0f), up(0.0f, 1.0f, 0.0f);
    glm::vec3 m = input.get_key_movement(front, up, 16.6667f);
    // Movement scales with the frame time in milliseconds: 16.6667 / 60 is 0.27778, and the speed
    // of 0.5 halves it.
    const float step = 16.6667f * 0.016666668f * 0.5f;   // 0.13889
    glm::vec3 expected = GetParam().direction * step;
    EXPECT_NEAR(m.x, expected.x, 1e-5f);
    EXPECT_NEAR(m.y, expected.y, 1e-5f);
    EXPECT_NEAR(m.z, expected.z, 1e-5f);
}

// Opposite inputs don't cancel: one of the two wins. Different axes add up without being
// normalised, so the last row moves a full step along all three and covers more ground than a
// single key would.
INSTANTIATE_TEST_SUITE_P(
    Table, KeyMovement,
    testing::Values(MoveCase{{}, {}, {0, 0, 0}},
                    MoveCase{{KEY_D}, {}, {1, 0, 0}},
                    MoveCase{{KEY_A}, {}, {-1, 0, 0}},
                    MoveCase{{KEY_W}, {}, {0, 0, -1}},
                    MoveCase{{KEY_S}, {}, {0, 0, 1}},
                    MoveCase{{KEY_W, KEY_S}, {}, {0, 0, -1}},   // forward wins
                    MoveCase{{KEY_A, KEY_D}, {}, {-1, 0, 0}},   // left wins
                    MoveCase{{}, {0}, {0, 1, 0}},
                    MoveCase{{}, {1}, {0, -1, 0}},
                    MoveCase{{}, {0, 1}, {0, -1, 0}},           // down wins
                    MoveCase{{KEY_W, KEY_D}, {0}, {1, 1, -1}}));

} // namespace
