// The atlas packer, the texture font over FreeType, UTF-8 decoding and text layout.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "KORAssert.h"
#include "KORGeometryData.h"
#include "KORTextRenderer.h"
#include "KORTextureAtlas.h"
#include "KORTextureFont.h"

namespace {

const char* const EUROFURENCE = "/usr/share/fonts/truetype/eurofurence/eurof55.ttf";
const char* const COMFORTAA = "/usr/share/fonts/truetype/comfortaa/Comfortaa-Regular.ttf";

// Copies the packer's skyline so that it can be compared whole. Each node is (x, y, width): from
// column x, for width columns, the space is free from row y on.
std::vector<glm::ivec3> nodes_of(const texture_atlas* atlas)
{
    return std::vector<glm::ivec3>(atlas->nodes.begin(), atlas->nodes.end());
}

TEST(Atlas, SkylinePackingOfTheSmallSequence)
{
    texture_atlas* atlas = texture_atlas_new(64, 64, 1);
    // A one-pixel border on each side leaves 64 - 2 = 62 usable columns, starting at (1, 1).
    EXPECT_EQ(nodes_of(atlas), std::vector<glm::ivec3> {glm::ivec3(1, 1, 62)});
    EXPECT_EQ(texture_atlas_get_region(atlas, 10, 10), glm::ivec4(1, 1, 10, 10));
    // The region lifts the skyline over its own 10 columns to row 1 + 10 = 11; the other 62 - 10 =
    // 52 columns stay at row 1.
    EXPECT_EQ(nodes_of(atlas), (std::vector<glm::ivec3> {{1, 11, 10}, {11, 1, 52}}));
    EXPECT_EQ(texture_atlas_get_region(atlas, 10, 10), glm::ivec4(11, 1, 10, 10));
    // The second region ends at the same row as the first, so their two nodes merge into one that
    // is 20 wide.
    EXPECT_EQ(nodes_of(atlas), (std::vector<glm::ivec3> {{1, 11, 20}, {21, 1, 42}}));
    EXPECT_EQ(atlas->used_area, 200u);
    texture_atlas_delete(atlas);
}

TEST(Atlas, TheBorderIsNeverHandedOut)
{
    texture_atlas* atlas = texture_atlas_new(64, 64, 3);
    EXPECT_EQ(texture_atlas_get_region(atlas, 63, 1), glm::ivec4(-1, -1, 0, 0));   // one wider than 62
    EXPECT_EQ(texture_atlas_get_region(atlas, 10, 63), glm::ivec4(-1, -1, 0, 0));  // would end on the last row
    EXPECT_EQ(atlas->used_area, 0u);
    // The largest region that fits takes the whole inside of the border, so afterwards not even a
    // single pixel can be had. A refusal is reported as (-1, -1, 0, 0) and adds nothing to
    // used_area.
    EXPECT_EQ(texture_atlas_get_region(atlas, 62, 62), glm::ivec4(1, 1, 62, 62));
    EXPECT_EQ(atlas->used_area, 62u * 62u);
    EXPECT_EQ(texture_atlas_get_region(atlas, 1, 1), glm::ivec4(-1, -1, 0, 0));
    texture_atlas_set_region(atlas, 5, 5, 0, 0, nullptr, 0);   // nothing to copy, no data needed
    // Clearing brings back the single starting node, so the same atlas can be packed again from
    // empty.
    texture_atlas_clear(atlas);
    EXPECT_EQ(atlas->used_area, 0u);
    EXPECT_EQ(nodes_of(atlas), std::vector<glm::ivec3> {glm::ivec3(1, 1, 62)});
    texture_atlas_delete(atlas);
}

TEST(Atlas, WritesOutsideTheImageAreRefused)
{
    // While this scope lives a failed assertion throws KORAssertionError, which lets one test run
    // through several refused calls.
    KORAssertScope throw_instead_of_abort;
    texture_atlas* atlas = texture_atlas_new(16, 16, 1);
    const unsigned char pixels[64] = {};
    // Column 0 belongs to the border.
    EXPECT_THROW(texture_atlas_set_region(atlas, 0, 1, 1, 1, pixels, 1), KORAssertionError);
    // Columns 10 to 15 would be written, and 15 is the border of a 16-pixel atlas: x + width may
    // be 15 at most. The next call checks the same limit for rows.
    EXPECT_THROW(texture_atlas_set_region(atlas, 10, 1, 6, 1, pixels, 6), KORAssertionError);
    EXPECT_THROW(texture_atlas_set_region(atlas, 1, 10, 1, 6, pixels, 1), KORAssertionError);
    // Null data is refused as soon as there is a pixel to copy, unlike the empty region in the
    // test above.
    EXPECT_THROW(texture_atlas_set_region(atlas, 1, 1, 1, 1, nullptr, 1), KORAssertionError);
    // The third argument is the number of bytes a pixel; two is not accepted.
    EXPECT_THROW(texture_atlas_new(8, 8, 2), KORAssertionError);
    texture_atlas_delete(atlas);
}

TEST(Utf8, TheDecoderReadsTheBoundaryVectors)
{
    std::ifstream in(std::string(AURELUNE_SOURCE_DIR) + "/../shared/testdata/utf8/utf8-boundary-vectors.tsv");
    if (!in)
        GTEST_SKIP() << "the shared test data is not beside the checkout";
    std::string line;
    int checked = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        // A data line has three tab-separated fields: a section name, the bytes as hex numbers
        // with spaces between them, and the expected code point in hex.
        std::istringstream fields(line);
        std::string section, hex, expected;
        std::getline(fields, section, '\t');
        std::getline(fields, hex, '\t');
        std::getline(fields, expected, '\t');
        std::string bytes;
        std::istringstream hex_bytes(hex);
        for (std::string b; hex_bytes >> b;)
            bytes.push_back(static_cast<char>(std::stoul(b, nullptr, 16)));
        uint32_t want = static_cast<uint32_t>(std::stoul(expected, nullptr, 16));
        // Our longest form is five bytes: a six-byte lead reads as a five-byte one.
        if (static_cast<unsigned char>(bytes[0]) >= 0xFC)
            want = bytes[0] == '\xfc' ? 0x100000u : 0x1FFFFFFu;
        EXPECT_EQ(utf8_to_utf32(bytes.c_str()), want) << section;
        // A vector that starts with a zero byte is an empty C string, so only its decoding is
        // checked and not a length of one.
        if (bytes[0] != 0) {
            EXPECT_EQ(utf8_strlen(bytes.c_str()), 1u) << section;
        }
        ++checked;
    }
    // Pins the number of vectors, so that a shortened file or lines skipped by the parsing above
    // cannot pass unnoticed.
    EXPECT_EQ(checked, 17);
}

TEST(Utf8, MalformedAndTruncatedInput)
{
    // The length is the count of characters that utf8_strlen reports, not of bytes; the code point
    // is that of the first character only.
    struct Case {
        const char* bytes;
        uint32_t codepoint;
        size_t length;
    };
    // 0xFFFFFFFF is the answer for bytes that form no character, and such a sequence still counts
    // as one. For C3 A9 the payload bits give (3 << 6) + 0x29 = 0xE9. The last literal is split
    // because a 'b' straight after \xac would be read as another hex digit; its five bytes make
    // three characters.
    const Case cases[] = {
        {"\xc3\xa9", 0xE9, 1},     {"\x80", 0xFFFFFFFF, 1},   {"A", 0x41, 1},
        {"\xc3", 0xFFFFFFFF, 1},   // cut short by the end of the string: never read past it
        {"\xf8\x88", 0xFFFFFFFF, 1}, {"a\xe2\x82\xac" "b", 0x61, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8_to_utf32(c.bytes), c.codepoint) << c.bytes;
        EXPECT_EQ(utf8_strlen(c.bytes), c.length) << c.bytes;
    }
    EXPECT_EQ(utf8_to_utf32(nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(utf8_surrogate_len(nullptr), 0u);
    // The length comes from the lead byte alone: E2 announces three bytes although the string ends
    // after one. Callers must check for the end themselves before they step by it.
    EXPECT_EQ(utf8_surrogate_len("\xe2"), 3u);
}

// Gives each test a fresh 512 by 512 atlas with three bytes a pixel. The test opens the font it
// needs into _font, and TearDown releases it before the atlas it was built on.
class Font : public testing::Test {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(EUROFURENCE))
            GTEST_FAIL() << "fonts-eurofurence is not installed (scripts/setup.sh installs it)";
        _atlas = texture_atlas_new(512, 512, 3);
    }
    void TearDown() override
    {
        if (_font)
            texture_font_delete(_font);
        texture_atlas_delete(_atlas);
    }
    texture_atlas* _atlas = nullptr;
    texture_font* _font = nullptr;
};

TEST_F(Font, ANewFontHoldsTheWhiteBlock)
{
    _font = texture_font_new_from_file(_atlas, EUROFURENCE, 48);
    ASSERT_NE(_font, nullptr);
    ASSERT_EQ(_font->glyphs.size(), 1u);
    // The first glyph stands for no character: its code point is the decoder's invalid value, and
    // its texture area is plain white.
    const texture_glyph* block = _font->glyphs.get(0);
    EXPECT_EQ(block->codepoint, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(block->tex_left, 3.0f / 512);
    EXPECT_FLOAT_EQ(block->tex_top, 3.0f / 512);
    EXPECT_FLOAT_EQ(block->tex_right, 4.0f / 512);
    EXPECT_FLOAT_EQ(block->tex_bottom, 4.0f / 512);
    // The block took a 5 by 5 region at (1, 1), which leaves the skyline at row 6 over those five
    // columns.
    EXPECT_EQ(nodes_of(_atlas).front(), glm::ivec3(1, 6, 5));
    // White fills pixels 1 to 4 both ways; the fifth row and column of the region stay black. The
    // texture coordinates run from 3 to 4, far enough inside that linear filtering blends only
    // white pixels.
    for (size_t y = 0; y < 7; ++y) {
        for (size_t x = 0; x < 7; ++x) {
            bool inside = x >= 1 && x <= 4 && y >= 1 && y <= 4;
            EXPECT_EQ(_atlas->data[(y * 512 + x) * 3], inside ? 0xFF : 0) << x << "," << y;
        }
    }
}

TEST_F(Font, GlyphsArePaddedAndLoadedOnce)
{
    _font = texture_font_new_from_file(_atlas, EUROFURENCE, 48);
    ASSERT_NE(_font, nullptr);
    texture_glyph* space = texture_font_get_glyph(_font, " ");
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(space->height, 4u);   // padding only: a space has no rows
    EXPECT_GE(space->width, 4u);    // FreeType's LCD filter may widen even an empty bitmap
    EXPECT_GT(space->advance_x, 0.0f);
    // Texture coordinates are pixel positions divided by 512, a power of two, so multiplying gives
    // the exact pixel back.
    const size_t x0 = static_cast<size_t>(space->tex_left * 512), y0 = static_cast<size_t>(space->tex_top * 512);
    for (size_t y = y0; y < y0 + space->height; ++y)
        for (size_t x = x0; x < x0 + space->width; ++x)
            ASSERT_EQ(_atlas->data[(y * 512 + x) * 3], 0) << "a space leaves no ink";

    texture_glyph* a = texture_font_get_glyph(_font, "A");
    ASSERT_NE(a, nullptr);
    EXPECT_GT(a->width, 4u);
    // Snapshots taken before the second load: a character already present must add no glyph, touch
    // no pixel and keep its address.
    const std::vector<unsigned char> pixels = _atlas->data;
    const size_t count = _font->glyphs.size();
    EXPECT_EQ(texture_font_load_glyph(_font, "A"), 1);
    EXPECT_EQ(_font->glyphs.size(), count);
    EXPECT_EQ(_atlas->data, pixels);
    EXPECT_EQ(texture_font_get_glyph(_font, "A"), a);
}

TEST_F(Font, KerningComesFromTheFontsKernTable)
{
    _font = texture_font_new_from_file(_atlas, EUROFURENCE, 48);
    ASSERT_NE(_font, nullptr);
    // The result counts the characters that could not be loaded, so 0 means all of them are there.
    ASSERT_EQ(texture_font_load_glyphs(_font, "AVTo."), 0u);
    // Kerning is kept with the right-hand glyph and looked up by the character before it: asking V
    // about "A" gives the pair AV. Font units are scaled by size over units per em, here -323 * 48
    // / 2325, about -6.67 pixels.
    const texture_glyph* v = texture_font_get_glyph(_font, "V");
    // eurof55's kern table pairs A and V with -323 font units; it has 2325 units per em.
    EXPECT_NEAR(texture_glyph_get_kerning(v, "A"), -323.0f * 48 / 2325, 0.01f);
    EXPECT_NEAR(texture_glyph_get_kerning(texture_font_get_glyph(_font, "o"), "T"), -157.0f * 48 / 2325, 0.01f);
    EXPECT_EQ(texture_glyph_get_kerning(v, "."), 0.0f);   // no pair
    // Pairs without an adjustment are not stored, so a lookup that finds nothing and one that
    // returns 0 mean the same.
    for (const texture_glyph* glyph : _font->glyphs)
        for (const kerning_pair& pair : glyph->kerning)
            EXPECT_NE(pair.kerning, 0.0f);
}

TEST_F(Font, KerningKeptUpToDateEqualsAFullRebuild)
{
    _font = texture_font_new_from_file(_atlas, EUROFURENCE, 40);
    ASSERT_NE(_font, nullptr);
    ASSERT_EQ(texture_font_load_glyphs(_font, "WAVTo.,LPYrvyA"), 0u);
    // One list for each glyph, in the order of the font's glyphs, so index i below names the same
    // glyph before and after the rebuild.
    std::vector<std::vector<std::pair<uint32_t, float>>> incremental;
    for (const texture_glyph* glyph : _font->glyphs) {
        incremental.emplace_back();
        for (const kerning_pair& pair : glyph->kerning)
            incremental.back().emplace_back(pair.codepoint, pair.kerning);
    }
    // The straightforward procedure: a fresh face, every list rebuilt from scratch.
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    // The face and library opened here belong to the caller, who frees the face before the library
    // it came from.
    ASSERT_TRUE(texture_font_load_face(_font, _font->size, &library, &face));
    texture_font_generate_kerning(_font, library, face);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    size_t pairs = 0;
    for (size_t i = 0; i < _font->glyphs.size(); ++i) {
        const texture_glyph* glyph = _font->glyphs.get(i);
        ASSERT_EQ(glyph->kerning.size(), incremental[i].size()) << i;
        // Order matters as well as content: pairs are compared position by position, and the
        // values must be equal to the last bit.
        for (size_t k = 0; k < glyph->kerning.size(); ++k) {
            EXPECT_EQ(glyph->kerning.get(k).codepoint, incremental[i][k].first);
            EXPECT_EQ(glyph->kerning.get(k).kerning, incremental[i][k].second);
        }
        pairs += glyph->kerning.size();
    }
    // Without this the comparison would also pass if neither way had produced any pairs.
    EXPECT_GT(pairs, 5u);
}

TEST_F(Font, AFontWithoutAKernTableHasNoPairs)
{
    if (!std::filesystem::exists(COMFORTAA))
        GTEST_FAIL() << "fonts-comfortaa is not installed (scripts/setup.sh installs it)";
    _font = texture_font_new_from_file(_atlas, COMFORTAA, 48);
    ASSERT_NE(_font, nullptr);
    // The same letters have pairs in the other font, so empty lists here come from the font and
    // not from the choice of text.
    ASSERT_EQ(texture_font_load_glyphs(_font, "AVTo"), 0u);
    for (const texture_glyph* glyph : _font->glyphs)
        EXPECT_TRUE(glyph->kerning.empty());
}

TEST(FontFailures, AFullAtlasStopsTheLoadAndCountsWhatIsLeft)
{
    texture_atlas* atlas = texture_atlas_new(128, 128, 3);
    texture_font* font = texture_font_new_from_file(atlas, EUROFURENCE, 30);
    ASSERT_NE(font, nullptr);
    ASSERT_NE(texture_font_get_glyph(font, "a"), nullptr);
    // Takes 4 by 4 regions until none is left. Padding alone makes a glyph at least that large, so
    // no further glyph can fit.
    while (texture_atlas_get_region(atlas, 4, 4).x >= 0) {
        // fill every place left
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(texture_font_load_glyphs(font, "abc"), 2u);   // a is loaded; b fails, so b and c are left
    // The message appears once because loading stops at the first failure: c is not tried.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Texture atlas is full (line 585)\n");
    EXPECT_EQ(texture_font_get_glyph(font, "b"), nullptr);
    // Characters already loaded need no room, so a full atlas still serves them.
    EXPECT_EQ(texture_font_load_glyphs(font, "aaa"), 0u);
    texture_font_delete(font);
    texture_atlas_delete(atlas);

    testing::internal::CaptureStderr();
    texture_atlas* other = texture_atlas_new(64, 64, 3);
    // A font that cannot be opened gives null and leaves the atlas with the caller, who still
    // deletes it.
    EXPECT_EQ(texture_font_new_from_file(other, "/nonexistent/font.ttf", 20), nullptr);
    std::string missing = testing::internal::GetCapturedStderr();
    EXPECT_EQ(missing, "font: cannot read '/nonexistent/font.ttf': No such file or directory\n");
    texture_atlas_delete(other);
}

TEST(TextLayout, QuadsFollowTheGlyphFieldsAndKerning)
{
    auto atlas = std::make_shared<KORFontAtlas>();
    atlas->set_size({512, 512});
    atlas->set_font_size(48);
    atlas->set_font_path(EUROFURENCE);
    atlas->set_charset("AVab");
    ASSERT_EQ(atlas->init(), 1);
    texture_font* font = atlas->get_font();
    for (const char* text : {"ab", "AV"}) {
        SCOPED_TRACE(text);
        auto data = KORTextRenderer::bake_text(atlas, text);
        // Each character becomes a quad of four corners: top left, bottom left, bottom right, top
        // right. The second character therefore starts at position 4.
        ASSERT_EQ(data->positions.size(), 8u);
        const texture_glyph* first = texture_font_get_glyph(font, text);
        const texture_glyph* second = texture_font_get_glyph(font, text + 1);
        // The pen moves by the first glyph's advance and the pair's kerning, then the second
        // glyph's own offset is added. The lookups read just the first character of the string
        // they get, so text and text + 1 name the two letters.
        const float x = first->advance_x + texture_glyph_get_kerning(second, text) + second->offset_x;
        EXPECT_FLOAT_EQ(data->positions[4].x, x);
        EXPECT_EQ(data->positions[4].y, static_cast<float>(second->offset_y));
        // The y axis points up, so the bottom edge is the top minus the height.
        EXPECT_EQ(data->positions[5].y, static_cast<float>(second->offset_y) - second->height);
        EXPECT_FLOAT_EQ(data->positions[6].x, x + second->width);
        EXPECT_EQ(data->texcoords[4], glm::vec2(second->tex_left, second->tex_top));
        EXPECT_EQ(data->texcoords[6], glm::vec2(second->tex_right, second->tex_bottom));
        // Two triangles a quad share the diagonal from corner 0 to corner 2; the second quad
        // repeats the pattern with 4 added.
        EXPECT_EQ(data->indexes, (std::vector<uint32_t> {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
    }
    // A two-byte character: its glyph at the first byte, the white block at the second.
    auto accented = KORTextRenderer::bake_text(atlas, "\xc3\xa9x");
    // Three bytes give three quads, 3 * 4 = 12 corners. With one quad for each byte, a byte offset
    // into the text is also a quad offset.
    EXPECT_EQ(accented->positions.size(), 12u);
}

TEST(TextLayout, DrawWindowsAreClippedToTheText)
{
    struct Case {
        // The window asked for, in characters; the line below holds the expected first index and
        // number of indexes.
        uint32_t offset, count;
        uint32_t first, indexes;
    };
    const uint32_t quads = 5, index_count = 6 * quads;
    // Offset 3 and count 1 start at index 3 * 6 = 18 and take 6. Offset 4 and count 3 are cut to
    // the one quad left. An empty window is reported as (0, 0), wherever it was asked for.
    const Case cases[] = {
        {3, 1, 18, 6},   {0, 0, 0, 0},    {0, 5, 0, 30},   {4, 3, 24, 6},          {5, 1, 0, 0},
        {2, 0xFFFFFFFF, 12, 18},   // a count of -1 stored as unsigned: the rest of the text
        {0xFFFFFFFF, 0xFFFFFFFF, 0, 0}, {0x40000000, 2, 0, 0},
    };
    for (const Case& c : cases) {
        // Offset plus count may not fit in 32 bits: 2 + 0xFFFFFFFF wraps to 1, yet the three quads
        // left, 18 indexes from 12, must come out. Offsets far past the end must likewise give
        // nothing, even where multiplying them by six overflows.
        auto [first, count] = KORTextRenderer::window_indexes(c.offset, c.count, index_count);
        EXPECT_EQ(first, c.first) << c.offset << " " << c.count;
        EXPECT_EQ(count, c.indexes) << c.offset << " " << c.count;
    }
}

} // namespace
