// Start-up phases for --stats: one line per phase with the milliseconds it took, on standard
// output, in the same form as the script's own phases.
//
//   StartupPhases phases(enabled);
//   phases.end("window and context");   // the time since the previous end (or since creation)
//   phases.total("total to the first frame");
#pragma once

#include <chrono>

class StartupPhases {
public:
    explicit StartupPhases(bool enabled);

    void end(const char* name);
    void total(const char* name) const;

private:
    static void print(const char* name, std::chrono::steady_clock::time_point since);

    bool _enabled;
    std::chrono::steady_clock::time_point _start;
    std::chrono::steady_clock::time_point _phase_start;
};
