// Whole-file readers for shader sources, fonts, models and scripts.
//
// Both return the file byte for byte (no newline translation; NUL bytes survive) and an
// empty result when the file cannot be opened or read, which callers treat as "no data".
#pragma once

#include <string>
#include <vector>

class KORFileUtils {
public:
    static std::string read_file_to_string(const std::string& path);
    static std::vector<unsigned char> read_file(const std::string& path);
};
