// Writes the frames the program presents into a folder as numbered PNG files.
//
//   FrameCapture capture;
//   if (!capture.open("frames/", width, height)) return 1;
//   video->set_before_swap([&] { capture.write_frame(); });   // frame_000000.png, frame_000001.png, ...
//
// Frames are read from the back buffer before the swap, so what is saved is what is shown.
#pragma once

#include <string>
#include <vector>

class FrameCapture {
public:
    // Creates the folder when missing. False, with a line on stderr, when it cannot be made.
    bool open(const std::string& dir, int width, int height);
    // Reads the current frame and writes it; false, with a line on stderr, on a write failure.
    bool write_frame();
    int get_frame_count() const { return _frames; }

private:
    std::string _dir;
    int _width = 0;
    int _height = 0;
    int _frames = 0;
    std::vector<unsigned char> _pixels;
};
