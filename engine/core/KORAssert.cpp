/*
 * Ends the program on a failed check, or throws while the thread has a KORAssertScope open. Both
 * failure functions build their text first, then choose by the same counter.
 */
#include "KORAssert.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
// A count rather than a flag, so closing an inner scope leaves the outer one in force; per thread,
// so a scope does not change how other threads fail.
thread_local int g_throwing_scopes = 0;
}

KORAssertScope::KORAssertScope()
{
    ++g_throwing_scopes;
}

KORAssertScope::~KORAssertScope()
{
    --g_throwing_scopes;
}

void kor_assert_failed(const char* expression, const char* function, const char* file, int line)
{
    std::string text = std::string("Assertion failed: (") + expression + "), function " + function + ", file " + file +
                       ", line " + std::to_string(line) + ".";
    if (g_throwing_scopes > 0)
        throw KORAssertionError(text);
    // Flushed first, so that output printed earlier is not lost in the abort.
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", text.c_str());
    std::abort();
}

void kor_argument_failed(int position, const std::string& expected, const std::string& got, const char* function,
                         const char* file, int line)
{
    const std::string why = expected + " expected, got " + got;
    if (g_throwing_scopes > 0)
        throw KORArgumentError(position, why);
    std::fflush(stdout);
    std::fprintf(stderr, "Bad argument #%d to %s (%s), file %s, line %d.\n", position, function, why.c_str(), file, line);
    std::abort();
}

bool kor_is_finite(double value)
{
    return std::isfinite(value);
}

std::string kor_describe_value(double value)
{
    if (std::isnan(value))
        return "nan";
    char text[32];
    // Enough digits to tell the value from the bound it failed (0.1 from 0.1000001), and no more.
    std::snprintf(text, sizeof text, "%.7g", value);
    return text;
}
