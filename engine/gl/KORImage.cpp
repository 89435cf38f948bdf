#include "KORImage.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <stb_image.h>

namespace {

// Why this thread's last load failed; images are decoded on loader threads side by side.
thread_local const char* t_failure = "";

int valid_channels(int force_channels)
{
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
        const float at = (static_cast<float>(i) + 0.5f) * scale - 0.5f;
        const float base = std::floor(at);
        const int first = std::clamp(static_cast<int>(base), 0, source - 1);
        const int weight = static_cast<int>((at - base) * 256.0f + 0.5f);
        out[static_cast<size_t>(i)] = {first, std::min(first + 1, source - 1), weight};
    }
    return out;
}

// 8-bit fixed-point interpolation with the rounding of GL's software rasteriser, so that the
// levels made here equal those it would have made.
inline int lerp(int a, int b, int weight)
{
    return a + (((b - a) * weight + 128) >> 8);
}

// Writes the level below `pixels` into `out`, which may be `pixels` itself: texels are written
// in raster order, and every texel's taps lie at or after its own place in the smaller level (a
// level's rows and columns are at most as long as the one above, and a tap never comes before
// its texel's own row and column), so nothing is overwritten before it has been read.
void make_next_level(const unsigned char* pixels, int width, int height, int channels, unsigned char* out)
{
    const int w = std::max(1, width / 2), h = std::max(1, height / 2);
    const std::vector<Tap> across = taps(width, w), down = taps(height, h);
    const size_t stride = static_cast<size_t>(width) * static_cast<size_t>(channels);
    unsigned char* dst = out;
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
}

} // namespace

unsigned char* KORImage::load_image(const std::string& path, int* width, int* height, int* channels_in_file,
                                    int force_channels, int max_side)
{
    int w = 0, h = 0, n = 0;
    unsigned char* pixels = nullptr;
    // Close-on-exec ("e"), and one open file for the header check and the decoding.
    if (FILE* file = std::fopen(path.c_str(), "rbe")) {
        const bool too_large = max_side > 0 && stbi_info_from_file(file, &w, &h, &n) && (w > max_side || h > max_side);
        if (too_large) {
            t_failure = "larger than the limit";
        } else {
            pixels = stbi_load_from_file(file, &w, &h, &n, valid_channels(force_channels));
            t_failure = pixels ? "" : stbi_failure_reason();
            if (!pixels)
                w = h = n = 0;
        }
        std::fclose(file);
    } else {
        t_failure = std::strerror(errno);
    }
    if (width) *width = w;
    if (height) *height = h;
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
    t_failure = pixels ? "" : data && size > 0 ? stbi_failure_reason() : "no data";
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
    return t_failure ? t_failure : "";
}

std::vector<unsigned char> KORImage::next_mip_level(const unsigned char* pixels, int width, int height, int channels)
{
    if (!pixels || width < 1 || height < 1 || channels < 1)
        return {};
    const int w = std::max(1, width / 2), h = std::max(1, height / 2);
    std::vector<unsigned char> out(static_cast<size_t>(w) * static_cast<size_t>(h) * static_cast<size_t>(channels));
    make_next_level(pixels, width, height, channels, out.data());
    return out;
}

void KORImage::shrink_to_next_mip_level(unsigned char* pixels, int width, int height, int channels)
{
    if (pixels && width >= 1 && height >= 1 && channels >= 1)
        make_next_level(pixels, width, height, channels, pixels);
}
