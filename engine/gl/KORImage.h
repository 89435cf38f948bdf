// Image decoding into 8-bit pixel arrays, for textures and for images inside glTF files.
//
//   int w, h, n;
//   unsigned char* px = KORImage::load_image("cover.png", &w, &h, &n, KORImage::LOAD_RGBA);
//   if (px) { upload(px); KORImage::free_image_data(px); }
//
// Rows come top row first. `force_channels` converts whatever the file holds (grey, grey and
// alpha, RGB, RGBA) to that many channels; `channels_in_file` may be null. A file that cannot
// be opened or decoded gives null and prints nothing: callers decide what a missing image means.
#pragma once

#include <string>
#include <vector>

namespace KORImage {

enum Channels { LOAD_AUTO = 0, LOAD_GREY = 1, LOAD_GREY_ALPHA = 2, LOAD_RGB = 3, LOAD_RGBA = 4 };

// With `max_side` above 0, an image wider or taller than that is refused from its header, before
// any pixel memory is taken: null, with *width and *height the size the file declares.
unsigned char* load_image(const std::string& path, int* width, int* height, int* channels_in_file,
                          int force_channels, int max_side = 0);
unsigned char* load_image_from_memory(const unsigned char* data, int size, int* width, int* height,
                                      int* channels_in_file, int force_channels);
void free_image_data(unsigned char* pixels);

// The next level of a mipmap chain, max(1, width / 2) by max(1, height / 2) texels, made the
// way GL's own mipmap generation makes it: each texel is the bilinear sample of the level above
// at that texel's centre, in 8-bit fixed point. A halving blends 2x2 texels; an odd extent
// samples between them. Done on the CPU because a software rasteriser generates levels several
// times slower, and because it can run on a loader thread.
std::vector<unsigned char> next_mip_level(const unsigned char* pixels, int width, int height, int channels);
// The same level written over the start of `pixels` itself, which the level above then no
// longer holds: a chain made this way costs no memory beyond its first level.
void shrink_to_next_mip_level(unsigned char* pixels, int width, int height, int channels);

// Why this thread's last load failed, for diagnostics (the system's reason a file did not open, "bad png", ...).
const char* last_failure();

} // namespace KORImage
