/*
 * Times start-up on a steady clock from two marks: end() measures from the previous mark and moves
 * it, total() from construction.
 */
#include "StartupPhases.h"

#include <cstdio>

StartupPhases::StartupPhases(bool enabled)
    : _enabled(enabled), _start(std::chrono::steady_clock::now()), _phase_start(_start)
{
}

void StartupPhases::print(const char* name, std::chrono::steady_clock::time_point since)
{
    std::printf("startup: %-24s %8.1f ms\n", name,
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count());
}

void StartupPhases::end(const char* name)
{
    if (_enabled)
        print(name, _phase_start);
    // Read again after printing, so the printing is not charged to the next phase.
    _phase_start = std::chrono::steady_clock::now();
}

void StartupPhases::total(const char* name) const
{
    if (_enabled)
        print(name, _start);
}
