/*
 * Ends a failed check by throwing while the calling thread has a KORAssertScope open, and by
 * printing the text and aborting otherwise.
 */
#include "KORAssert.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
// A count, not a flag, so closing a nested scope leaves the outer one in force.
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
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", text.c_str());
    std::abort();
}
