// Playback and its clock, on SDL's dummy and disk drivers and on the offline clock.
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "AudioFixtures.h"
#include "KORAssert.h"
#include "KORAudio.h"
#include "KORClock.h"
#include "KORFileUtils.h"
#include "RunProgram.h"
#include "TempDir.h"

namespace {

// Waits in real time, because the device-backed tests compare playback with the wall clock. A
// sleep may run longer than asked, so the bounds that follow one leave some slack.
void sleep_ms(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Each test picks its SDL driver; a developer's real sound card is never used.
class Audio : public testing::Test {
protected:
    // SDL reads the variable when audio is initialised, so it has to be set before init(). A test
    // can still choose another driver at the top of its body.
    void SetUp() override { use_driver("dummy"); }
    // The environment belongs to the whole process, so it is cleared here to keep one test's
    // choice from reaching the next.
    void TearDown() override { unsetenv("SDL_AUDIODRIVER"); }

    static void use_driver(const char* driver) { setenv("SDL_AUDIODRIVER", driver, 1); }

    // Returns an object that is initialised and loaded but not yet playing; the caller still has
    // to call start_playback(). The checks are EXPECT because ASSERT needs a function returning
    // void, so after a failure the object is returned all the same.
    std::unique_ptr<KORAudio> started(const std::string& track)
    {
        auto audio = std::make_unique<KORAudio>();
        EXPECT_TRUE(audio->init());
        EXPECT_TRUE(audio->load_file(track));
        return audio;
    }
};

TEST_F(Audio, NothingPlaysBeforeStartOrAfterAFailedLoad)
{
    KORAudio audio;
    EXPECT_EQ(audio.get_position(), 0u);
    audio.seek(5000);
    audio.set_paused(false);
    audio.set_volume(0.1f);
    EXPECT_EQ(audio.get_position(), 0u);   // nothing to act on before init

    ASSERT_TRUE(audio.init());
    EXPECT_FALSE(audio.load_file("/nonexistent/track.ogg"));
    EXPECT_EQ(audio.get_position(), 0u);
    audio.start_playback();                // plays nothing, crashes nothing
    audio.seek(1000);
    // Gives a clock that was wrongly started time to show itself: 50 ms would be visible in the
    // position.
    sleep_ms(50);
    EXPECT_EQ(audio.get_position(), 0u);
}

// A track that does not load is said once, with the path as given and the reason; the caller
// only decides what to do without it.
TEST_F(Audio, AFailedLoadSaysWhyInOneLine)
{
    TempDir dir;
    const std::string text = dir.write("notes.ogg", "not a track\n");
    const std::string silent = dir.write("empty.ogg", "");
    KORAudio audio;
    ASSERT_TRUE(audio.init());
    struct Case {
        std::string path;
        std::string err;
    };
    // The whole of stderr is compared, so an extra line fails as surely as a wrong one. An empty
    // file opens without error and is therefore reported like the text file, as not being a
    // stream.
    const Case cases[] = {
        {"music/missing.ogg", "audio: cannot read 'music/missing.ogg': No such file or directory\n"},
        {text, "audio: cannot read '" + text + "': not an Ogg Vorbis stream\n"},
        {silent, "audio: cannot read '" + silent + "': not an Ogg Vorbis stream\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(audio.load_file(c.path));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
    }
    // The same object loads a good track after three failures, which shows that a failed load
    // leaves nothing behind that blocks the next. Success prints nothing.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(audio.load_file(AudioTracks::get().short_stereo));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(Audio, LoadFailsBeforeInit)
{
    KORAudio audio;
    EXPECT_FALSE(audio.load_file(AudioTracks::get().short_stereo));
}

TEST_F(Audio, SeekLateInTheTrackReadsBackAndRises)
{
    auto audio = started(AudioTracks::get().long_track);
    audio->start_playback();
    // The long track lasts 156000 ms, so this lands close to its end with enough left for the 300
    // ms played below.
    audio->seek(153173);
    unsigned right_after = audio->get_position();
    EXPECT_GE(right_after, 153173u);
    EXPECT_LT(right_after, 153173u + 20u);
    sleep_ms(300);
    unsigned later = audio->get_position();
    EXPECT_GT(later, right_after + 250u);
    EXPECT_LT(later, right_after + 400u);
}

TEST_F(Audio, PauseHoldsThePositionAndResumeContinuesFromIt)
{
    auto audio = started(AudioTracks::get().short_stereo);
    audio->start_playback();
    sleep_ms(200);
    audio->set_paused(true);
    EXPECT_FALSE(audio->is_playing());
    unsigned held = audio->get_position();
    // 200 ms have passed, and the lower bound allows 50 ms for the device to get going.
    EXPECT_GT(held, 150u);
    sleep_ms(200);
    EXPECT_EQ(audio->get_position(), held);

    audio->seek(1000);   // seeking while paused takes effect at once and stays paused
    EXPECT_EQ(audio->get_position(), 1000u);
    sleep_ms(100);
    EXPECT_EQ(audio->get_position(), 1000u);

    audio->set_paused(false);
    sleep_ms(200);
    unsigned resumed = audio->get_position();
    EXPECT_GT(resumed, 1150u);
    // Playing on from 1000 for 200 ms gives about 1200. Had the 100 ms spent paused been counted
    // too, the reading would be about 1300, which this bound rejects.
    EXPECT_LT(resumed, 1300u);
}

TEST_F(Audio, SeeksOutsideTheTrackClampAndTheEndHolds)
{
    auto audio = started(AudioTracks::get().short_stereo);
    audio->start_playback();
    audio->seek(-500);
    // The seek clamps to 0, but the track is running, so a few milliseconds may already have
    // passed.
    EXPECT_LT(audio->get_position(), 20u);
    audio->seek(60000);
    // The short track is 3000 ms long. The position can be compared exactly because it stands
    // still at the end.
    EXPECT_EQ(audio->get_position(), 3000u);
    sleep_ms(100);
    EXPECT_EQ(audio->get_position(), 3000u);

    // Leaves 100 ms to play, so the 300 ms sleep is sure to run past the end by playing and not by
    // seeking.
    audio->seek(2900);
    sleep_ms(300);
    EXPECT_EQ(audio->get_position(), 3000u);   // ran into the end and stays there
}

TEST_F(Audio, ASecondStartPlaysAgainFromTheBeginning)
{
    auto audio = started(AudioTracks::get().short_stereo);
    audio->start_playback();
    // Moves well away from 0, so that a second start which merely carried on would read about 2500
    // instead of under 20.
    audio->seek(2500);
    audio->set_volume(0.2f);
    audio->start_playback();
    EXPECT_LT(audio->get_position(), 20u);
    // The new channel starts at full volume; only set_volume changes it.
    EXPECT_EQ(audio->get_system()->get_output(), KORSoundSystem::OUTPUT_DEVICE);
    sleep_ms(150);
    EXPECT_GT(audio->get_position(), 100u);
}

// The volume multiplies every sample: it stays within [0, 1], and what is no number is refused.
TEST_F(Audio, TheVolumeStaysBetweenSilenceAndFullScale)
{
    auto audio = started(AudioTracks::get().short_stereo);
    audio->start_playback();
    struct Case {
        float asked, kept;
    };
    // 3e38 is huge but still a finite float, so it clamps to 1 like 8 does; only NaN and the
    // infinities are refused below.
    for (Case c : {Case {0.25f, 0.25f}, Case {8.0f, 1.0f}, Case {-3.0f, 0.0f}, Case {3e38f, 1.0f}}) {
        audio->set_volume(c.asked);
        EXPECT_EQ(audio->get_volume(), c.kept) << c.asked;
    }
    audio->set_volume(0.5f);
    KORAssertScope misuse_is_an_error;
    for (float nonsense : {NAN, INFINITY, -INFINITY})
        EXPECT_THROW(audio->set_volume(nonsense), KORArgumentError) << nonsense;
    // A refused value leaves the earlier volume in place.
    EXPECT_EQ(audio->get_volume(), 0.5f);
}

TEST_F(Audio, PositionFollowsTheWallClockOnTheDummyDriver)
{
    auto audio = started(AudioTracks::get().long_track);
    ASSERT_EQ(audio->get_system()->get_driver(), "dummy");
    audio->start_playback();
    audio->seek(10000);
    const int64_t start_ns = KORClock::monotonic_ns();
    // Held as a double so that the subtraction below is done in floating point; with unsigned
    // operands a position behind the start would wrap to a huge number.
    const double start_ms = audio->get_position();
    unsigned previous = audio->get_position();
    double worst = 0.0;
    while (KORClock::monotonic_ns() - start_ns < 10'000'000'000LL) {
        sleep_ms(37);
        unsigned now_pos = audio->get_position();
        double wall_ms = (KORClock::monotonic_ns() - start_ns) / 1e6;
        ASSERT_GE(now_pos, previous);
        previous = now_pos;
        // Both sides are measured from the same start, so this keeps the largest drift in either
        // direction over the ten seconds, not just the drift at the end.
        worst = std::max(worst, std::abs((now_pos - start_ms) - wall_ms));
    }
    EXPECT_LE(worst, 5.0) << "largest distance between position and wall clock, ms";
}

TEST_F(Audio, FallsBackToTheDummyDriverWhenNoDeviceOpens)
{
    use_driver("no-such-driver");
    // Capture has to begin before started(), since the notice about the missing device is printed
    // during init().
    testing::internal::CaptureStdout();
    auto audio = started(AudioTracks::get().short_stereo);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(audio->get_system()->get_driver(), "dummy");
    // rfind with position 0 can match only at the very start, so this tests for a prefix. The
    // reason inside the brackets is left open.
    EXPECT_EQ(out.rfind("audio: no sound device (", 0), 0u) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    audio->start_playback();
    sleep_ms(150);
    EXPECT_GT(audio->get_position(), 100u);
}

TEST_F(Audio, SpectrumMovesOnlyWhilePlaying)
{
    auto audio = started(AudioTracks::get().short_stereo);
    audio->init_spectrum();
    audio->start_playback();
    sleep_ms(150);
    audio->update_spectrum();
    // The pointers are fetched once and read again after later updates and the reset, so the test
    // relies on the spectrum being rewritten in place.
    const float* left = audio->get_spectrum_left();
    const float* right = audio->get_spectrum_right();
    // The test signal's left tone is 220 Hz: band 220 / (44100 / 512) = 2.55.
    float left_peak = std::max(left[2], left[3]);
    EXPECT_GT(left_peak, 0.1f);
    // 330 / 86.13 = 3.83, which falls between bands 3 and 4, so the larger of the two is taken.
    EXPECT_GT(std::max(right[3], right[4]), 0.1f);   // 330 Hz on the right

    audio->set_paused(true);
    // A copy is needed because left points at the live values; comparing the pointer with itself
    // would pass whatever the update did.
    std::vector<float> before(left, left + 256);
    sleep_ms(60);
    audio->update_spectrum();
    EXPECT_TRUE(std::equal(before.begin(), before.end(), left));

    audio->reset_spectrum();
    for (int k = 0; k < 256; ++k)
        ASSERT_EQ(left[k] + right[k], 0.0f);
}

TEST(AudioOffline, TheCallerDrivesTheClockFrameByFrame)
{
    KORAudio audio;
    // Chosen before init(), which then reports the driver as "offline" and needs no SDL variable.
    audio.use_offline_clock();
    ASSERT_TRUE(audio.init());
    EXPECT_EQ(audio.get_system()->get_driver(), "offline");
    ASSERT_TRUE(audio.load_file(AudioTracks::get().long_track));
    audio.advance_offline_clock(1.0);
    EXPECT_EQ(audio.get_position(), 0u);   // not started yet

    audio.start_playback();
    for (int frame = 1; frame <= 600; ++frame) {
        audio.advance_offline_clock(1.0 / 60.0);
        // The expected value is cut down to whole milliseconds: frame 1 gives 16, frame 2 gives
        // 33, frame 3 gives 50. Equality at frame 3 also means that adding up 1/60 must not fall a
        // hair short and read 49.
        ASSERT_EQ(audio.get_position(), static_cast<unsigned>(frame * 1000 / 60)) << frame;
    }
    sleep_ms(50);
    EXPECT_EQ(audio.get_position(), 10000u);   // wall time does not move it

    audio.set_paused(true);
    audio.advance_offline_clock(1.0);
    EXPECT_EQ(audio.get_position(), 10000u);
    audio.set_paused(false);

    audio.seek(153173);
    EXPECT_EQ(audio.get_position(), 153173u);
    // 153173 + 100000 lies far past the end, so the clock stops at the track's length, 156000.
    audio.advance_offline_clock(100.0);
    EXPECT_EQ(audio.get_position(), 156000u);
}

// A show run again from its start stops the track: its clock reads 0 and stands until the
// next start, which counts from 0 again.
TEST(AudioOffline, AStoppedTrackStartsItsClockAgainFromZero)
{
    KORAudio audio;
    audio.use_offline_clock();
    ASSERT_TRUE(audio.init());
    ASSERT_TRUE(audio.load_file(AudioTracks::get().long_track));
    audio.use_frame_clock();
    audio.start_playback();
    audio.seek(60000);
    // 120 frames add 2000 ms to the seek target, so each advance_frame() is worth a sixtieth of a
    // second.
    for (int frame = 0; frame < 120; ++frame)
        audio.advance_frame();
    EXPECT_EQ(audio.get_position(), 62000u);

    audio.stop_playback();
    EXPECT_EQ(audio.get_position(), 0u);
    EXPECT_FALSE(audio.is_playing());
    // Unlike a pause, which holds the position, a stop puts it at 0, and frames that pass before
    // the next start do not count.
    audio.advance_frame();
    EXPECT_EQ(audio.get_position(), 0u);
    double heard = 0;
    // With nothing playing there is no heard position, and the return value says so; the output
    // argument should be used only after true.
    EXPECT_FALSE(audio.get_heard_position(heard));

    audio.start_playback();
    for (int frame = 0; frame < 60; ++frame)
        audio.advance_frame();
    // 60 frames give 1000, so neither the earlier seek to 60000 nor the frame advanced while
    // stopped is carried over.
    EXPECT_EQ(audio.get_position(), 1000u);
    EXPECT_TRUE(audio.is_playing());
}

// What SDL's disk driver writes is what a speaker would have played.
class AudioDisk : public testing::Test {
protected:
    // Plays about 600 ms of the track from seek_ms into the file raw, and returns the samples from
    // the first audible frame on. Left and right alternate in the result.
    static std::vector<float> play_from(const std::string& track, int64_t seek_ms, const std::string& raw)
    {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
        {
            // Both variables must be set before this object is initialised. The block limits its
            // life: channel and system are destroyed at the closing brace, before the file is
            // read.
            KORSoundSystem system;
            EXPECT_TRUE(system.init());
            EXPECT_EQ(system.get_driver(), "disk");
            // The channel is opened paused, so the seek is done before any sound comes out.
            // Otherwise the file could begin with samples from the start of the track and the
            // comparison would be out of step.
            auto channel = system.play(KORSoundStream::open(track), true);
            channel->set_position_ms(seek_ms);
            channel->set_paused(false);
            sleep_ms(600);
            // The disk driver is a device to the clock: frames handed over, less its buffer.
            unsigned position = channel->get_position_ms();
            // 600 ms of playing less what the device still buffers: the window allows 150 ms below
            // and 100 ms above.
            EXPECT_GT(position, seek_ms + 450);
            EXPECT_LT(position, seek_ms + 700);
        }
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");

        std::string bytes = KORFileUtils::read_file_to_string(raw);
        std::vector<float> samples(bytes.size() / sizeof(float));
        // The file holds raw floats, so the bytes are copied into properly aligned storage. The
        // division above drops an incomplete sample at the end.
        std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
        // SDL writes silence while a device is paused, which it is from opening until the
        // channel starts; the test signal itself is never exactly zero.
        auto first_sound = std::find_if(samples.begin(), samples.end(), [](float v) { return v != 0.0f; });
        // Clearing the lowest bit rounds down to a whole stereo frame. If the first non-zero value
        // is at index 4097, on the right, 4096 are skipped, and the result still begins with a
        // left sample.
        size_t skip = static_cast<size_t>(first_sound - samples.begin()) & ~size_t(1);
        samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(skip));
        return samples;
    }

    // Decodes the track with the named decoder and returns the raw samples on standard output. The
    // atrim filter cuts by sample number, so the result begins at exactly from_frame and not at a
    // nearby packet.
    static ProgramResult ffmpeg_decode(const std::string& track, int64_t from_frame, const std::string& decoder,
                                       const std::string& format)
    {
        return run_program("/usr/bin/ffmpeg", {"-v", "error", "-c:a", decoder, "-i", track, "-af",
                                               "atrim=start_sample=" + std::to_string(from_frame), "-f", format, "-"});
    }
};

TEST_F(AudioDisk, SamplesFromASeekMatchIndependentDecodes)
{
    TempDir dir;
    const std::string track = AudioTracks::get().short_stereo;
    const int64_t seek_ms = 1234;
    // Rounds up to the first frame at or after the seek time: 1234 ms is frame 54419.4, which
    // becomes 54420. A reference cut one frame off would mismatch almost throughout.
    const int64_t seek_frame = (seek_ms * 44100 + 999) / 1000;
    std::vector<float> played = play_from(track, seek_ms, dir.file("out.raw"));
    // 22050 values are a quarter of a second of stereo, well under the 600 ms played, and enough
    // to keep the comparison from passing on next to nothing.
    ASSERT_GT(played.size(), 2u * 44100 / 4);

    // ffmpeg's wrapper of libvorbis seeks and trims by itself and hands out 16-bit samples,
    // truncating x * 32767: every sample we played must quantise to exactly its value.
    ProgramResult wrapped = ffmpeg_decode(track, seek_frame, "libvorbis", "s16le");
    ASSERT_EQ(wrapped.exit_status, 0) << wrapped.err;
    std::vector<int16_t> reference(wrapped.out.size() / sizeof(int16_t));
    std::memcpy(reference.data(), wrapped.out.data(), reference.size() * sizeof(int16_t));
    // The recording stops after about 600 ms while the decode runs to the end of the track, so
    // only the stretch they share is compared.
    size_t compare = std::min(played.size(), reference.size());
    ASSERT_GT(compare, 2u * 44100 / 4);
    // Mismatches are counted instead of stopping at the first, so one message gives both how many
    // there are and where they begin. Starting at compare lets min() find the lowest index.
    size_t mismatches = 0, first_mismatch = compare;
    for (size_t i = 0; i < compare; ++i) {
        float scaled = played[i] * 32767.0f;
        // The cast cuts toward zero, as the reference does: 0.5 * 32767 = 16383.5 becomes 16383.
        // Decoded samples can go beyond full scale, so they are clamped to the 16-bit range first.
        int value = static_cast<int>(std::clamp(scaled, -32768.0f, 32767.0f));
        if (value != reference[i]) {
            first_mismatch = std::min(first_mismatch, i);
            ++mismatches;
        }
    }
    EXPECT_EQ(mismatches, 0u) << "first at sample " << first_mismatch << " of " << compare;

    // ffmpeg's own Vorbis decoder shares no code with libvorbis: its floats agree to rounding.
    ProgramResult native = ffmpeg_decode(track, seek_frame, "vorbis", "f32le");
    ASSERT_EQ(native.exit_status, 0) << native.err;
    std::vector<float> independent(native.out.size() / sizeof(float));
    std::memcpy(independent.data(), native.out.data(), independent.size() * sizeof(float));
    // Computed again because this decode has its own length.
    compare = std::min(played.size(), independent.size());
    float worst = 0.0f;
    for (size_t i = 0; i < compare; ++i)
        worst = std::max(worst, std::abs(played[i] - independent[i]));
    // Two separate decoders round differently in the last bits, so a small tolerance replaces the
    // exact match asked for above.
    EXPECT_LT(worst, 1e-6f);
}

} // namespace
