// Keyboard and mouse state as the window's callbacks report it, for the script to query.
//
// The callbacks run inside KORVideo::poll_events and call set_key / set_mouse_button /
// set_cursor_pos. The script asks key_held (level) or key_pressed (a latch: true once per
// press or auto-repeat, cleared by asking), and may turn W/A/S/D and the mouse buttons into a
// fly-camera step with get_key_movement. Key codes and button numbers are GLFW's; codes
// outside the tables (GLFW's -1 for an unnamed key, an eighth button) are ignored.
#pragma once

#include <cstdint>

#include <glm/glm.hpp>

class InputHandler {
public:
    static const int NUM_KEYS = 1024;
    static const int NUM_MOUSE_BUTTONS = 7;

    unsigned char key_held(int key) const;
    unsigned char key_pressed(int key);
    unsigned char mouse_button_held(int button) const;
    unsigned char mouse_button_pressed(int button);
    void set_movement_speed(float speed) { _movement_speed = speed; }
    float get_movement_speed() const { return _movement_speed; }
    glm::vec3 get_mouse_delta();
    glm::vec3 get_key_movement(const glm::vec3& front, const glm::vec3& up, float frame_time) const;
    int get_modifiers() const { return _modifiers; }

    void set_key(int key, unsigned char down);
    void set_modifiers(int modifiers) { _modifiers = modifiers; }
    void set_mouse_button(int button, unsigned char down);
    void set_cursor_pos(double x, double y);

private:
    static bool valid_key(int key) { return key >= 0 && key < NUM_KEYS; }
    static bool valid_button(int button) { return button >= 0 && button < NUM_MOUSE_BUTTONS; }

    bool _keys_held[NUM_KEYS] = {};
    int32_t _keys_pressed[NUM_KEYS] = {};
    int32_t _modifiers = 0;
    float _movement_speed = 0.1f;
    bool _first_mouse = true;
    bool _mouse_buttons_held[NUM_MOUSE_BUTTONS] = {};
    bool _mouse_buttons_pressed[NUM_MOUSE_BUTTONS] = {};
    float _last_cursor_x = 0.0f;
    float _last_cursor_y = 0.0f;
    float _mouse_delta_x = 0.0f;
    float _mouse_delta_y = 0.0f;
    float _mouse_delta_z = 0.0f;
    float _mouse_sensitivity = 0.05f;
};
