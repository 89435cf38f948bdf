#include <vector>

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include "KORFileUtils.h"
#include "KORImage.h"
#include "TempDir.h"

namespace {

// Writes a 3x2 image with `channels` channels whose pixel i has every channel equal to 40 * i.
std::string write_png(const TempDir& dir, const std::string& name, int channels)
{
    std::vector<unsigned char> pixels;
    for (int i = 0; i < 6; ++i)
        for (int c = 0; c < channels; ++c)
            pixels.push_back(static_cast<unsigned char>(40 * i + (c == 3 ? 1 : 0)));
    std::string path = dir.file(name);
    stbi_write_png(path.c_str(), 3, 2, channels, pixels.data(), 3 * channels);
    return path;
}

TEST(Image, GreyFileExpandsToOpaqueRgbaTopRowFirst)
{
    TempDir dir;
    std::string path = write_png(dir, "grey.png", 1);
    int w = 0, h = 0, n = 0;
    unsigned char* px = KORImage::load_image(path, &w, &h, &n, KORImage::LOAD_RGBA);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(n, 1);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(px[4 * i + 0], 40 * i) << i;
        EXPECT_EQ(px[4 * i + 1], 40 * i) << i;
        EXPECT_EQ(px[4 * i + 2], 40 * i) << i;
        EXPECT_EQ(px[4 * i + 3], 255) << i;
    }
    KORImage::free_image_data(px);
}

TEST(Image, RgbaFileDropsAlphaWhenRgbIsAsked)
{
    TempDir dir;
    std::vector<unsigned char> file = KORFileUtils::read_file(write_png(dir, "rgba.png", 4));
    int w = 0, h = 0, n = 0;
    unsigned char* px =
        KORImage::load_image_from_memory(file.data(), static_cast<int>(file.size()), &w, &h, &n, KORImage::LOAD_RGB);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(px[3 * 5], 200);   // the last pixel, no alpha byte between pixels
    KORImage::free_image_data(px);
}

TEST(Image, NextMipLevelSamplesEachTexelCentreBilinearly)
{
    struct Case {
        const char* name;
        int width, height, channels;
        std::vector<unsigned char> pixels, expected;
    };
    const Case cases[] = {
        // Halvings blend 2x2 blocks, across and then down, each step rounded in 8-bit fixed
        // point: (100, 101 / 200, 255) gives 165 where the exact mean is 164.
        {"4x2 grey", 4, 2, 1, {0, 10, 100, 101, 20, 30, 200, 255}, {15, 165}},
        {"2x2 rgb", 2, 2, 3, {0, 0, 0, 255, 1, 9, 255, 2, 9, 0, 3, 9}, {128, 2, 7}},
        // A one-texel-wide image only halves along its length.
        {"1x4", 1, 4, 1, {10, 20, 30, 41}, {15, 36}},
        // Odd extents: the texel centre of the smaller level falls between source texels, as in
        // GL's own generation; a 3-wide row's centre is its middle texel, not the mean of three.
        {"3x1", 3, 1, 1, {0, 90, 255}, {90}},
        {"5x1", 5, 1, 1, {0, 100, 50, 200, 40}, {75, 160}},
        {"1x1", 1, 1, 2, {7, 9}, {7, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KORImage::next_mip_level(c.pixels.data(), c.width, c.height, c.channels), c.expected);
    }
    EXPECT_TRUE(KORImage::next_mip_level(nullptr, 4, 4, 3).empty());
    const unsigned char one = 1;
    EXPECT_TRUE(KORImage::next_mip_level(&one, 0, 1, 1).empty());
}

TEST(Image, UnreadableInputGivesNullAndZeroSize)
{
    TempDir dir;
    std::string png = KORFileUtils::read_file_to_string(write_png(dir, "ok.png", 3));
    std::string truncated = dir.write("truncated.png", png.substr(0, png.size() / 2));
    std::string garbage = dir.write("garbage.png", "this is not an image at all");
    for (const std::string& path : {dir.file("missing.png"), truncated, garbage, dir.path()}) {
        SCOPED_TRACE(path);
        int w = 7, h = 7;
        EXPECT_EQ(KORImage::load_image(path, &w, &h, nullptr, KORImage::LOAD_RGBA), nullptr);
        EXPECT_EQ(w, 0);
        EXPECT_EQ(h, 0);
        EXPECT_STRNE(KORImage::last_failure(), "");
    }
    int w = 7;
    EXPECT_EQ(KORImage::load_image_from_memory(nullptr, 10, &w, nullptr, nullptr, 4), nullptr);
    EXPECT_EQ(w, 0);
}

} // namespace
