// The camera: eye position, viewing direction (front) made from yaw and pitch, up vector, and
// perspective parameters; it gives the renderer its view and projection matrices.
//
//   auto eye = std::make_shared<KOROcularView>();
//   eye->set_pos({0, 1, 5});
//   eye->set_axis_rotation({-90, 0, 0});   // yaw, pitch, roll in degrees: looking along -z
//   glm::mat4 view = eye->get_looking_at_matrix();
//
// Angles are degrees everywhere except `rotate`, which takes radians. Pitch stays within
// [-89, 89]. Front is derived: after set_yaw or set_pitch, call calc_front.
#pragma once

#include <glm/glm.hpp>

class KOROcularView {
public:
    static constexpr float DEF_NEAR_PLANE = 0.01f;
    static constexpr float DEF_FAR_PLANE = 1000.0f;

    void set_pos(const glm::vec3& v) { _pos = v; }
    glm::vec3& get_pos() { return _pos; }
    void set_up(const glm::vec3& v) { _up = v; }
    glm::vec3& get_up() { return _up; }
    void set_front(const glm::vec3& v) { _front = v; }
    glm::vec3& get_front() { return _front; }
    void set_fov(float fov);
    float get_fov() const;
    void set_far_plane(float far_plane);
    float get_far_plane() const { return _far_plane; }
    void set_near_plane(float near_plane);
    float get_near_plane() const { return _near_plane; }
    void set_planes(float near_plane, float far_plane);
    void set_viewport_aspect_ratio(float viewport_aspect_ratio);
    float get_viewport_aspect_ratio() const { return _viewport_aspect_ratio; }
    void translate(const glm::vec3& delta) { _pos += delta; }
    void rotate(float radians, const glm::vec3& axis);
    glm::vec3 inc_axis_rotation(const glm::vec3& delta);
    glm::vec3 set_axis_rotation(const glm::vec3& angles);
    glm::vec3 get_axis_rotation() const { return glm::vec3(_yaw, _pitch, _roll); }
    float get_yaw() const { return _yaw; }
    void set_yaw(float v) { _yaw = v; }
    float get_pitch() const { return _pitch; }
    void set_pitch(float v) { _pitch = clamp_pitch(v); }
    float get_roll() const { return _roll; }
    void set_roll(float v) { _roll = v; }
    glm::vec3 calc_front();
    void print_position_vectors() const;

    void set_vectors(const glm::vec3& pos, const glm::vec3& front, const glm::vec3& up);
    void recenter(bool all_axes);
    glm::mat4 get_looking_at_matrix() const;
    glm::mat4 get_looking_at_matrix_without_translation() const;
    glm::mat4 get_projection_matrix() const;

    static float clamp_pitch(float pitch);

private:
    glm::vec3 _pos {0.0f};
    glm::vec3 _front {0.0f};
    glm::vec3 _up {0.0f, 1.0f, 0.0f};
    float _yaw = 0.0f;
    float _pitch = 0.0f;
    float _roll = 0.0f;
    float _fov = 1.5707964f;   // 90 degrees
    float _near_plane = DEF_NEAR_PLANE;
    float _far_plane = DEF_FAR_PLANE;
    float _viewport_aspect_ratio = 1.6f;
};
