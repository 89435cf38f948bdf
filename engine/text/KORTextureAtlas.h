// A CPU-side image with a skyline rectangle packer: the glyph store of a texture font.
//
//   texture_atlas* atlas = texture_atlas_new(512, 512, 3);
//   ivec4 r = texture_atlas_get_region(atlas, w, h);       // x < 0: the atlas is full
//   texture_atlas_set_region(atlas, r.x, r.y, w, h, pixels, w * 3);
//
// A one-pixel border is never handed out. Regions are never given back; clear forgets them all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "KORList.h"

struct texture_atlas {
    KORList<glm::ivec3> nodes;   // skyline segments (x, y, width), ordered by x
    size_t width = 0;
    size_t height = 0;
    size_t depth = 0;
    size_t used_area = 0;
    uint32_t id = 0;
    uint32_t revision = 0;   // counts writes to data, so a copy of it can tell it is stale
    std::vector<unsigned char> data;
};

texture_atlas* texture_atlas_new(size_t width, size_t height, size_t depth);
void texture_atlas_delete(texture_atlas* self);
// (x, y, width, height), or (-1, -1, 0, 0) when no place is left.
glm::ivec4 texture_atlas_get_region(texture_atlas* self, size_t width, size_t height);
void texture_atlas_set_region(texture_atlas* self, size_t x, size_t y, size_t width, size_t height,
                              const unsigned char* data, size_t stride);
int texture_atlas_fit(texture_atlas* self, size_t index, size_t width, size_t height);
void texture_atlas_merge(texture_atlas* self);
void texture_atlas_clear(texture_atlas* self);
