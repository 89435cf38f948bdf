/*
 * Turns yaw and pitch into a unit front vector, and eye, front and up into the view matrix; the
 * projection comes from field of view, aspect ratio and planes. inc_axis_rotation() and
 * set_axis_rotation() finish in calc_front(), while rotate() and set_vectors() write front
 * directly and leave the angles alone, so a later calc_front() replaces what they set. The field
 * of view is held in radians and converted in set_fov() and get_fov().
 */
#include "KOROcularView.h"

#include <cmath>
#include <cstdio>
#include <iostream>

#include <glm/gtc/matrix_transform.hpp>

#include "KORAssert.h"
#include "KORGLTransform.h"

// At 90 degrees front would be parallel to the default up vector, and lookAt could not build a
// side axis from the two. 120 becomes 89 and -100 becomes -89.
float KOROcularView::clamp_pitch(float pitch)
{
    if (pitch > 89.0f)
        return 89.0f;
    if (pitch < -89.0f)
        return -89.0f;
    return pitch;
}

void KOROcularView::set_fov(float fov)
{
    KOR_EXPECT_ARGUMENT(fov > 0.0f && fov < 180.0f, 1, "degrees between 0 and 180", fov);
    _fov = fov * KORGLTransform::DEG_TO_RAD;
}

float KOROcularView::get_fov() const
{
    return _fov * KORGLTransform::RAD_TO_DEG;
}

void KOROcularView::set_far_plane(float far_plane)
{
    KOR_EXPECT_ARGUMENT(far_plane > _near_plane, 1,
                        "a distance beyond the near plane (" + kor_describe_value(_near_plane) + ")", far_plane);
    _far_plane = far_plane;
}

void KOROcularView::set_near_plane(float near_plane)
{
    KOR_EXPECT_ARGUMENT(near_plane > 0.0f, 1, "a distance above 0", near_plane);
    _near_plane = near_plane;
}

// Checks far against the new near plane, not the stored one: with planes at 100 and 200,
// set_far_plane(50) fails its check, while set_planes(1, 50) passes.
void KOROcularView::set_planes(float near_plane, float far_plane)
{
    KOR_EXPECT_ARGUMENT(near_plane > 0.0f, 1, "a distance above 0", near_plane);
    KOR_EXPECT_ARGUMENT(far_plane > near_plane, 2,
                        "a distance beyond the near plane (" + kor_describe_value(near_plane) + ")", far_plane);
    _near_plane = near_plane;
    _far_plane = far_plane;
}

void KOROcularView::set_viewport_aspect_ratio(float viewport_aspect_ratio)
{
    KOR_EXPECT_ARGUMENT(viewport_aspect_ratio > 0.0f, 1, "a width-to-height ratio above 0", viewport_aspect_ratio);
    _viewport_aspect_ratio = viewport_aspect_ratio;
}

void KOROcularView::rotate(float radians, const glm::vec3& axis)
{
    _front = glm::mat3(glm::rotate(glm::mat4(1.0f), radians, axis)) * _front;
}

glm::vec3 KOROcularView::inc_axis_rotation(const glm::vec3& delta)
{
    _yaw += delta.x;
    _pitch = clamp_pitch(_pitch + delta.y);
    _roll += delta.z;
    return calc_front();
}

glm::vec3 KOROcularView::set_axis_rotation(const glm::vec3& angles)
{
    _yaw = angles.x;
    _pitch = clamp_pitch(angles.y);
    _roll = angles.z;
    return calc_front();
}

// Yaw 0 looks along +x and yaw -90 along -z; roll has no part in it. Yaw 0 with pitch 30 gives
// (0.866, 0.5, 0).
glm::vec3 KOROcularView::calc_front()
{
    const double yaw = static_cast<double>(_yaw * KORGLTransform::DEG_TO_RAD);
    const double pitch = static_cast<double>(_pitch * KORGLTransform::DEG_TO_RAD);
    const float x = static_cast<float>(std::cos(yaw) * std::cos(pitch));
    const float y = static_cast<float>(std::sin(pitch));
    const float z = static_cast<float>(std::sin(yaw) * std::cos(pitch));
    // The three terms already have length 1 by trigonometry; this only removes rounding error.
    const float inverse_length = 1.0f / std::sqrt(x * x + y * y + z * z);
    _front = glm::vec3(x * inverse_length, y * inverse_length, z * inverse_length);
    return _front;
}

void KOROcularView::print_position_vectors() const
{
    auto vec = [](const glm::vec3& v) { std::printf("\tvec3(%f, %f, %f),\n", v.x, v.y, v.z); };
    std::printf("{\n");
    vec(_pos);
    vec(_front);
    vec(_up);
    std::cout << "\tvec3(" << _yaw << ", " << _pitch << ", " << _roll << ")\n}\n";
    std::cout.flush();
}

void KOROcularView::set_vectors(const glm::vec3& pos, const glm::vec3& front, const glm::vec3& up)
{
    _pos = pos;
    _front = front;
    _up = up;
}

void KOROcularView::recenter(bool all_axes)
{
    _pos.x = 0.0f;
    _pos.y = 0.0f;
    if (all_axes)
        _pos.z = 0.0f;
}

// Front starts as the zero vector, which gives lookAt no direction, so set a front or the angles
// first.
glm::mat4 KOROcularView::get_looking_at_matrix() const
{
    return glm::lookAt(_pos, _pos + _front, _up);
}

glm::mat4 KOROcularView::get_looking_at_matrix_without_translation() const
{
    glm::mat4 m = get_looking_at_matrix();
    // glm indexes matrices by column, and column 3 is the translation: for an eye at (0, 1, 5)
    // looking along -z it was (0, -1, -5, 1).
    m[3] = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
    return m;
}

glm::mat4 KOROcularView::get_projection_matrix() const
{
    return glm::perspective(_fov, _viewport_aspect_ratio, _near_plane, _far_plane);
}
