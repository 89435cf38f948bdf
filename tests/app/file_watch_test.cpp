#include <cstdio>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "FileWatch.h"
#include "TempDir.h"

namespace {

void write(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Moves the file's modification time, as a save within the same clock tick would not.
void touch_later(const std::string& path, long seconds)
{
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    times[1].tv_sec += seconds;
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Every way a saved file differs from the one loaded is reported once, after it settled.
TEST(FileWatch, ReportsEachKindOfSaveOnceItSettles)
{
    struct Case {
        const char* how;
        void (*save)(const std::string& path, const std::string& dir);
    } cases[] = {
        {"same size, new time", [](const std::string& p, const std::string&) { write(p, "b = 2\n"); touch_later(p, 5); }},
        {"longer", [](const std::string& p, const std::string&) { write(p, "a = 1 -- more\n"); }},
        {"renamed over", [](const std::string& p, const std::string& dir) {
             write(dir + "/next", "a = 1\n");
             std::rename((dir + "/next").c_str(), p.c_str());
         }},
        {"deleted", [](const std::string& p, const std::string&) { std::remove(p.c_str()); }},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir.write("show.lua", "a = 1\n");
        FileWatch watch;
        watch.add(path);
        EXPECT_FALSE(watch.poll()) << c.how << ": nothing changed yet";
        c.save(path, dir.path());
        EXPECT_FALSE(watch.poll()) << c.how << ": reported before it settled";
        ASSERT_TRUE(watch.poll()) << c.how;
        EXPECT_EQ(watch.changed(), std::vector<std::string> {path}) << c.how;
        EXPECT_FALSE(watch.poll()) << c.how << ": reported twice";
    }
}

TEST(FileWatch, AFileThatAppearsIsAChange)
{
    TempDir dir;
    const std::string path = dir.file("later.png");
    FileWatch watch;
    watch.add(path);
    EXPECT_FALSE(watch.poll());
    write(path, "x");
    EXPECT_FALSE(watch.poll());
    EXPECT_TRUE(watch.poll());
}

// A file still being written is not reported until it stops changing.
TEST(FileWatch, WaitsForASaveInStepsToFinish)
{
    TempDir dir;
    const std::string path = dir.write("show.lua", "a = 1\n");
    FileWatch watch;
    watch.add(path);
    write(path, "");
    EXPECT_FALSE(watch.poll());
    write(path, "a = 1\nb = 2\n");
    EXPECT_FALSE(watch.poll()) << "a half-written file was reported";
    EXPECT_TRUE(watch.poll());
}

// A show loaded again notes its files again; a save made in between must not be forgotten.
TEST(FileWatch, AddingAWatchedFileAgainKeepsItsPendingChange)
{
    TempDir dir;
    const std::string path = dir.write("show.lua", "a = 1\n");
    FileWatch watch;
    watch.add(path);
    write(path, "a = 2 -- saved while the show loaded\n");
    watch.add(path);
    EXPECT_EQ(watch.files(), std::vector<std::string> {path});
    watch.poll();
    EXPECT_TRUE(watch.poll());
}

} // namespace
