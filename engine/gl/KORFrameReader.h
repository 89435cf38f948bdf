// Reads finished frames back from the window's back buffer without waiting for the GPU.
//
//   KORFrameReader reader;
//   reader.open(width, height);               // the window's context must be current
//   every frame, before the swap:
//     reader.queue();                          // starts reading this frame into a pixel buffer
//     if (reader.is_full()) reader.take(write);   // the oldest frame, RING - 1 frames later
//   at the end: while (reader.pending()) reader.take(write);
//
// Pixels are RGB, 3 bytes each, rows packed and running bottom-up as GL stores them. A frame is
// handed on only once RING - 1 later frames were queued, so mapping it never stalls on the frame
// just drawn.
#pragma once

#include <array>
#include <functional>

class KORFrameReader {
public:
    static const int RING = 3;
    using consumer = std::function<bool(const unsigned char* pixels)>;

    KORFrameReader() = default;
    ~KORFrameReader();
    KORFrameReader(const KORFrameReader&) = delete;
    KORFrameReader& operator=(const KORFrameReader&) = delete;

    void open(int width, int height);
    bool is_open() const { return _buffers[0] != 0; }
    void queue();
    int pending() const { return _queued - _taken; }
    bool is_full() const { return pending() == RING; }
    // Gives the oldest queued frame to `use`; false when none is queued, its buffer cannot be
    // mapped, or `use` says so.
    bool take(const consumer& use);
    // Frees the pixel buffers; frames still queued are dropped.
    void close();

    int get_width() const { return _width; }
    int get_height() const { return _height; }

private:
    std::array<unsigned, RING> _buffers {};
    int _width = 0, _height = 0;
    int _queued = 0;
    int _taken = 0;
};
