/*
 * Turns key, button and cursor events into state that can be polled. Each press sets both a held
 * level and a latch; the level follows the latest event, while the latch stays set after release
 * until it is asked for, so a short tap between two polls is not lost. Camera movement reads only
 * the levels and so consumes no presses.
 */
#include "InputHandler.h"

namespace {
const int KEY_W = 87;
const int KEY_S = 83;
const int KEY_A = 65;
const int KEY_D = 68;
const int MOUSE_LEFT = 0;
const int MOUSE_RIGHT = 1;
// Movement is specified per 1/60 s frame; frame_time arrives in milliseconds.
const float FRAMES_PER_MILLISECOND = 0.016666668f;
} // namespace

unsigned char InputHandler::key_held(int key) const
{
    return valid_key(key) && _keys_held[key] ? 1 : 0;
}

unsigned char InputHandler::key_pressed(int key)
{
    if (!valid_key(key) || _keys_pressed[key] != 1)
        return 0;
    _keys_pressed[key] = 0;
    return 1;
}

unsigned char InputHandler::mouse_button_held(int button) const
{
    return valid_button(button) && _mouse_buttons_held[button] ? 1 : 0;
}

unsigned char InputHandler::mouse_button_pressed(int button)
{
    if (!valid_button(button) || !_mouse_buttons_pressed[button])
        return 0;
    _mouse_buttons_pressed[button] = false;
    return 1;
}

glm::vec3 InputHandler::get_mouse_delta()
{
    glm::vec3 delta(_mouse_delta_x, _mouse_delta_y, _mouse_delta_z);
    _mouse_delta_x = 0.0f;
    _mouse_delta_y = 0.0f;
    return delta;
}

glm::vec3 InputHandler::get_key_movement(const glm::vec3& front, const glm::vec3& up, float frame_time) const
{
    // At the default speed 0.1, a frame of 16.67 ms gives a step of about 0.1.
    float amount = frame_time * FRAMES_PER_MILLISECOND * _movement_speed;
    glm::vec3 m(0.0f);
    if (key_held(KEY_W))
        m = front * amount;
    else if (key_held(KEY_S))
        m = -front * amount;
    // front and up must not be parallel: their cross product would be zero and normalising it
    // gives NaN, which reaches the result once A or D is held.
    glm::vec3 right = glm::normalize(glm::cross(front, up));
    if (key_held(KEY_A))
        m -= right * amount;
    else if (key_held(KEY_D))
        m += right * amount;
    if (mouse_button_held(MOUSE_RIGHT))
        m -= up * amount;
    else if (mouse_button_held(MOUSE_LEFT))
        m += up * amount;
    return m;
}

void InputHandler::set_key(int key, unsigned char down)
{
    if (!valid_key(key))
        return;
    _keys_held[key] = down != 0;
    // Other nonzero values hold the key without setting the latch.
    if (down == 1)
        _keys_pressed[key] = 1;
}

void InputHandler::set_mouse_button(int button, unsigned char down)
{
    if (!valid_button(button))
        return;
    _mouse_buttons_held[button] = down != 0;
    if (down == 1)
        _mouse_buttons_pressed[button] = true;
}

void InputHandler::set_cursor_pos(double x, double y)
{
    // Starting from the first position makes the first delta zero instead of a jump from (0, 0).
    if (_first_mouse) {
        _last_cursor_x = static_cast<float>(x);
        _last_cursor_y = static_cast<float>(y);
        _first_mouse = false;
    }
    _mouse_delta_x = static_cast<float>((x - _last_cursor_x) * _mouse_sensitivity);
    // Subtracted the other way round from x, so a falling y counts as positive: from 100 to 80
    // gives 20 * 0.05 = 1.
    _mouse_delta_y = static_cast<float>((_last_cursor_y - y) * _mouse_sensitivity);
    _last_cursor_x = static_cast<float>(x);
    _last_cursor_y = static_cast<float>(y);
}
