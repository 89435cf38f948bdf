/*
 * Turns characters into glyphs: FreeType renders each one, the bitmap is copied with an empty
 * border into the atlas, and metrics, texture coordinates and kerning go into a texture_glyph.
 * Requests pass through texture_font_get_glyph, which searches the font's list and loads on a
 * miss; loading opens the face on first use and keeps it until the font is deleted. The white
 * block has to be loaded first, because the kerning loops start at index 1. Faces are set up at 64
 * times the horizontal resolution, which the glyph transform and the kerning divisor each undo.
 */
#include "KORTextureFont.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include FT_LCD_FILTER_H

#include "KORAssert.h"
#include "KORReport.h"

namespace {

// Marks the white block and is also the result for null or malformed UTF-8. No decoded character
// can equal it, since the longest form yields 26 bits.
const uint32_t NO_CODEPOINT = 0xFFFFFFFF;
// Empty pixels on each side of a glyph, which keep filtered sampling at its edge off the
// neighbours. A 10 by 12 bitmap takes a 14 by 16 region.
const int PADDING = 2;

// FreeType's own list of error codes and messages.
#undef FTERRORS_H_
// These macros make the error header expand into table rows; dropping its include guard lets it be
// read again here.
#define FT_ERRORDEF(e, v, s) {e, s},
#define FT_ERROR_START_LIST {
#define FT_ERROR_END_LIST {0, nullptr}};
const struct {
    int code;
    const char* message;
} FT_ERROR_LIST[] =
#include FT_ERRORS_H

const char* error_message(FT_Error error)
{
    // The closing row has code 0 and no message; testing the message keeps a null from being
    // returned.
    for (const auto& e : FT_ERROR_LIST)
        if (e.message && e.code == error)
            return e.message;
    return "unknown error";
}

void report(FT_Error error, int line)
{
    kor_report("FT_Error (line %d, code 0x%02x) : %s", line, error, error_message(error));
}

// A font file FreeType cannot open: the system's reason when the file itself does not open,
// FreeType's otherwise (a file that is there but is no font).
void report_unreadable(const std::string& path, FT_Error error)
{
    const char* why = error_message(error);
    // The file is opened only as a probe; errno is read right after the failure, before another
    // call can change it.
    if (std::FILE* file = std::fopen(path.c_str(), "rbe"))
        std::fclose(file);
    else
        why = std::strerror(errno);
    kor_report("font: cannot read '%s': %s", path.c_str(), why);
}

// FreeType gives index 0 for a character the font lacks, so it loads as the font's missing-glyph
// shape instead of failing.
FT_UInt glyph_index(FT_Face face, uint32_t codepoint)
{
    return FT_Get_Char_Index(face, codepoint);
}

// The kerning of `right` when `left` precedes it, in pixels (0 when none).
float kerning_between(FT_Face face, uint32_t left, uint32_t right)
{
    FT_Vector k {};
    FT_Get_Kerning(face, glyph_index(face, left), glyph_index(face, right), FT_KERNING_UNFITTED, &k);
    // Kerning comes in 1/64 pixel, is 64 times too wide from the face's resolution, and is not
    // touched by the glyph transform. Hence 64 * 64: -8192 becomes -2 pixels.
    return static_cast<float>(k.x) / 4096.0f;
}

// Adds what a new last glyph changes: its pairs after every glyph, and its own list.
void extend_kerning(texture_font* self)
{
    // The new glyph must already be last in the list. When V joins the block and A, A gains its
    // pair with V on the left, then V gets its pairs after A and after itself.
    const size_t count = self->glyphs.size();
    if (count < 2)
        return;
    texture_glyph* added = self->glyphs.get(count - 1);
    for (size_t i = 1; i + 1 < count; ++i) {
        texture_glyph* glyph = self->glyphs.get(i);
        const float k = kerning_between(self->face, added->codepoint, glyph->codepoint);
        if (k != 0.0f)
            glyph->kerning.push_back({added->codepoint, k});
    }
    added->kerning.clear();
    for (size_t j = 1; j < count; ++j) {
        const uint32_t left = self->glyphs.get(j)->codepoint;
        const float k = kerning_between(self->face, left, added->codepoint);
        if (k != 0.0f)
            added->kerning.push_back({left, k});
    }
}

bool ensure_face(texture_font* self)
{
    // A failed open leaves both handles null, so the next call tries again.
    return self->face || texture_font_load_face(self, self->size, &self->library, &self->face);
}

void release_face(FT_Library library, FT_Face face)
{
    // The face goes first, because FT_Done_FreeType also destroys the faces of its library.
    if (face)
        FT_Done_Face(face);
    if (library)
        FT_Done_FreeType(library);
}

} // namespace

// On success the caller owns both handles; on failure both are null and nothing stays open.
bool texture_font_load_face(texture_font* self, float size, FT_Library* library, FT_Face* face)
{
    KOR_ASSERT(library);
    KOR_ASSERT(size);
    *library = nullptr;
    *face = nullptr;
    FT_Error error = FT_Init_FreeType(library);
    if (error) {
        kor_report("FT_Error (0x%02x) : %s", error, error_message(error));
        return false;
    }
    error = FT_New_Face(*library, self->filename.c_str(), 0, face);
    if (error) {
        report_unreadable(self->filename, error);
        FT_Done_FreeType(*library);
        *library = nullptr;
        *face = nullptr;
        return false;
    }
    int line = 0;
    error = FT_Select_Charmap(*face, FT_ENCODING_UNICODE);
    if (error)
        line = 80;
    if (!error) {
        // The size is in 1/64 point, and at 72 dpi a point is a pixel: 48 becomes 3072. Only the
        // horizontal resolution is raised.
        error = FT_Set_Char_Size(*face, static_cast<FT_F26Dot6>(size * 64), 0, 72 * 64, 72);
        if (error)
            line = 89;
    }
    if (error) {
        report(error, line);
        release_face(*library, *face);
        *library = nullptr;
        *face = nullptr;
        return false;
    }
    // FT_Load_Glyph applies this to outlines and advances after scaling, bringing the width back
    // by 1/64 and leaving the height alone.
    FT_Matrix matrix = {static_cast<FT_Fixed>((1.0 / 64.0) * 0x10000L), 0, 0, 0x10000L};
    FT_Set_Transform(*face, &matrix, nullptr);
    return true;
}

texture_glyph* texture_glyph_new()
{
    return new texture_glyph;
}

void texture_glyph_delete(texture_glyph* self)
{
    KOR_ASSERT(self);
    delete self;
}

// The atlas is borrowed: deleting the font does not free it, and it must stay valid while glyphs
// are loaded.
texture_font* texture_font_new_from_file(texture_atlas* atlas, const char* filename, float size)
{
    KOR_ASSERT(filename);
    auto* self = new texture_font;
    self->atlas = atlas;
    self->size = size;
    self->filename = filename;
    if (texture_font_init(self) != 0) {
        texture_font_delete(self);
        return nullptr;
    }
    return self;
}

int texture_font_init(texture_font* self)
{
    KOR_ASSERT(self->atlas);
    KOR_ASSERT(self->size > 0);
    self->glyphs.clear();
    // Checked at the size the glyphs use: a hundred times it, at the 64-fold horizontal
    // resolution, is past the largest size FreeType accepts for all but the smallest fonts.
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (!texture_font_load_face(self, self->size, &library, &face))
        return -1;
    // The vertical resolution is not raised, so 64 alone is the divisor here: 2816 gives 44
    // pixels.
    self->ascender = static_cast<float>(face->size->metrics.ascender) / 64.0f;
    self->descender = static_cast<float>(face->size->metrics.descender) / 64.0f;
    release_face(library, face);
    // Puts the white block in the list before any character, and opens the face that is kept.
    texture_font_get_glyph(self, nullptr);
    return 0;
}

void texture_font_delete(texture_font* self)
{
    KOR_ASSERT(self);
    // Glyph pointers handed out earlier end here; their pixels stay in the atlas.
    for (texture_glyph* glyph : self->glyphs)
        texture_glyph_delete(glyph);
    release_face(self->library, self->face);
    delete self;
}

texture_glyph* texture_font_find_glyph(texture_font* self, const char* character)
{
    const uint32_t codepoint = character ? utf8_to_utf32(character) : NO_CODEPOINT;
    // Malformed text compares as NO_CODEPOINT too, so it finds the white block.
    for (texture_glyph* glyph : self->glyphs)
        if (glyph->codepoint == codepoint)
            return glyph;
    return nullptr;
}

texture_glyph* texture_font_get_glyph(texture_font* self, const char* character)
{
    KOR_ASSERT(self);
    KOR_ASSERT(!self->filename.empty());
    KOR_ASSERT(self->atlas);
    if (texture_glyph* glyph = texture_font_find_glyph(self, character))
        return glyph;
    if (texture_font_load_glyph(self, character))
        return texture_font_find_glyph(self, character);
    return nullptr;
}

int texture_font_load_glyph(texture_font* self, const char* character)
{
    if (!ensure_face(self))
        return 0;
    if (texture_font_find_glyph(self, character))
        return 1;
    texture_atlas* atlas = self->atlas;
    const float atlas_width = static_cast<float>(atlas->width);
    const float atlas_height = static_cast<float>(atlas->height);

    if (!character) {
        const glm::ivec4 region = texture_atlas_get_region(atlas, 5, 5);
        if (region.x < 0) {
            kor_report("Texture atlas is full (line %d)", 420);
            return 0;
        }
        // One row of four white pixels; the stride of 0 below reuses it for each of the four rows.
        const std::vector<unsigned char> white(4 * atlas->depth, 0xFF);
        texture_atlas_set_region(atlas, static_cast<size_t>(region.x), static_cast<size_t>(region.y), 4, 4,
                                 white.data(), 0);
        texture_glyph* glyph = texture_glyph_new();
        glyph->codepoint = NO_CODEPOINT;
        // Covers a single pixel with white on all sides, so linear filtering stays white: for
        // region.x 1, pixels 1 to 4 are white and pixel 3 is used.
        glyph->tex_left = (region.x + 2) / atlas_width;
        glyph->tex_top = (region.y + 2) / atlas_height;
        glyph->tex_right = (region.x + 3) / atlas_width;
        glyph->tex_bottom = (region.y + 3) / atlas_height;
        self->glyphs.push_back(glyph);
        return 1;
    }

    const uint32_t codepoint = utf8_to_utf32(character);
    const FT_UInt index = glyph_index(self->face, codepoint);
    FT_Int32 flags = FT_LOAD_RENDER;
    if (self->hinting)
        flags |= FT_LOAD_FORCE_AUTOHINT;
    if (atlas->depth == 3) {
        // Choosing a filter resets the weights, so the font's own weights have to be set after it.
        FT_Library_SetLcdFilter(self->library, FT_LCD_FILTER_LIGHT);
        flags |= FT_LOAD_TARGET_LCD;
        if (self->filtering)
            FT_Library_SetLcdFilterWeights(self->library, self->lcd_filter_weights);
    }
    // Rendering comes before reserving a region, so a glyph that fails to load costs no atlas
    // space.
    FT_Error error = FT_Load_Glyph(self->face, index, flags);
    if (error) {
        report(error, 478);
        return 0;
    }
    const FT_GlyphSlot slot = self->face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    const size_t depth = atlas->depth;
    // An LCD bitmap counts its width in bytes, three per pixel: 30 means 10 pixels, 14 with
    // padding. A space has an empty bitmap and still takes a 4 by 4 region.
    const size_t source_width = bitmap.width / depth;
    const size_t source_height = bitmap.rows;
    const size_t width = source_width + 2 * PADDING;
    const size_t height = source_height + 2 * PADDING;
    const glm::ivec4 region = texture_atlas_get_region(atlas, width, height);
    if (region.x < 0) {
        kor_report("Texture atlas is full (line %d)", 585);
        return 0;
    }
    // Copy whole pixels only: a bitmap whose byte width is not a multiple of the depth keeps
    // inside its padded rectangle.
    std::vector<unsigned char> buffer(width * height * depth, 0);
    const size_t row_bytes = std::min<size_t>(bitmap.width, source_width * depth);
    const size_t pitch = static_cast<size_t>(std::abs(bitmap.pitch));
    for (size_t row = 0; row < source_height; ++row) {
        // With a negative pitch the lowest row is first in memory, so rows are read in reverse to
        // store the top one first.
        const size_t source_row = bitmap.pitch >= 0 ? row : source_height - 1 - row;
        std::memcpy(buffer.data() + ((row + PADDING) * width + PADDING) * depth, bitmap.buffer + source_row * pitch,
                    row_bytes);
    }
    texture_atlas_set_region(atlas, static_cast<size_t>(region.x), static_cast<size_t>(region.y), width, height,
                             buffer.data(), width * depth);

    texture_glyph* glyph = texture_glyph_new();
    glyph->codepoint = codepoint;
    glyph->width = width;
    glyph->height = height;
    glyph->offset_x = slot->bitmap_left;
    glyph->offset_y = slot->bitmap_top;
    glyph->tex_left = region.x / atlas_width;
    glyph->tex_top = region.y / atlas_height;
    glyph->tex_right = (region.x + static_cast<float>(width)) / atlas_width;
    glyph->tex_bottom = (region.y + static_cast<float>(height)) / atlas_height;

    // Loads the glyph again for its unhinted advance. This overwrites the slot that `slot` and
    // `bitmap` refer to, so pixels and offsets must be taken before it.
    FT_Load_Glyph(self->face, index, FT_LOAD_RENDER | FT_LOAD_NO_HINTING);
    glyph->advance_x = static_cast<float>(self->face->glyph->advance.x) / 64.0f;

    self->glyphs.push_back(glyph);
    // Has to follow the push, since it takes the last glyph as the new one.
    extend_kerning(self);
    return 1;
}

// Returns how many characters were not loaded, stopping at the first failure: if the T of "AVWTo"
// fails, 3 are loaded and the result is 2.
size_t texture_font_load_glyphs(texture_font* self, const char* characters)
{
    const size_t total = utf8_strlen(characters);
    size_t loaded = 0;
    for (const char* p = characters; *p;) {
        if (!texture_font_load_glyph(self, p))
            return total - loaded;
        ++loaded;
        const size_t step = utf8_surrogate_len(p);
        for (size_t i = 0; i < step && *p; ++i)
            ++p;
    }
    return 0;
}

// `self` is the right-hand glyph and `character` the one before it; a pair without an entry gives
// 0.
float texture_glyph_get_kerning(const texture_glyph* self, const char* character)
{
    KOR_ASSERT(self);
    const uint32_t codepoint = utf8_to_utf32(character);
    for (const kerning_pair& pair : self->kerning)
        if (pair.codepoint == codepoint)
            return pair.kerning;
    return 0.0f;
}

// `face` must be set up as texture_font_load_face does, because kerning_between's divisor relies
// on that resolution.
void texture_font_generate_kerning(texture_font* self, FT_Library, FT_Face face)
{
    for (size_t i = 1; i < self->glyphs.size(); ++i) {
        texture_glyph* glyph = self->glyphs.get(i);
        glyph->kerning.clear();
        for (size_t j = 1; j < self->glyphs.size(); ++j) {
            const uint32_t left = self->glyphs.get(j)->codepoint;
            const float k = kerning_between(face, left, glyph->codepoint);
            if (k != 0.0f)
                glyph->kerning.push_back({left, k});
        }
    }
}

size_t utf8_surrogate_len(const char* character)
{
    if (!character)
        return 0;
    const unsigned char c = static_cast<unsigned char>(*character);
    if (c < 0x80)
        return 1;
    size_t ones = 0;
    // Counts the leading one bits: 0xE2 is 11100010, so 3. A stray continuation byte gives 1, so
    // callers still move forward.
    for (unsigned char bit = 0x80; bit && (c & bit); bit >>= 1)
        ++ones;
    return ones;
}

size_t utf8_strlen(const char* string)
{
    size_t count = 0;
    for (const char* p = string; p && *p;) {
        ++count;
        // Never step over the terminating zero, whatever a lead byte claims.
        const size_t step = utf8_surrogate_len(p);
        for (size_t i = 0; i < step && *p; ++i)
            ++p;
    }
    return count;
}

uint32_t utf8_to_utf32(const char* character)
{
    if (!character)
        return NO_CODEPOINT;
    const auto* p = reinterpret_cast<const unsigned char*>(character);
    const unsigned char lead = p[0];
    if (lead < 0x80)
        return lead;
    size_t continuation = 0;
    uint32_t value = 0;
    if (lead >= 0xF8) {
        continuation = 4;
        value = lead & 0x03;
    } else if (lead >= 0xF0) {
        continuation = 3;
        value = lead & 0x07;
    } else if (lead >= 0xE0) {
        continuation = 2;
        value = lead & 0x0F;
    } else if (lead >= 0xC0) {
        continuation = 1;
        value = lead & 0x1F;
    } else {
        return NO_CODEPOINT;   // a continuation byte on its own
    }
    for (size_t i = 1; i <= continuation; ++i) {
        // A sequence cut short by the end of the string is no character.
        if (p[i] == 0)
            return NO_CODEPOINT;
        // Each further byte adds its low six bits: for C3 A9, 3 shifted by six is 0xC0, and 0x29
        // makes it 0xE9.
        value = (value << 6) | (p[i] & 0x3F);
    }
    return value;
}
