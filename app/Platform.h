// What the program's entry does differently where it runs: the desktop, or a page in a browser
// (app/web/PlatformWeb.cpp, chosen by the build).
#pragma once

#include "CommandLineOptions.h"

namespace Platform {

// The option on the command line that cannot work here, as the user wrote it ("--capture"), or
// null. A page starts no processes (a recording's encoder), has no files a user edits to watch
// and none to write a show into.
const char* unavailable_option(const CommandLineOptions& options);

// The program ends with `status`; a page says so to the page around it.
void ended(int status);

} // namespace Platform
