/*
 * Spawns a program with its output tied to two pipes, gathers both until they close or time runs
 * out, then reaps it and turns its wait status into one number. The argument and environment
 * strings are built first and must stay alive until the spawn, which sees only pointers into them.
 * An optional callback runs on a second thread while this one reads, and is joined before the
 * result is returned.
 */
#include "RunProgram.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Inherited entries named in unset or set are dropped before the set entries are appended, so no
// inherited value competes with its replacement. A name in both lists ends up set.
std::vector<std::string> build_environment(const ProgramEnv& env)
{
    // Cuts at the first '=', so a value may contain more of them; an entry without one is its own
    // name.
    auto name_of = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> result;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        bool drop = false;
        for (const std::string& name : env.unset)
            drop = drop || name_of(entry) == name;
        for (const std::string& replacement : env.set)
            drop = drop || name_of(entry) == name_of(replacement);
        if (!drop)
            result.push_back(entry);
    }
    result.insert(result.end(), env.set.begin(), env.set.end());
    return result;
}

// The pointers lead into the caller's strings, which must not be changed or destroyed while they
// are in use. The closing null marks the end of the list for posix_spawn.
std::vector<char*> pointers_to(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (std::string& s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

ProgramResult run_program(const std::string& path, const std::vector<std::string>& args, const ProgramEnv& env,
                          double timeout_seconds, const std::function<void(int pid)>& while_running)
{
    ProgramResult result;
    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0)
        return result;

    // These actions run in the child in the order added: the pipe ends are duplicated onto 1 and 2
    // before everything from 3 up is closed.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
    posix_spawn_file_actions_addclose(&actions, err_pipe[0]);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // What the program hands on to programs it starts is then its own doing, not the test's.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // Changes the child's directory only. It happens before the program is executed, so a relative
    // path is looked up from there.
    if (!env.directory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, env.directory.c_str());

    std::vector<std::string> argv_strings{path};
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    std::vector<std::string> env_strings = build_environment(env);
    std::vector<char*> argv_ptrs = pointers_to(argv_strings);
    std::vector<char*> env_ptrs = pointers_to(env_strings);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (env.own_process_group) {
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        // Group 0 means a new group whose id is the child's own process id.
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, path.c_str(), &actions, &attributes, argv_ptrs.data(), env_ptrs.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // The reads below see end of file only when no write end is left open, so the parent must give
    // up its copies.
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (spawned != 0) {
        close(out_pipe[0]);
        close(err_pipe[0]);
        // posix_spawn returns the error number instead of setting errno. exit_status stays at -1
        // here.
        result.err = std::string("spawn failed: ") + std::strerror(spawned);
        return result;
    }

    std::thread helper;
    if (while_running)
        helper = std::thread(while_running, static_cast<int>(pid));

    // A steady clock keeps the limit unaffected by changes to the system time.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_seconds);
    struct pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open_streams = 2;
    while (open_streams > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            // Output read so far is kept, and death by SIGKILL, signal 9, is reported as 137.
            kill(pid, SIGKILL);
            break;
        }
        // Waiting on both pipes at once keeps the program from stalling on a full one while the
        // other is being read.
        int ready = poll(fds, 2, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            // A hang-up can arrive with data still in the pipe, so it leads to a read as well, and
            // the stream is closed only when read returns no bytes.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            char buffer[4096];
            ssize_t n = read(fds[i].fd, buffer, sizeof(buffer));
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                // poll skips negative descriptors, so the other stream can go on alone.
                fds[i].fd = -1;
                --open_streams;
            }
        }
    }
    for (auto& fd : fds)
        if (fd.fd >= 0)
            close(fd.fd);

    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // The callback has to return by itself, since this waits for it however long it takes.
    if (helper.joinable())
        helper.join();
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}
