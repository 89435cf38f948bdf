/*
 * Copies materials that share one shader and texture, and raises the update flag only when a newly
 * set colour differs from the stored one.
 */
#include "KORGLMaterial.h"

#include "KORAssert.h"

KORGLMaterial::KORGLMaterial(const KORGLMaterial& other)
    : _color(other._color), _wireframe(other._wireframe), _lit(other._lit), _textured(other._textured),
      _needs_update(false), _texture(other._texture), _shader(other._shader)
{
}

void KORGLMaterial::set_color(const glm::vec4& color)
{
    // NaN never compares equal, so a NaN colour always counts as a change.
    if (color.x == _color.x && color.y == _color.y && color.z == _color.z && color.w == _color.w)
        return;
    _color = color;
    _needs_update = true;
}

// The switch goes on together with the texture; a later set_textured(false) turns it off while the
// texture stays held.
void KORGLMaterial::set_texture(const std::shared_ptr<KORGLTexture>& texture)
{
    _texture = texture;
    _textured = true;
}

std::shared_ptr<KORGLMaterial> KORGLMaterial::clone() const
{
    return std::make_shared<KORGLMaterial>(*this);
}

void KORGLMaterial::set_uniforms() const
{
    KOR_ASSERT(_shader != nullptr);
}
