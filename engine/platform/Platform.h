// What the program's entry does differently where it runs: on the desktop, or in a page in a
// browser. The build chooses the sources, platform/desktop/Platform.cpp or
// platform/web/Platform.cpp.
#pragma once

namespace Platform {

// Whether the program runs in a browser's sandbox, where it starts no processes (a recording's
// encoder), has no files a user edits to watch and none to write a show into.
bool is_sandboxed();

// The program ends with `status`; a page says so to the page around it.
void ended(int status);

} // namespace Platform
