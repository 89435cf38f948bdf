// What the program's entry does differently where it runs: on the desktop, or in a page in a
// browser. The build chooses the sources, platform/desktop/Platform.cpp or
// platform/web/Platform.cpp.
#pragma once

namespace Platform {

// Whether the program runs in a browser's sandbox, where it starts no processes (a recording's
// encoder) and has no files to write a show into.
bool is_sandboxed();

// The program ends with `status`; a page says so to the page around it.
void ended(int status);

// Where the program shares its thread with the page around it (a browser), a script that stops
// finishing frames holds the page: such a script is stopped, and until then the page is given a
// turn now and then. On the desktop the window answers on its own and the script runs on.
bool stops_stuck_scripts();
void give_page_a_turn();

} // namespace Platform
