// A light source. Lit render objects write the scene's lights into the shader's "u_ambient"
// and "u_light" structs before drawing; a point light writes nothing.
#pragma once

#include <glm/glm.hpp>

class KORLight {
public:
    enum lightType : int { TYPE_AMBIENT = 0, TYPE_DIRECTIONAL = 1, TYPE_POINT = 2 };

    void set_type(lightType type) { _type = type; }
    lightType get_type() const { return _type; }
    void set_color(const glm::vec4& color) { _color = color; }
    glm::vec4 get_color() const { return _color; }
    void set_intensity(float intensity) { _intensity = intensity; }
    float get_intensity() const { return _intensity; }
    void set_dir(const glm::vec3& dir) { _dir = dir; }
    glm::vec3 get_dir() const { return _dir; }
    void set_pos(const glm::vec3& pos) { _pos = pos; }
    glm::vec3 get_pos() const { return _pos; }

private:
    lightType _type = TYPE_AMBIENT;
    glm::vec4 _color {1.0f, 1.0f, 1.0f, 1.0f};
    glm::vec3 _dir {0.0f, 0.0f, 1.0f};
    glm::vec3 _pos {0.0f, 0.0f, 0.0f};
    float _intensity = 1.0f;
};
