/*
 * Reads whole files into memory, as a string or as bytes. Both readers turn directories away,
 * measure the file by going to its end, then read it in one go. A missing, unreadable or empty
 * file gives an empty result, so a caller cannot tell these apart.
 */
#include "KORFileUtils.h"

#include <cstdio>
#include <fstream>
#include <memory>

#include <sys/stat.h>

namespace {

// A directory opens like a file on Linux and then reports a nonsense size.
bool is_directory(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

std::string KORFileUtils::read_file_to_string(const std::string& path)
{
    if (is_directory(path))
        return {};
    // The file is closed on every return path; unique_ptr skips the deleter when fopen gave null.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file || std::fseek(file.get(), 0, SEEK_END) != 0)
        return {};
    long size = std::ftell(file.get());
    if (size <= 0 || std::fseek(file.get(), 0, SEEK_SET) != 0)
        return {};
    std::string data(static_cast<size_t>(size), '\0');
    size_t got = std::fread(data.data(), 1, data.size(), file.get());
    // A short read shrinks the result to the bytes that arrived, so no zero padding is left at its
    // end.
    data.resize(got);
    return data;
}

std::vector<unsigned char> KORFileUtils::read_file(const std::string& path)
{
    if (is_directory(path))
        return {};
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return {};
    std::streamoff size = in.tellg();
    if (size <= 0)
        return {};
    in.seekg(0, std::ios::beg);
    std::vector<unsigned char> data(static_cast<size_t>(size));
    in.read(reinterpret_cast<char*>(data.data()), size);
    data.resize(static_cast<size_t>(in.gcount()));
    return data;
}
