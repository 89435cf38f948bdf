/*
 * Checks that the two whole-file readers, one returning a string and the other a byte vector, give
 * back exactly the bytes on disk, and an empty result for a path they cannot read.
 */
#include <gtest/gtest.h>

#include "KORFileUtils.h"
#include "TempDir.h"

namespace {

TEST(FileUtils, ReadsEveryByteIncludingNulAndCarriageReturns)
{
    TempDir dir;
    // The explicit length of 9 keeps what follows the first NUL; from the literal alone the string
    // would end after "ab".
    const std::string bytes("ab\0cd\r\n\xff\0", 9);
    std::string path = dir.write("mixed.bin", bytes);

    std::string as_string = KORFileUtils::read_file_to_string(path);
    EXPECT_EQ(as_string.size(), 9u);
    EXPECT_EQ(as_string, bytes);

    std::vector<unsigned char> as_bytes = KORFileUtils::read_file(path);
    EXPECT_EQ(std::string(as_bytes.begin(), as_bytes.end()), bytes);
}

TEST(FileUtils, MissingEmptyAndDirectoryGiveEmptyResults)
{
    TempDir dir;
    std::string empty = dir.write("empty.txt", "");
    for (const std::string& path : {dir.file("missing.txt"), empty, dir.path()}) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(KORFileUtils::read_file_to_string(path).empty());
        EXPECT_TRUE(KORFileUtils::read_file(path).empty());
    }
}

TEST(FileUtils, ReadsAFileLargerThanOneBuffer)
{
    TempDir dir;
    // The odd 17 bytes leave a partial last block, and the fill repeats every 251 bytes, out of
    // step with power-of-two buffers, so a lost or doubled block shows.
    std::string big(3 * 1024 * 1024 + 17, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 31 % 251);
    std::string path = dir.write("big.bin", big);
    EXPECT_EQ(KORFileUtils::read_file_to_string(path), big);
    EXPECT_EQ(KORFileUtils::read_file(path).size(), big.size());
}

} // namespace
