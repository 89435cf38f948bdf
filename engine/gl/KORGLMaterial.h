// How a render object is drawn: shader, texture, colour (its alpha is the opacity) and the
// wireframe, lit and textured switches. `needs_update` marks the object's vertex colours as
// stale: the next draw copies the colour into them. One material may serve several objects.
#pragma once

#include <memory>

#include <glm/glm.hpp>

class KORGLShader;
class KORGLTexture;

class KORGLMaterial {
public:
    KORGLMaterial() = default;
    // A copy shares the shader and the texture and starts with fresh vertex colours.
    KORGLMaterial(const KORGLMaterial& other);
    KORGLMaterial& operator=(const KORGLMaterial&) = delete;

    void set_color(const glm::vec4& color);
    glm::vec4 get_color() const { return _color; }
    void set_opacity(float opacity) { _color.w = opacity; }
    float get_opacity() const { return _color.w; }
    void set_wireframe(bool v) { _wireframe = v; }
    bool get_wireframe() const { return _wireframe; }
    void set_lit(bool v) { _lit = v; }
    bool is_lit() const { return _lit; }
    bool get_textured() const { return _textured; }
    void set_textured(bool v) { _textured = v; }
    void set_shader(const std::shared_ptr<KORGLShader>& shader) { _shader = shader; }
    std::shared_ptr<KORGLShader> get_shader() const { return _shader; }
    std::shared_ptr<KORGLTexture> get_texture() const { return _texture; }
    void set_texture(const std::shared_ptr<KORGLTexture>& texture);
    void set_needs_update(bool v) { _needs_update = v; }
    bool needs_update() const { return _needs_update; }
    std::shared_ptr<KORGLMaterial> clone() const;
    void set_uniforms() const;

private:
    glm::vec4 _color {1.0f, 1.0f, 1.0f, 1.0f};
    bool _wireframe = false;
    bool _lit = true;
    bool _textured = false;
    bool _needs_update = false;
    std::shared_ptr<KORGLTexture> _texture;
    std::shared_ptr<KORGLShader> _shader;
};
