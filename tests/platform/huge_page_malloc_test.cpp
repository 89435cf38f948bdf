#include <gtest/gtest.h>

#include "HugePageMalloc.h"

namespace {

TEST(HugePageMalloc, RestartsOnlyWhereHugePagesComeOnRequestAndNobodyChoseAlready)
{
    const std::string on_request = "always [madvise] never\n";
    struct Case {
        const char* thp;
        const char* tunables;   // null: unset
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {on_request.c_str(), nullptr, "glibc.malloc.hugetlb=1"},
        {on_request.c_str(), "", "glibc.malloc.hugetlb=1"},
        {on_request.c_str(), "glibc.malloc.arena_max=2", "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1"},
        // The user's own choice, whichever way, stands; so does a restart's own setting.
        {on_request.c_str(), "glibc.malloc.hugetlb=0", std::nullopt},
        {on_request.c_str(), "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1", std::nullopt},
        // Every large mapping already has them, or none can.
        {"[always] madvise never\n", nullptr, std::nullopt},
        {"always madvise [never]\n", nullptr, std::nullopt},
        {"", nullptr, std::nullopt},   // no such file: a kernel without them
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.thp) + " / " + (c.tunables ? c.tunables : "(unset)"));
        EXPECT_EQ(huge_page_tunables(c.tunables, c.thp), c.expected);
    }
}

} // namespace
