/*
 * Checks the lookup of the resources directory on real directories in a TempDir: candidates are
 * derived from the program's directory, and the first one that exists as a directory wins.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "ResourcePath.h"
#include "TempDir.h"

namespace {

TEST(ResourcePath, PrefersAssetsBesideTheProgramThenTheInstalledShareDir)
{
    TempDir root;
    std::string bin = root.file("bin");
    std::filesystem::create_directories(bin);
    EXPECT_EQ(find_resources_dir(bin), "");

    std::filesystem::create_directories(root.file("share/aurelune"));
    // The share directory is a sibling of bin, so it hangs off the parent of the path passed in.
    EXPECT_EQ(find_resources_dir(bin), root.file("share/aurelune"));

    std::filesystem::create_directories(bin + "/assets");
    // Both candidates exist by now, so this result proves the order and not mere presence.
    EXPECT_EQ(find_resources_dir(bin), bin + "/assets");
}

TEST(ResourcePath, AFileNamedLikeTheDirectoryDoesNotCount)
{
    TempDir root;
    root.write("assets", "not a directory");
    EXPECT_EQ(find_resources_dir(root.path()), "");
}

TEST(ResourcePath, CandidatesAreListedInLookupOrder)
{
    EXPECT_EQ(resource_candidates("/opt/x/bin"),
              (std::vector<std::string>{"/opt/x/bin/assets", "/opt/x/share/aurelune"}));
    // The parent of /bin is the root, which must give /share and not //share.
    EXPECT_EQ(resource_candidates("/bin"), (std::vector<std::string>{"/bin/assets", "/share/aurelune"}));
}

TEST(ResourcePath, ExecutableDirIsWhereThisTestLives)
{
    std::string dir = executable_dir();
    ASSERT_FALSE(dir.empty());
    EXPECT_TRUE(std::filesystem::exists(dir + "/unit_tests"));
}

} // namespace
