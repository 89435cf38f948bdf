#include "HugePageMalloc.h"

#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

const char* const TUNABLES = "GLIBC_TUNABLES";
const char* const HUGETLB = "glibc.malloc.hugetlb";
// Set across the restart only: the caller's own tunables, and whether it had any.
const char* const SAVED = "AURELUNE_SAVED_TUNABLES";
const char* const RESTARTED = "AURELUNE_HUGE_PAGE_RESTART";

void restore_environment()
{
    const char* saved = std::getenv(SAVED);
    if (saved && saved[0] == '=')
        setenv(TUNABLES, saved + 1, 1);
    else
        unsetenv(TUNABLES);
    unsetenv(SAVED);
    unsetenv(RESTARTED);
}

// The kernel's setting, read through a descriptor that the restart below does not carry into
// the new program (nor into anything that program starts).
std::string read_thp_mode()
{
    const int fd = open("/sys/kernel/mm/transparent_hugepage/enabled", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "";
    char text[256];
    const ssize_t got = read(fd, text, sizeof text);
    close(fd);
    return got > 0 ? std::string(text, static_cast<size_t>(got)) : std::string();
}

} // namespace

std::optional<std::string> huge_page_tunables(const char* tunables, const std::string& thp_enabled)
{
    // "always": every large mapping is already eligible; "never": asking changes nothing.
    if (thp_enabled.find("[madvise]") == std::string::npos)
        return std::nullopt;
    if (tunables && std::strstr(tunables, HUGETLB))
        return std::nullopt;
    std::string value = tunables && tunables[0] ? std::string(tunables) + ":" : std::string();
    return value + HUGETLB + "=1";
}

void reexec_with_huge_page_malloc(char** argv)
{
    if (std::getenv(RESTARTED)) {
        restore_environment();
        return;
    }
    const char* tunables = std::getenv(TUNABLES);
    std::optional<std::string> value = huge_page_tunables(tunables, read_thp_mode());
    if (!value)
        return;
    // '=' marks "was set", so that an empty setting comes back as empty, not as unset.
    setenv(SAVED, tunables ? (std::string("=") + tunables).c_str() : "", 1);
    setenv(RESTARTED, "1", 1);
    setenv(TUNABLES, value->c_str(), 1);
    // The program's own path rather than /proc/self/exe, whose name would become the process's
    // name ("exe") in ps, top and pkill.
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length > 0) {
        path[length] = '\0';
        execv(path, argv);
    }
    restore_environment();   // the program goes on as it is
}
