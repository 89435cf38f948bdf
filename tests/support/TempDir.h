// A scratch directory removed with everything in it when the test ends.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

// Owns its directory, so copying is deleted: two owners would both remove it.
class TempDir {
public:
    TempDir()
    {
        // mkdtemp fills in the X's in place and returns this same array, hence a writable local
        // that is copied into _path.
        char pattern[] = "/tmp/aurelune-test-XXXXXX";
        const char* made = mkdtemp(pattern);
        _path = made ? made : "";
    }
    ~TempDir()
    {
        // Taking an error code keeps remove_all from throwing out of the destructor.
        std::error_code ignored;
        if (!_path.empty())
            std::filesystem::remove_all(_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return _path; }
    std::string file(const std::string& name) const { return _path + "/" + name; }

    std::string write(const std::string& name, const std::string& bytes) const
    {
        // Binary mode stores the bytes unchanged, and the stream is closed before the caller gets
        // the path.
        std::ofstream out(file(name), std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return file(name);
    }

private:
    std::string _path;
};
