// Start-up touches a few hundred megabytes of fresh memory: decoded images, mipmaps and the
// texture storage the GL driver zeroes. Faulted in 4 KiB at a time that is a large part of the
// start-up on some machines (about two fifths of it under the software rasteriser on a virtual
// machine).
// glibc's allocator asks for transparent huge pages when its `glibc.malloc.hugetlb` tunable is
// set, but it reads tunables only as a process starts; so, where the kernel grants huge pages
// only on request, the program starts itself once more with the tunable added.
//
//   int main(int argc, char** argv) { reexec_with_huge_page_malloc(argv); ... }
//
// A tunables setting that already names `glibc.malloc.hugetlb` is left as it is: setting it to 0
// turns this off. The environment the program runs with, and hands to the processes it starts,
// is the one it was given.
#pragma once

#include <optional>
#include <string>

// The tunables value to restart with, or nothing when a restart would not help: `thp_enabled` is
// the text of the kernel's transparent_hugepage/enabled file, `tunables` the current
// GLIBC_TUNABLES (null when unset).
std::optional<std::string> huge_page_tunables(const char* tunables, const std::string& thp_enabled);

// Replaces the process by the same program with huge pages for malloc, when that helps; returns
// when it does not or when the restart fails. Call it first in main.
void reexec_with_huge_page_malloc(char** argv);
