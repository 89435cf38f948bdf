/*
 * Packs rectangles into a single pixel buffer by tracking a skyline: a left-to-right list of (x,
 * y, width) nodes, each giving the first free row over its span. A caller asks for a region, which
 * reserves space, and then copies its pixels there with a separate call. Space under the skyline
 * is not reused until the atlas is cleared. A one-pixel border stays free of regions on every
 * side, which is why the skyline starts at (1, 1) and is two pixels narrower than the atlas.
 */
#include "KORTextureAtlas.h"

#include <cstring>

#include "KORAssert.h"

texture_atlas* texture_atlas_new(size_t width, size_t height, size_t depth)
{
    KOR_ASSERT((depth == 1) || (depth == 3) || (depth == 4));
    auto* self = new texture_atlas;
    self->width = width;
    self->height = height;
    self->depth = depth;
    self->nodes.push_back(glm::ivec3(1, 1, static_cast<int>(width) - 2));
    self->data.assign(width * height * depth, 0);
    return self;
}

void texture_atlas_delete(texture_atlas* self)
{
    KOR_ASSERT(self);
    delete self;
}

void texture_atlas_set_region(texture_atlas* self, size_t x, size_t y, size_t width, size_t height,
                              const unsigned char* data, size_t stride)
{
    KOR_ASSERT(self);
    KOR_ASSERT(x > 0);
    KOR_ASSERT(y > 0);
    KOR_ASSERT(x < (self->width - 1));
    KOR_ASSERT((x + width) <= (self->width - 1));
    KOR_ASSERT(y < (self->height - 1));
    KOR_ASSERT((y + height) <= (self->height - 1));
    KOR_ASSERT(height == 0 || (data != NULL && width > 0));
    const size_t depth = self->depth;
    // Lets holders of a copy of the pixels, such as the font atlas's GL texture, notice that it is
    // out of date.
    ++self->revision;
    for (size_t i = 0; i < height; ++i)
        std::memcpy(self->data.data() + ((y + i) * self->width + x) * depth, data + i * stride, width * depth);
}

// Returns the lowest row at which the rectangle can rest with its left edge on this node, or -1 if
// it does not fit. That row is the highest y among the nodes it spans, since it must clear them
// all.
int texture_atlas_fit(texture_atlas* self, size_t index, size_t width, size_t height)
{
    KOR_ASSERT(self);
    const glm::ivec3 node = self->nodes.get(index);
    if (static_cast<size_t>(node.x) + width > self->width - 1)
        return -1;
    int y = node.y;
    long remaining = static_cast<long>(width);
    size_t i = index;
    while (remaining > 0) {
        // The skyline reaches the right border, so a rectangle that passed the width test
        // never runs out of nodes; the check keeps a damaged skyline from being read past.
        if (i >= self->nodes.size())
            return -1;
        const glm::ivec3 n = self->nodes.get(i);
        if (n.y > y)
            y = n.y;
        if (static_cast<size_t>(y) + height > self->height - 1)
            return -1;
        remaining -= n.z;
        ++i;
    }
    return y;
}

void texture_atlas_merge(texture_atlas* self)
{
    KOR_ASSERT(self);
    for (size_t i = 0; i + 1 < self->nodes.size();) {
        glm::ivec3& node = self->nodes.get(i);
        const glm::ivec3 next = self->nodes.get(i + 1);
        // The index stays put after a merge, so a run of three or more level nodes collapses into
        // one.
        if (node.y == next.y) {
            node.z += next.z;
            self->nodes.erase(i + 1);
        } else {
            ++i;
        }
    }
}

glm::ivec4 texture_atlas_get_region(texture_atlas* self, size_t width, size_t height)
{
    KOR_ASSERT(self);
    size_t best_height = 4294967295u, best_width = 4294967295u;
    long best_index = -1;
    glm::ivec4 region(0, 0, static_cast<int>(width), static_cast<int>(height));
    for (size_t i = 0; i < self->nodes.size(); ++i) {
        const int y = texture_atlas_fit(self, i, width, height);
        if (y < 0)
            continue;
        const glm::ivec3 node = self->nodes.get(i);
        const size_t top = static_cast<size_t>(y) + height;
        // The lowest resulting edge wins; on a tie the narrower node is taken, keeping wide ones
        // for wider rectangles.
        if (top < best_height ||
            (top == best_height && node.z > 0 && static_cast<size_t>(node.z) < best_width)) {
            best_height = top;
            best_index = static_cast<long>(i);
            best_width = static_cast<size_t>(node.z);
            region.x = node.x;
            region.y = y;
        }
    }
    if (best_index == -1)
        return glm::ivec4(-1, -1, 0, 0);

    const size_t best = static_cast<size_t>(best_index);
    self->nodes.insert(best, glm::ivec3(region.x, region.y + static_cast<int>(height), static_cast<int>(width)));
    // Trims the nodes the new one now covers. A 30-wide node at x = 1 over widths 10, 15 and 20
    // removes the first two and cuts the third to 15, starting at x = 31.
    for (size_t i = best + 1; i < self->nodes.size();) {
        const glm::ivec3 prev = self->nodes.get(i - 1);
        glm::ivec3& node = self->nodes.get(i);
        if (node.x >= prev.x + prev.z)
            break;
        const int shrink = prev.x + prev.z - node.x;
        node.x += shrink;
        node.z -= shrink;
        if (node.z > 0)
            break;
        self->nodes.erase(i);
    }
    texture_atlas_merge(self);
    self->used_area += width * height;
    return region;
}

// Regions handed out earlier become free to be given out again, so their holders must not go on
// using them.
void texture_atlas_clear(texture_atlas* self)
{
    KOR_ASSERT(self);
    KOR_ASSERT(!self->data.empty());
    self->nodes.clear();
    self->used_area = 0;
    self->nodes.push_back(glm::ivec3(1, 1, static_cast<int>(self->width) - 2));
    std::fill(self->data.begin(), self->data.end(), 0);
}
