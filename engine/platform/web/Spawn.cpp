// A page starts no processes. The one place that would (a recording's encoder) is refused before
// it is reached; this keeps the link whole and says so should it ever be reached.
#include <cerrno>
#include <spawn.h>

extern "C" int posix_spawnp(pid_t* /*pid*/, const char* /*file*/, const posix_spawn_file_actions_t* /*actions*/,
                            const posix_spawnattr_t* /*attributes*/, char* const /*argv*/[], char* const /*envp*/[])
{
    return ENOSYS;
}
