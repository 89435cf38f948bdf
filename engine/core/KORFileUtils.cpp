#include "KORFileUtils.h"

#include <cstdio>
#include <memory>

#include <sys/stat.h>

namespace {

// A directory opens like a file on Linux and then reports a nonsense size.
bool is_directory(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The whole file as one container of bytes; empty when it cannot be opened or read.
template <typename Bytes>
Bytes read_whole(const std::string& path)
{
    if (is_directory(path))
        return {};
    // Close-on-exec ("e"): a program started on another thread meanwhile must not inherit it.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rbe"), &std::fclose);
    if (!file || std::fseek(file.get(), 0, SEEK_END) != 0)
        return {};
    long size = std::ftell(file.get());
    if (size <= 0 || std::fseek(file.get(), 0, SEEK_SET) != 0)
        return {};
    Bytes data(static_cast<size_t>(size), 0);
    size_t got = std::fread(data.data(), 1, data.size(), file.get());
    data.resize(got);
    return data;
}

} // namespace

std::string KORFileUtils::read_file_to_string(const std::string& path)
{
    return read_whole<std::string>(path);
}

std::vector<unsigned char> KORFileUtils::read_file(const std::string& path)
{
    return read_whole<std::vector<unsigned char>>(path);
}
