/*
 * Reads the executable's path, derives two candidate asset folders from its directory by text
 * alone, and returns the first that is a directory on disk. An empty string reports failure.
 */
#include "ResourcePath.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool is_directory(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string parent_of(const std::string& dir)
{
    size_t slash = dir.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : dir.substr(0, slash);
}

} // namespace

std::vector<std::string> resource_candidates(const std::string& exe_dir)
{
    std::string parent = parent_of(exe_dir);
    // For /bin the parent is "/", emptied here so that the second candidate reads /share/aurelune
    // and not //share/aurelune.
    if (parent == "/")
        parent.clear();
    return {exe_dir + "/assets", parent + "/share/aurelune"};
}

std::string find_resources_dir(const std::string& exe_dir)
{
    for (const std::string& candidate : resource_candidates(exe_dir))
        if (is_directory(candidate))
            return candidate;
    return {};
}

std::string executable_dir()
{
    char buffer[PATH_MAX];
    // readlink writes no terminating zero, so the string below is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (n <= 0)
        return {};
    return parent_of(std::string(buffer, static_cast<size_t>(n)));
}

std::string get_resources_path()
{
    std::string dir = executable_dir();
    return dir.empty() ? std::string() : find_resources_dir(dir);
}
