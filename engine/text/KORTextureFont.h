// Glyphs of a TrueType or OpenType file, rasterised with FreeType into a texture atlas, with
// their metrics, atlas coordinates and kerning.
//
//   texture_font* font = texture_font_new_from_file(atlas, "font.ttf", 48);
//   texture_font_load_glyphs(font, "AVWTo");       // 0 when every character loaded
//   texture_glyph* v = texture_font_get_glyph(font, "V");
//   float k = texture_glyph_get_kerning(v, "A");   // pen adjustment for "AV"
//
// Glyph 0 is a small white block (no character) for drawing solid shapes from the atlas. With
// an atlas of depth 3 glyphs are LCD coverage, three bytes per pixel. The face is opened once
// and kept, and kerning is extended as glyphs arrive; the result is the same as reopening the
// face for every glyph and rebuilding every kerning list after each (texture_font_generate_kerning).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "KORList.h"
#include "KORTextureAtlas.h"

struct kerning_pair {
    uint32_t codepoint;
    float kerning;
};

struct texture_glyph {
    uint32_t codepoint = 0xFFFFFFFF;
    size_t width = 0;
    size_t height = 0;
    int32_t offset_x = 0;
    int32_t offset_y = 0;
    float advance_x = 0.0f;
    float tex_left = 0.0f;
    float tex_top = 0.0f;
    float tex_right = 0.0f;
    float tex_bottom = 0.0f;
    KORList<kerning_pair> kerning;
};

struct texture_font {
    KORList<texture_glyph*> glyphs;
    texture_atlas* atlas = nullptr;
    std::string filename;
    float size = 0.0f;
    // Above and below the baseline (the latter negative), in pixels: the line's extent
    // whatever characters it holds.
    float ascender = 0.0f;
    float descender = 0.0f;
    int hinting = 1;
    int filtering = 1;
    unsigned char lcd_filter_weights[5] = {0x10, 0x40, 0x70, 0x40, 0x10};
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

texture_font* texture_font_new_from_file(texture_atlas* atlas, const char* filename, float size);
int texture_font_init(texture_font* self);
void texture_font_delete(texture_font* self);
texture_glyph* texture_font_get_glyph(texture_font* self, const char* character);
texture_glyph* texture_font_find_glyph(texture_font* self, const char* character);
int texture_font_load_glyph(texture_font* self, const char* character);
size_t texture_font_load_glyphs(texture_font* self, const char* characters);
float texture_glyph_get_kerning(const texture_glyph* self, const char* character);
// Rebuilds every glyph's kerning list from scratch.
void texture_font_generate_kerning(texture_font* self, FT_Library library, FT_Face face);
texture_glyph* texture_glyph_new();
void texture_glyph_delete(texture_glyph* self);

// Opens `filename` at `size` pixels as the font sets faces up; false (with FreeType's error
// printed) when it cannot.
bool texture_font_load_face(texture_font* self, float size, FT_Library* library, FT_Face* face);

size_t utf8_surrogate_len(const char* character);
size_t utf8_strlen(const char* string);
uint32_t utf8_to_utf32(const char* character);
