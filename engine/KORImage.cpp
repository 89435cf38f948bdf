#include "KORImage.h"

#include <stb_image.h>

namespace {

int valid_channels(int force_channels)
{
    return force_channels >= KORImage::LOAD_AUTO && force_channels <= KORImage::LOAD_RGBA
        ? force_channels
        : KORImage::LOAD_RGBA;
}

} // namespace

unsigned char* KORImage::load_image(const std::string& path, int* width, int* height, int* channels_in_file,
                                    int force_channels)
{
    int w = 0, h = 0, n = 0;
    unsigned char* pixels = stbi_load(path.c_str(), &w, &h, &n, valid_channels(force_channels));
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
