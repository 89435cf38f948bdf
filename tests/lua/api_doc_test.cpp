/*
 * Runs the generator without arguments and compares its output, byte for byte, with the committed
 * reference, so a changed registration fails until that is updated.
 */
#include <gtest/gtest.h>

#include "KORFileUtils.h"
#include "RunProgram.h"

namespace {

TEST(ApiDoc, TheCommittedReferenceMatchesTheRegistrations)
{
    ProgramResult generated = run_program(LUA_API_DOC_EXE, {});
    ASSERT_EQ(generated.exit_status, 0) << generated.err;
    std::string committed = KORFileUtils::read_file_to_string(LUA_API_DOC_FILE);
    EXPECT_TRUE(generated.out == committed)
        << "docs/lua-api.md is out of date: cmake --build build --target lua_api_doc_update";
}

} // namespace
