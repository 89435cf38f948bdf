// Finds the directory that holds the show's asset files, from the program's own location:
// <exe dir>/assets in the build tree, <prefix>/share/aurelune after installation.
#pragma once

#include <string>
#include <vector>

// The places looked in, in order, for a program that lives in `exe_dir`.
std::vector<std::string> resource_candidates(const std::string& exe_dir);

// The first candidate that is a directory, or "" when none is.
std::string find_resources_dir(const std::string& exe_dir);

// The directory of the running executable (from /proc/self/exe), or "" if it cannot be read.
std::string executable_dir();

// find_resources_dir for the running program.
std::string get_resources_path();
