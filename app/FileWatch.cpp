/*
 * Compares stat() results between polls. Each entry holds two signatures: one for what was last
 * reported, one for what the last poll saw.
 */
#include "FileWatch.h"

#include <sys/stat.h>

bool FileWatch::Signature::operator==(const Signature& other) const
{
    if (exists != other.exists)
        return false;
    // Two missing files are equal whatever their other fields hold.
    return !exists || (size == other.size && modified_ns == other.modified_ns && inode == other.inode);
}

FileWatch::Signature FileWatch::signature(const std::string& path)
{
    Signature sig;
    struct stat st {};
    // Any stat() failure counts as a missing file.
    if (stat(path.c_str(), &st) != 0)
        return sig;
    sig.exists = true;
    sig.size = static_cast<int64_t>(st.st_size);
    sig.modified_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    sig.inode = static_cast<uint64_t>(st.st_ino);
    return sig;
}

void FileWatch::add(const std::string& path)
{
    for (const Entry& entry : _files)
        if (entry.path == path)
            return;
    const Signature now = signature(path);
    // Both signatures start equal, so an untouched file is not reported.
    _files.push_back({path, now, now});
}

bool FileWatch::poll()
{
    _changed.clear();
    for (Entry& entry : _files) {
        const Signature now = signature(entry.path);
        const bool settled = now == entry.seen;
        entry.seen = now;
        // After a save turns A into B, the first poll finds seen still A and waits; the second
        // finds B twice and reports it once.
        if (now != entry.known && settled) {
            entry.known = now;
            _changed.push_back(entry.path);
        }
    }
    return !_changed.empty();
}

std::vector<std::string> FileWatch::files() const
{
    std::vector<std::string> paths;
    for (const Entry& entry : _files)
        paths.push_back(entry.path);
    return paths;
}
