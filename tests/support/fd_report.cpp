// Stands in for a program the tested one starts (ffmpeg, say): writes the descriptors it was
// given beyond its standard streams, one "fd -> target" line each, into the file named by
// FD_REPORT, reads its standard input to the end, and exits 0.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dirent.h>
#include <unistd.h>

int main()
{
    const char* report_path = std::getenv("FD_REPORT");
    if (!report_path)
        return 2;
    std::string report;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir)
        return 2;
    const int own = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
        const int fd = std::atoi(entry->d_name);
        if (entry->d_name[0] == '.' || fd <= 2 || fd == own)
            continue;
        char target[4096] = {};
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        if (readlink(link.c_str(), target, sizeof target - 1) < 0)
            std::strcpy(target, "?");
        report += std::string(entry->d_name) + " -> " + target + "\n";
    }
    closedir(dir);
    FILE* out = std::fopen(report_path, "w");
    if (!out)
        return 2;
    std::fputs(report.c_str(), out);
    std::fclose(out);
    char buffer[65536];
    while (read(0, buffer, sizeof buffer) > 0) {
    }
    return 0;
}
