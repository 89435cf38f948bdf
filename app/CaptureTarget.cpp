/*
 * Judges a capture name by its text without touching the disk; extension_of() feeds kind_of(), and
 * takes_size() rests on both.
 */
#include "CaptureTarget.h"

#include <cctype>

const char* const CaptureTarget::FORMATS =
    "a folder name ending in '/' (PNG files) or a video file ending in .mp4, .mkv or .webm";

std::string CaptureTarget::extension_of(const std::string& name)
{
    const size_t slash = name.find_last_of('/');
    const size_t dot = name.find_last_of('.');
    // A leading dot names a hidden file, not an extension (".mp4" alone is a file called that).
    const size_t base = slash == std::string::npos ? 0 : slash + 1;
    // In "out.d/clip" the dot is at 3 and the base at 6, so a folder's dot gives no extension.
    if (dot == std::string::npos || dot <= base)
        return "";
    std::string lower;
    for (size_t i = dot; i < name.size(); ++i)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
    return lower;
}

CaptureTarget::Kind CaptureTarget::kind_of(const std::string& name)
{
    if (name.empty())
        return UNKNOWN;
    // Tested before the extension, so "clip.mp4/" is a folder.
    if (name.back() == '/')
        return FOLDER;
    const std::string ext = extension_of(name);
    return ext == ".mp4" || ext == ".mkv" || ext == ".webm" ? VIDEO : UNKNOWN;
}

bool CaptureTarget::takes_size(const std::string& name, int width, int height)
{
    // Unknown names pass too, so callers check kind_of() first.
    if (kind_of(name) != VIDEO || extension_of(name) == ".webm")
        return true;
    return width % 2 == 0 && height % 2 == 0;
}

std::string CaptureTarget::as_ffmpeg_file(const std::string& name)
{
    // "a.mp4" becomes "file:./a.mp4", while "/tmp/a.mp4" becomes "file:/tmp/a.mp4".
    return "file:" + (name.rfind('/', 0) == 0 ? name : "./" + name);
}
