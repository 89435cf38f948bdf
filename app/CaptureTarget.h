// What a --capture name asks for, decided from the name alone: a folder of PNG files (a name
// ending in '/') or a video whose container and codecs follow from the file's extension.
//
//   if (CaptureTarget::kind_of(name) == CaptureTarget::UNKNOWN) ...;   // say FORMATS
//   if (!CaptureTarget::takes_size(name, 321, 180)) ...;              // H.264 wants even sizes
//   args.push_back(CaptureTarget::as_ffmpeg_file(name));              // never an option or a URL
//
// The command line refuses names that are neither, so that a typing slip ("x.avi", "noext")
// is not taken for a folder.
#pragma once

#include <string>

class CaptureTarget {
public:
    enum Kind { UNKNOWN, FOLDER, VIDEO };

    // The accepted forms, for messages.
    static const char* const FORMATS;

    static Kind kind_of(const std::string& name);
    // The extension in lower case, with its dot (".mp4"), or "" when the name has none.
    static std::string extension_of(const std::string& name);
    // Whether the video's encoder can code frames of this size: H.264 in 4:2:0 (.mp4, .mkv)
    // needs an even width and height; VP9 (.webm) and PNG files take any.
    static bool takes_size(const std::string& name, int width, int height);
    // The name as ffmpeg is to be given it: ffmpeg reads a leading '-' as an option and
    // "word:" as a protocol ("pipe:1.mkv" would write the video to our standard output), so
    // the name goes through the file protocol, as a path that starts with '/' or "./".
    static std::string as_ffmpeg_file(const std::string& name);
};
