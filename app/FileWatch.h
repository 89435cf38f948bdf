// Notices when files a show was loaded from are saved again.
//
//   FileWatch watch;
//   watch.add(script_path);            // remembers the file as it is now
//   every 50 ms or so:
//   if (watch.poll()) reload(watch.changed());
//
// Files are compared by size, modification time and inode, so an editor that saves by writing
// a new file and renaming it over the old counts as a change, as does a file that appears or
// goes away. A change is reported once the file has looked the same on two polls in a row: an
// editor that writes in steps is not caught halfway, at the cost of one poll's wait.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class FileWatch {
public:
    struct Signature {
        bool exists = false;
        int64_t size = 0;
        int64_t modified_ns = 0;
        uint64_t inode = 0;
        bool operator==(const Signature& other) const;
        bool operator!=(const Signature& other) const { return !(*this == other); }
    };

    // Watches `path` from its present state. A path already watched keeps its state: a show
    // loaded again notes its files again, and a save made meanwhile must still count.
    void add(const std::string& path);
    void clear() { _files.clear(); }
    // True when a file changed since it was added or last reported and has settled; the
    // change is then taken as seen.
    bool poll();
    // The files the last poll reported.
    const std::vector<std::string>& changed() const { return _changed; }
    std::vector<std::string> files() const;

    static Signature signature(const std::string& path);

private:
    struct Entry {
        std::string path;
        Signature known;      // as loaded, or as last reported
        Signature seen;       // as the last poll found it
    };
    std::vector<Entry> _files;
    std::vector<std::string> _changed;
};
