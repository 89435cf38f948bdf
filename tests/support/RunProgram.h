// Runs a program to completion and collects what it printed and how it ended.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct ProgramResult {
    int exit_status = -1;   // exit code, or 128 + signal number when killed by a signal
    std::string out;
    std::string err;
};

struct ProgramEnv {
    std::vector<std::string> unset;   // variables removed from the inherited environment
    std::vector<std::string> set;     // NAME=value entries added or replaced
    std::string directory = {};       // the working directory to start in; empty keeps the test's
    bool own_process_group = false;   // leads a group of its own, as a terminal's foreground job does
};

// Starts `path` with `args` (argv[0] is `path`), without a shell, with standard input from
// /dev/null and no other descriptor of the test's beyond its own output pipes. Kills it after
// `timeout_seconds` and reports it as killed. `while_running`, when given, runs on another
// thread once the program has started, with its process id (to send its window input, say: other
// programs may have windows of the same title open on the display).
ProgramResult run_program(const std::string& path, const std::vector<std::string>& args,
                          const ProgramEnv& env = {}, double timeout_seconds = 60.0,
                          const std::function<void(int pid)>& while_running = {});
