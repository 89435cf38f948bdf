#include "KORReport.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {
std::function<void(const std::string&)> g_listener;
}

void KORReport::set_listener(std::function<void(const std::string&)> listener)
{
    g_listener = std::move(listener);
}

void kor_report(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::vector<char> text(length > 0 ? static_cast<size_t>(length) + 1 : 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    va_end(again);
    // A driver's log ends in a newline of its own, or several.
    std::string all(text.data());
    while (!all.empty() && all.back() == '\n')
        all.pop_back();
    // What came before on standard output (the script's prints) stays before it.
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", all.c_str());
    if (!g_listener)
        return;
    for (size_t start = 0; start <= all.size();) {
        size_t end = all.find('\n', start);
        if (end == std::string::npos)
            end = all.size();
        g_listener(all.substr(start, end - start));
        start = end + 1;
    }
}
