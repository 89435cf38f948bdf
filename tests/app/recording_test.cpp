// Recordings made by the real program from a small frame loop: names ffmpeg could take for
// options or protocols, a disk that fills up, and what the encoder inherits.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <signal.h>

#include <gtest/gtest.h>

#include "KORFileUtils.h"
#include "OggWriter.h"
#include "RunProgram.h"
#include "TempDir.h"

namespace {

const std::string EXE = AURELUNE_EXE;

// Plays LOOP_MUSIC when given, and presents frames until the frame limit closes the window;
// like the show, it still presents the frame on which it sees the request.
const char* const LOOP = R"(
function main()
  local music = os.getenv('LOOP_MUSIC')
  if music then
    vortigo_audio:load_file(music)
    vortigo_audio:start_playback()
  end
  repeat
    vortigo_video:poll_events()
    local last = vortigo_video:should_close_window() ~= 0
    vortigo_video:flip()
  until last
end
)";

const int FRAMES = 6;

class Recording : public testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_FAIL() << "no DISPLAY: run the tests through the test command, which starts Xvfb";
        _script = _dir.write("loop.lua", LOOP);
    }

    ProgramResult record(const std::string& target, std::vector<std::string> env = {})
    {
        env.push_back("SDL_AUDIODRIVER=dummy");
        return run_program(EXE,
                           {"-x", "64", "-y", "64", "-a", "0", "--frames", std::to_string(FRAMES), "--capture", target,
                            "-s", _script},
                           ProgramEnv{{}, env, _dir.path()});
    }

    TempDir _dir;
    std::string _script;
    std::error_code _error;
};

// Names given relative to the working directory, as a user types them: ffmpeg must write each
// to that file, not read it as an option, open a protocol, or send the video to our output.
TEST_F(Recording, VideoNamesReachFfmpegOnlyAsFiles)
{
    for (const char* name : {"-dash.mp4", "take:1.mkv", "pipe:1.mkv"}) {
        SCOPED_TRACE(name);
        const ProgramResult r = record(name);
        EXPECT_EQ(r.exit_status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.find("Lavf"), std::string::npos) << "the container went to standard output";
        const ProgramResult probe = run_program("/usr/bin/ffprobe", {"-v", "error", "-count_frames", "-show_entries",
                                                                     "stream=nb_read_frames", "-of", "csv=p=0",
                                                                     _dir.file(name)});
        EXPECT_EQ(probe.exit_status, 0) << probe.err;
        EXPECT_EQ(probe.out, std::to_string(FRAMES) + "\n");
    }
}

// /dev/full answers every write with ENOSPC, as a full disk does.
TEST_F(Recording, AFullDiskEndsAPngCaptureWithStatus4NamingTheFile)
{
    const std::string frames = _dir.file("frames");
    std::filesystem::create_directory(frames);
    std::filesystem::create_symlink("/dev/full", frames + "/frame_000002.png");
    const ProgramResult r = record(frames + "/");
    EXPECT_EQ(r.exit_status, 4);
    EXPECT_EQ(r.err, "capture: cannot write '" + frames + "/frame_000002.png': No space left on device\n");
    for (const char* written : {"/frame_000000.png", "/frame_000001.png"})
        EXPECT_GT(KORFileUtils::read_file(frames + written).size(), 0u) << written;
}

// The encoder is started while the music plays, with the pipe it reads open: it must get the
// pipe as its standard input and nothing else of ours (no music file, no write end, nothing
// kept from the program's start-up).
TEST_F(Recording, TheEncoderInheritsOnlyItsStandardStreams)
{
    const std::string bin = _dir.file("bin");
    std::filesystem::create_directory(bin);
    std::filesystem::create_symlink(FD_REPORT_EXE, bin + "/ffmpeg");
    const std::string music = _dir.file("music.ogg");
    ASSERT_TRUE(write_ogg(music, 44100, 2, 44100, [](int64_t frame, int) { return 0.3f * std::sin(frame * 0.05f); }));
    const std::string report = _dir.file("fds.txt");
    const ProgramResult r = record("show.mp4", {"PATH=" + bin + ":/usr/bin:/bin", "LOOP_MUSIC=" + music,
                                                "FD_REPORT=" + report});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    ASSERT_TRUE(std::filesystem::exists(report)) << "the stand-in encoder did not run";
    EXPECT_EQ(KORFileUtils::read_file_to_string(report), "");
}

// Ctrl-C at a terminal signals the whole foreground group. The recording is ours to end: an
// encoder that took the signal too would stop on its own and leave frames we still send unwritten.
TEST_F(Recording, CtrlCAtTheTerminalEndsWithAPlayableFile)
{
    const std::string target = _dir.file("cut.mkv");
    ProgramEnv env{{}, {"SDL_AUDIODRIVER=dummy"}, _dir.path(), true};
    const ProgramResult r = run_program(EXE, {"-x", "64", "-y", "64", "-a", "0", "--capture", target, "-s", _script},
                                        env, 60.0, [&](int pid) {
                                            // Frames reach the file only after the encoder's start.
                                            auto written = [&] {
                                                const auto size = std::filesystem::file_size(target, _error);
                                                return !_error && size >= 4096;
                                            };
                                            for (int k = 0; k < 200 && !written(); ++k)
                                                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                                            kill(-pid, SIGINT);
                                        });
    EXPECT_EQ(r.exit_status, 128 + SIGINT) << r.err;
    EXPECT_NE(r.err.find("capture: stopped by signal 2; finishing '" + target + "' with the frames so far\n"),
              std::string::npos)
        << r.err;
    const ProgramResult probe = run_program("/usr/bin/ffprobe", {"-v", "error", "-count_frames", "-show_entries",
                                                                 "stream=nb_read_frames", "-of", "csv=p=0", target});
    EXPECT_EQ(probe.exit_status, 0) << probe.err;
    EXPECT_GT(std::atoi(probe.out.c_str()), 0) << probe.out;
    EXPECT_EQ(probe.err, "");
}

} // namespace
