#include "FrameCapture.h"

#include <GL/glew.h>
#include <stb/stb_image_write.h>

#include <cstdio>
#include <filesystem>

bool FrameCapture::open(const std::string& dir, int width, int height)
{
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (!std::filesystem::is_directory(dir)) {
        std::fprintf(stderr, "capture: cannot make the folder '%s'\n", dir.c_str());
        return false;
    }
    _dir = dir;
    _width = width;
    _height = height;
    _pixels.resize(static_cast<size_t>(width) * height * 3);
    return true;
}

bool FrameCapture::write_frame()
{
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, _width, _height, GL_RGB, GL_UNSIGNED_BYTE, _pixels.data());
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06d.png", _frames);
    const std::string path = (std::filesystem::path(_dir) / name).string();
    // GL's rows run bottom-up; a picture file's top-down.
    stbi_flip_vertically_on_write(1);
    const bool ok = stbi_write_png(path.c_str(), _width, _height, 3, _pixels.data(), _width * 3) != 0;
    if (!ok)
        std::fprintf(stderr, "capture: cannot write '%s'\n", path.c_str());
    ++_frames;
    return ok;
}
