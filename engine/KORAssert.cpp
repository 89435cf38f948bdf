#include "KORAssert.h"

#include <cstdio>
#include <cstdlib>

void kor_assert_failed(const char* expression, const char* function, const char* file, int line)
{
    std::fflush(stdout);
    std::fprintf(stderr, "Assertion failed: (%s), function %s, file %s, line %d.\n", expression, function, file,
                 line);
    std::abort();
}
