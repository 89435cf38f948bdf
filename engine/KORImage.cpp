/*
 * Decodes image files or memory buffers into 8-bit pixels through stb_image, and shrinks a picture
 * to make its next mip level. The loaders hand out stb_image's own buffer, which the caller gives
 * back through free_image_data(); mip levels are vectors that own their bytes. For a mip level,
 * taps() works out once per axis which source texels to mix, and lerp() does each mix in integers.
 */
#include "KORImage.h"

#include <algorithm>
#include <cmath>

#include <stb_image.h>

namespace {

int valid_channels(int force_channels)
{
    // A request outside the known range falls back to four channels, so stb_image never sees an
    // unsupported count.
    return force_channels >= KORImage::LOAD_AUTO && force_channels <= KORImage::LOAD_RGBA
        ? force_channels
        : KORImage::LOAD_RGBA;
}

// Where a destination texel's bilinear sample falls in the source row or column: the two
// source texels and the weight of the second.
struct Tap {
    int first, second;
    int weight;   // of the second, in 256ths
};

std::vector<Tap> taps(int source, int destination)
{
    std::vector<Tap> out(static_cast<size_t>(destination));
    const float scale = static_cast<float>(source) / static_cast<float>(destination);
    for (int i = 0; i < destination; ++i) {
        // Texel centres lie at half units, hence the two halves. Shrinking 5 texels to 2 gives
        // scale 2.5: texel 0 samples at 0.75 (texels 0 and 1, weight 192), texel 1 at 3.25 (texels
        // 3 and 4, weight 64).
        const float at = (static_cast<float>(i) + 0.5f) * scale - 0.5f;
        const float base = std::floor(at);
        const int first = std::clamp(static_cast<int>(base), 0, source - 1);
        const int weight = static_cast<int>((at - base) * 256.0f + 0.5f);
        // The second texel is clamped to the edge, so a one-texel source mixes texel 0 with
        // itself.
        out[static_cast<size_t>(i)] = {first, std::min(first + 1, source - 1), weight};
    }
    return out;
}

// 8-bit fixed-point interpolation with the rounding of GL's software rasteriser, so that the
// levels made here equal those it would have made.
inline int lerp(int a, int b, int weight)
{
    // Adding 128 before the shift rounds to nearest: halfway from 10 to 13 is 10 + (512 >> 8) =
    // 12.
    return a + (((b - a) * weight + 128) >> 8);
}

} // namespace

unsigned char* KORImage::load_image(const std::string& path, int* width, int* height, int* channels_in_file,
                                    int force_channels)
{
    int w = 0, h = 0, n = 0;
    unsigned char* pixels = stbi_load(path.c_str(), &w, &h, &n, valid_channels(force_channels));
    if (width) *width = w;
    if (height) *height = h;
    // This is the file's own channel count, which can differ from the count in the returned pixels
    // when one was forced.
    if (channels_in_file) *channels_in_file = n;
    return pixels;
}

unsigned char* KORImage::load_image_from_memory(const unsigned char* data, int size, int* width, int* height,
                                                int* channels_in_file, int force_channels)
{
    int w = 0, h = 0, n = 0;
    unsigned char* pixels = nullptr;
    if (data && size > 0)
        pixels = stbi_load_from_memory(data, size, &w, &h, &n, valid_channels(force_channels));
    if (width) *width = w;
    if (height) *height = h;
    if (channels_in_file) *channels_in_file = n;
    return pixels;
}

void KORImage::free_image_data(unsigned char* pixels)
{
    stbi_image_free(pixels);
}

const char* KORImage::last_failure()
{
    const char* why = stbi_failure_reason();
    return why ? why : "";
}

std::vector<unsigned char> KORImage::next_mip_level(const unsigned char* pixels, int width, int height, int channels)
{
    if (!pixels || width < 1 || height < 1 || channels < 1)
        return {};
    // Odd sizes round down and a side never drops below 1, so 5x3 becomes 2x1. A 1x1 level yields
    // 1x1 again, so the caller must end the chain.
    const int w = std::max(1, width / 2), h = std::max(1, height / 2);
    std::vector<unsigned char> out(static_cast<size_t>(w) * static_cast<size_t>(h) * static_cast<size_t>(channels));
    const std::vector<Tap> across = taps(width, w), down = taps(height, h);
    const size_t stride = static_cast<size_t>(width) * static_cast<size_t>(channels);
    unsigned char* dst = out.data();
    for (const Tap& row : down) {
        const unsigned char* upper = pixels + static_cast<size_t>(row.first) * stride;
        const unsigned char* lower = pixels + static_cast<size_t>(row.second) * stride;
        for (const Tap& column : across) {
            const size_t a = static_cast<size_t>(column.first) * static_cast<size_t>(channels);
            const size_t b = static_cast<size_t>(column.second) * static_cast<size_t>(channels);
            for (int c = 0; c < channels; ++c) {
                const int top = lerp(upper[a + c], upper[b + c], column.weight);
                const int bottom = lerp(lower[a + c], lower[b + c], column.weight);
                *dst++ = static_cast<unsigned char>(lerp(top, bottom, row.weight));
            }
        }
    }
    return out;
}
