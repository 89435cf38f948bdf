// What the engine tells the person running the show ("texture: cannot read 'x.png': No such
// file or directory"): a line on standard error, and to a listener, which live authoring uses
// to show the lines next to the error they may explain.
//
//   kor_report("texture: cannot read '%s': %s", path.c_str(), why);   // the newline is added
//   KORReport::set_listener([](const std::string& line) { ... });      // each line, as printed
#pragma once

#include <functional>
#include <string>

[[gnu::format(printf, 1, 2)]] void kor_report(const char* format, ...);

namespace KORReport {
// One listener for the program, called on the reporting thread; nullptr removes it.
void set_listener(std::function<void(const std::string& line)> listener);
}
