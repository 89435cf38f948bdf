/*
 * Rasterises a font into an atlas, shares the atlas pixels as a GL texture and draws a line of
 * text from them as one textured quad per glyph. A new text is baked into quads on the CPU, which
 * then fill a new GL mesh or replace the buffers of the one already there. Drawing goes either
 * through the scene's matrices or, for text fixed to the window, through a matrix built from the
 * viewport. Both routes end in the same step, which turns a window of characters into a range of
 * indexes. The atlas must be initialised before a renderer lays out text from it, and the renderer
 * needs its material and atlas before its own init.
 */
#include "KORTextRenderer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <glm/gtc/matrix_transform.hpp>

#include "KORAssert.h"
#include "KORGLMaterial.h"
#include "KORGLMesh.h"
#include "KORGLShader.h"
#include "KORGLTexture.h"
#include "KORGeometry.h"
#include "KORGeometryData.h"
#include "KORLoadedFiles.h"
#include "KOROcularView.h"
#include "KORRenderContext.h"
#include "KORTextureAtlas.h"
#include "KORTextureFont.h"
#include "KORReport.h"

// --- KORFontAtlas ---------------------------------------------------------------------------

KORFontAtlas::~KORFontAtlas()
{
    // The font was created on the atlas, so it is deleted while the atlas still exists.
    if (_font)
        texture_font_delete(_font);
    if (_atlas)
        texture_atlas_delete(_atlas);
}

// Builds atlas and font afresh from the current settings, so a new path, font size or charset does
// not reach the glyphs until init runs again. When the font cannot be loaded it returns 0 with a
// null font and a blank atlas.
unsigned char KORFontAtlas::init()
{
    KOR_ASSERT(_font_path.size() > 0);
    KOR_ASSERT(_charset.size() > 0);
    KOR_ASSERT(_size.x > 0 && _size.y > 0);
    KOR_ASSERT(_font_size > 0);
    KORLoadedFiles::note(_font_path);
    if (_font)
        texture_font_delete(_font);
    if (_atlas)
        texture_atlas_delete(_atlas);
    // Cleared before loading, because a failed load returns early and must not leave a pointer to
    // the deleted font. Dropping the texture forces a new upload even if the new atlas reaches the
    // same revision number as the old one.
    _font = nullptr;
    _texture.reset();
    // Depth 3 means three bytes a pixel, so a 2048x2048 atlas takes 12,582,912 bytes.
    _atlas = texture_atlas_new(static_cast<size_t>(_size.x), static_cast<size_t>(_size.y), 3);
    texture_font* font = texture_font_new_from_file(_atlas, _font_path.c_str(), static_cast<float>(_font_size));
    if (!font)
        return 0;
    texture_font_load_glyphs(font, _charset.c_str());
    _font = font;
    return 1;
}

void KORFontAtlas::set_atlas_texture_id(uint32_t id)
{
    if (_atlas)
        _atlas->id = id;
}

// The texture is held only weakly: it lives as long as a caller keeps it, and a later call uploads
// again. A changed revision yields a new texture object rather than refilling the old one, so
// renderers holding the earlier texture keep it.
std::shared_ptr<KORGLTexture> KORFontAtlas::get_texture()
{
    std::shared_ptr<KORGLTexture> texture = _texture.lock();
    if (texture && _atlas && _texture_revision == _atlas->revision)
        return texture;
    texture = std::make_shared<KORGLTexture>();
    texture->gen_texture_id(KORGLTexture::TEX_2D);
    texture->bind();
    texture->set_sample_mode(0x1000);
    texture->set_format(0x100);
    if (_atlas) {
        // The pixels' own extent, not the requested size: the two differ after a set_size
        // without a new init, and the upload must not read past the pixels.
        texture->set_size(glm::vec2(static_cast<float>(_atlas->width), static_cast<float>(_atlas->height)));
        texture->set_data(_atlas->data.data());
        set_atlas_texture_id(texture->get_id());
        _texture_revision = _atlas->revision;
    } else {
        texture->set_size(_size);
    }
    texture->unbind();
    _texture = texture;
    return texture;
}

// --- KORTextRenderer ------------------------------------------------------------------------

std::shared_ptr<KORGeometryData> KORTextRenderer::bake_text(const std::shared_ptr<KORFontAtlas>& atlas,
                                                            const std::string& text)
{
    KOR_ASSERT(atlas != nullptr);
    KOR_ASSERT(text.size() > 0);
    texture_font* font = atlas->get_font();
    auto data = std::make_shared<KORGeometryData>();
    const char* bytes = text.c_str();
    const size_t n = std::strlen(bytes);
    // The pen moves along the baseline in atlas pixels. With the pen at 0, a glyph with offset_x
    // 2, width 10, offset_y 20, height 25 and advance 13 spans x 2 to 12 and y 20 down to -5, and
    // the next glyph starts from pen 13.
    float pen = 0.0f;
    int quad = 0;
    for (size_t i = 0; i < n; ++i) {
        texture_glyph* glyph = texture_font_get_glyph(font, bytes + i);
        // A glyph that cannot be had adds neither a quad nor an advance. Quads are therefore
        // numbered by their own counter, not by the byte index, and the draw window counts the
        // quads that were laid out.
        if (!glyph)
            continue;
        // Kerning against the preceding byte shifts the pen before this glyph is placed, so it
        // also carries over to the glyphs after it.
        if (i > 0)
            pen += texture_glyph_get_kerning(glyph, bytes + i - 1);
        const float x0 = pen + static_cast<float>(glyph->offset_x);
        const float x1 = x0 + static_cast<float>(glyph->width);
        const float y0 = static_cast<float>(glyph->offset_y);
        const float y1 = y0 - static_cast<float>(glyph->height);
        data->positions.insert(data->positions.end(), {{x0, y0, 0}, {x0, y1, 0}, {x1, y1, 0}, {x1, y0, 0}});
        data->texcoords.insert(data->texcoords.end(), {{glyph->tex_left, glyph->tex_top},
                                                       {glyph->tex_left, glyph->tex_bottom},
                                                       {glyph->tex_right, glyph->tex_bottom},
                                                       {glyph->tex_right, glyph->tex_top}});
        const auto indexes = KORGeometry::Quad::get_quad_indexes(quad++);
        data->indexes.insert(data->indexes.end(), indexes.begin(), indexes.end());
        pen += glyph->advance_x;
    }
    return data;
}

// Lays the text out again and brings the mesh in line with it. An empty text leaves the old mesh
// in place, which is harmless because draw returns early for an empty text.
void KORTextRenderer::update_mesh()
{
    KOR_ASSERT(get_shader() != nullptr);
    if (_text.empty())
        return;
    if (!_font_atlas->get_font()) {
        if (!_told_no_font)
            kor_report("text: the font atlas has no font ('%s'); the text is not laid out",
                       _font_atlas->get_font_path().c_str());
        // Set once and not cleared here, so a text that changes often reports the missing font a
        // single time per object.
        _told_no_font = true;
        return;
    }
    std::shared_ptr<KORGeometryData> data = bake_text(_font_atlas, _text);
    // The right edge of the furthest glyph, not the final pen position; screen_matrix uses it as
    // the width of the box to anchor.
    _width = 0.0f;
    for (const glm::vec3& corner : data->positions)
        _width = std::max(_width, corner.x);
    auto bytes = [](const auto& list) { return static_cast<GLsizeiptr>(list.size() * sizeof(list[0])); };
    // An existing mesh keeps its vertex array and attribute layout; only buffer contents and draw
    // count change. If no glyph was laid out, the count becomes 0 and the previous text is no
    // longer drawn.
    if (_asset.gl_mesh) {
        KORGLMesh& mesh = *_asset.gl_mesh;
        mesh.bind_vao();
        mesh.bind_buffer(GL_ARRAY_BUFFER, 0);
        mesh.buffer_data(GL_ARRAY_BUFFER, bytes(data->positions), data->positions.data(), GL_STATIC_DRAW);
        mesh.bind_buffer(GL_ARRAY_BUFFER, 2);
        mesh.buffer_data(GL_ARRAY_BUFFER, bytes(data->texcoords), data->texcoords.data(), GL_STATIC_DRAW);
        mesh.bind_buffer(GL_ELEMENT_ARRAY_BUFFER, 7);
        mesh.buffer_data(GL_ELEMENT_ARRAY_BUFFER, bytes(data->indexes), data->indexes.data(), GL_STATIC_DRAW);
        glBindVertexArray(0);
        mesh.set_draw_count(static_cast<GLsizei>(data->indexes.size()));
        return;
    }
    if (data->positions.empty()) {
        if (!_told_nothing_laid_out)
            kor_report("text: no character of '%s' could be laid out (is the atlas too small?); "
                       "nothing is drawn",
                       _text.c_str());
        _told_nothing_laid_out = true;
        return;
    }
    // The keys 0, 2 and 7 name the same buffers that the refill above binds, so both places must
    // change together.
    data->buffers = {{0, GL_ARRAY_BUFFER, bytes(data->positions), GL_STATIC_DRAW},
                     {2, GL_ARRAY_BUFFER, bytes(data->texcoords), GL_STATIC_DRAW},
                     {7, GL_ELEMENT_ARRAY_BUFFER, bytes(data->indexes), GL_STATIC_DRAW}};
    data->attributes = {{0, "a_position", 3, GL_FLOAT, 0, 0}, {2, "a_texcoord", 2, GL_FLOAT, 0, 0}};
    if (std::shared_ptr<KORGLMesh> mesh = create_gl_mesh(data))
        set_gl_mesh(mesh);
}

// An unchanged text costs no layout or upload. Before an atlas is set the text is only stored, and
// init lays it out; after that, the shader must already be there, as update_mesh asserts it.
void KORTextRenderer::set_text(const std::string& text)
{
    if (text == _text)
        return;
    _text = text;
    if (_font_atlas)
        update_mesh();
}

bool KORTextRenderer::init()
{
    KOR_ASSERT(get_shader() != nullptr);
    KOR_ASSERT(_font_atlas != nullptr);
    // Layout comes before get_texture, so glyphs that the lookup adds to the atlas are part of the
    // uploaded pixels.
    update_mesh();
    get_material()->set_texture(_font_atlas->get_texture());
    // Scales atlas pixels down to scene units: 230 pixels become 2.3 units. This replaces any
    // scaling set before init.
    get_transform().set_scaling(glm::vec3(0.01f, 0.01f, 0.01f));
    // A text with nothing laid out (no font, or no glyph found room) has no mesh: it draws
    // nothing, and init says so.
    return _text.empty() || _asset.gl_mesh != nullptr;
}

// Each quad has six indexes. For 5 quads (30 indexes), offset 1 and count 3 give {6, 18}, while
// offset 3 and count 10 are cut to the last 2 quads, {18, 12}. An offset at or past the end gives
// {0, 0}.
std::pair<uint32_t, uint32_t> KORTextRenderer::window_indexes(uint32_t offset, uint32_t count, uint32_t index_count)
{
    const uint64_t quads = index_count / 6;
    if (offset >= quads)
        return {0, 0};
    const uint64_t drawn = std::min<uint64_t>(count, quads - offset);
    return {static_cast<uint32_t>(6 * static_cast<uint64_t>(offset)), static_cast<uint32_t>(6 * drawn)};
}

void KORTextRenderer::draw(const std::shared_ptr<KORRenderContext>& context_ptr)
{
    if (_text.empty())
        return;
    KORRenderContext& context = *context_ptr;
    std::shared_ptr<KORGLShader> shader = get_shader();
    KOR_ASSERT(shader != nullptr);
    std::shared_ptr<KORGLMesh> mesh = _asset.gl_mesh;
    if (!mesh)
        return;   // nothing of the text was laid out
    std::shared_ptr<KORGLMaterial> material = _asset.material;
    KOR_ASSERT(material != nullptr);
    std::shared_ptr<KORGLTexture> texture = material->get_texture();
    KOR_ASSERT(texture != nullptr);

    shader->use_program();
    texture->bind();
    if (_screen.fixed) {
        draw_on_screen(*shader, *mesh, *material);
        return;
    }
    // The replacement view must be on the stack while the matrix is computed and popped
    // afterwards, or it would stay there for later users of the context.
    const bool own_view = !_translated_by_ocular && context.ocular_view;
    if (own_view)
        context.view_stack.push_back(context.ocular_view->get_looking_at_matrix_without_translation());
    calc_model_view_projection(context, _asset);
    shader->set_uniform("u_diffuse", 0);
    shader->set_uniform("u_model_view_projection_matrix", _model_view_projection);
    shader->set_uniform("u_color", material->get_color());
    draw_quads(*mesh);
    if (own_view)
        context.view_stack.pop_back();
}

void KORTextRenderer::draw_quads(KORGLMesh& mesh) const
{
    // Both values at their default skip the window arithmetic. With only the offset set, the count
    // stays at its maximum and is clipped, so the text is drawn from that character to its end.
    if (_draw_offset == WHOLE_TEXT && _draw_count == WHOLE_TEXT) {
        mesh.draw_indexed();
        return;
    }
    // A window reaching past the text draws only what lies inside the text.
    const auto [first, count] =
        window_indexes(_draw_offset, _draw_count, static_cast<uint32_t>(std::max(mesh.get_draw_count(), 0)));
    if (count > 0)
        mesh.draw_indexed(static_cast<GLint>(first), static_cast<GLsizei>(count));
}

void KORTextRenderer::set_screen_position(float x, float y)
{
    _screen.fixed = true;
    _screen.position = {x, y};
    _screen.position_normalised = false;
}

// The fraction is resolved against the viewport at each draw, so the text follows a resized
// window.
void KORTextRenderer::set_screen_position_normalised(float x, float y)
{
    _screen.fixed = true;
    _screen.position = {x, y};
    _screen.position_normalised = true;
}

void KORTextRenderer::set_screen_size(float pixels)
{
    KOR_EXPECT_ARGUMENT(pixels >= 0.0f, 1, "pixels, 0 or more", pixels);
    _screen.size = pixels;
    _screen.size_normalised = false;
}

void KORTextRenderer::set_screen_size_normalised(float fraction)
{
    KOR_EXPECT_ARGUMENT(fraction >= 0.0f, 1, "a fraction of the window's height, 0 or more", fraction);
    _screen.size = fraction;
    _screen.size_normalised = true;
}

void KORTextRenderer::set_screen_anchor(float x, float y)
{
    _screen.anchor = {x, y};
}

// Example: font size 100, ascender 80, descender -20, text width 300, position (400, 300), anchor
// (0.5, 0.5) and size 50. The scale is 0.5, the box 150 by 50 window pixels, its top-left corner
// (325, 275) and the baseline at y = 275 + 40 = 315.
glm::mat4 KORTextRenderer::screen_matrix(const glm::vec2& size) const
{
    texture_font* font = _font_atlas ? _font_atlas->get_font() : nullptr;
    const float font_size = font ? font->size : 1.0f;
    const float ascender = font ? font->ascender : 0.0f;
    const float descender = font ? font->descender : 0.0f;
    const float pixels = _screen.size_normalised ? _screen.size * size.y : _screen.size;
    const float scale = pixels > 0.0f ? pixels / font_size : 1.0f;
    const glm::vec2 at = _screen.position_normalised ? _screen.position * size : _screen.position;
    // The box's top-left, in the text's own pixels (y down from the top of the line).
    const glm::vec2 box(_width, ascender - descender);
    const glm::vec2 corner = at - _screen.anchor * box * scale;
    // Window pixels, y down, to clip space; glyphs have y up from the baseline.
    const glm::mat4 window = glm::ortho(0.0f, size.x, size.y, 0.0f, -1.0f, 1.0f);
    // Read from the glyph outwards: scale and flip y, move to the baseline, then project. Without
    // the negative y scale the glyphs would stand upside down in the y-down window space.
    return glm::scale(glm::translate(window, glm::vec3(corner.x, corner.y + ascender * scale, 0.0f)),
                      glm::vec3(scale, -scale, 1.0f));
}

void KORTextRenderer::draw_on_screen(KORGLShader& shader, KORGLMesh& mesh, const KORGLMaterial& material) const
{
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    shader.set_uniform("u_diffuse", 0);
    shader.set_uniform("u_model_view_projection_matrix",
                       screen_matrix({static_cast<float>(viewport[2]), static_cast<float>(viewport[3])}));
    shader.set_uniform("u_color", material.get_color());
    // Over whatever the scene drew there, blended as the renderer blends text in the scene: by
    // the coverage the text program writes as alpha.
    const GLboolean depth_test = glIsEnabled(GL_DEPTH_TEST);
    const GLboolean blend = glIsEnabled(GL_BLEND);
    // Colour and alpha can have different blend factors, so all four are saved and put back with
    // the separate call.
    GLint blend_funcs[4] = {GL_ONE, GL_ZERO, GL_ONE, GL_ZERO};
    glGetIntegerv(GL_BLEND_SRC_RGB, &blend_funcs[0]);
    glGetIntegerv(GL_BLEND_DST_RGB, &blend_funcs[1]);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &blend_funcs[2]);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &blend_funcs[3]);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    draw_quads(mesh);
    glBlendFuncSeparate(static_cast<GLenum>(blend_funcs[0]), static_cast<GLenum>(blend_funcs[1]),
                        static_cast<GLenum>(blend_funcs[2]), static_cast<GLenum>(blend_funcs[3]));
    // Blending and depth testing are switched back only where they differed before, leaving both
    // as the caller had them.
    if (!blend)
        glDisable(GL_BLEND);
    if (depth_test)
        glEnable(GL_DEPTH_TEST);
}
