// An object's placement: translation, per-axis scaling and Euler angles (radians), and the
// model matrix they make.
//
//   KORGLTransform t;
//   t.set_translation({5, 0, -8});
//   t.set_rotation_deg({-90, 0, -180});
//   glm::mat4 m = t.get_model();   // T * S * Rx * Ry * Rz
//
// Scaling is applied after rotation, so a non-uniform scale stretches along world axes.
#pragma once

#include <glm/glm.hpp>

class KORGLTransform {
public:
    // Single-precision 180/pi and pi/180, the factors the show's values were tuned with.
    static constexpr float RAD_TO_DEG = 57.29578f;
    static constexpr float DEG_TO_RAD = 0.017453292f;

    explicit KORGLTransform(const glm::vec3& translation = glm::vec3(0.0f),
                            const glm::vec3& scaling = glm::vec3(1.0f), const glm::vec3& rotation = glm::vec3(0.0f))
        : _translation(translation), _scaling(scaling), _rotation(rotation)
    {
    }

    glm::vec3& get_translation() { return _translation; }
    const glm::vec3& get_translation_value() const { return _translation; }
    void set_translation(const glm::vec3& v) { _translation = v; }
    glm::vec3& get_scaling() { return _scaling; }
    void set_scaling(const glm::vec3& v) { _scaling = v; }
    glm::vec3& get_rotation() { return _rotation; }
    glm::vec3 get_rotation_deg() const { return _rotation * RAD_TO_DEG; }
    void set_rotation(const glm::vec3& radians) { _rotation = radians; }
    void set_rotation_deg(const glm::vec3& degrees) { _rotation = degrees * DEG_TO_RAD; }
    glm::mat4 get_model() const;

private:
    glm::vec3 _translation;
    glm::vec3 _scaling;
    glm::vec3 _rotation;
};
