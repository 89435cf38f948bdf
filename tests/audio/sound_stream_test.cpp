/*
 * Checks that KORSoundStream decodes Ogg Vorbis files to interleaved stereo floats with exact
 * lengths and seeks, and how it meets mono, missing and damaged input. Positions, lengths and read
 * counts are in frames, while buffers hold two floats per frame, hence the factors of 2. Tests
 * that need the samples drain the stream through decode_all, which starts wherever the stream
 * stands.
 */
#include <vector>

#include <gtest/gtest.h>

#include "AudioFixtures.h"
#include "KORFileUtils.h"
#include "KORSoundStream.h"

namespace {

// Reads until read returns 0 or less, so an error ends the result just as the end of the track
// does. A block may come back short, and only the 2 * got floats it filled are kept.
std::vector<float> decode_all(KORSoundStream& stream)
{
    std::vector<float> all;
    std::vector<float> buffer(2 * 1000);
    int got;
    while ((got = stream.read(buffer.data(), 1000)) > 0)
        all.insert(all.end(), buffer.begin(), buffer.begin() + 2 * got);
    return all;
}

TEST(SoundStream, ReportsRateChannelsAndExactLength)
{
    auto stream = KORSoundStream::open(AudioTracks::get().short_stereo);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->get_rate(), 44100);
    EXPECT_EQ(stream->get_source_channels(), 2);
    EXPECT_EQ(stream->get_length(), 3 * 44100);
    EXPECT_EQ(decode_all(*stream).size(), static_cast<size_t>(2 * 3 * 44100));
    EXPECT_EQ(stream->tell(), 3 * 44100);
}

TEST(SoundStream, SeekIsSampleExact)
{
    auto whole = KORSoundStream::open(AudioTracks::get().short_stereo);
    ASSERT_NE(whole, nullptr);
    std::vector<float> reference = decode_all(*whole);

    for (int64_t frame : {int64_t(0), int64_t(1), int64_t(4095), int64_t(44100 + 17), int64_t(3 * 44100 - 5)}) {
        SCOPED_TRACE(frame);
        auto stream = KORSoundStream::open(AudioTracks::get().short_stereo);
        ASSERT_TRUE(stream->seek(frame));
        EXPECT_EQ(stream->tell(), frame);
        std::vector<float> tail = decode_all(*stream);
        // The sizes must agree first: std::equal walks the reference by the length of the tail and
        // would run past its end if the tail were longer.
        ASSERT_EQ(tail.size(), reference.size() - 2 * static_cast<size_t>(frame));
        EXPECT_TRUE(std::equal(tail.begin(), tail.end(), reference.begin() + 2 * frame));
    }
}

TEST(SoundStream, SeekOutsideTheTrackClamps)
{
    auto stream = KORSoundStream::open(AudioTracks::get().short_stereo);
    ASSERT_TRUE(stream->seek(-100));
    EXPECT_EQ(stream->tell(), 0);
    // Ten seconds into a three-second track still succeeds and lands on the end, where read gives
    // 0.
    ASSERT_TRUE(stream->seek(10 * 44100));
    EXPECT_EQ(stream->tell(), 3 * 44100);
    float buffer[64];
    EXPECT_EQ(stream->read(buffer, 32), 0);
}

TEST(SoundStream, MonoIsDuplicatedIntoBothChannels)
{
    auto stream = KORSoundStream::open(AudioTracks::get().short_mono);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->get_source_channels(), 1);
    std::vector<float> all = decode_all(*stream);
    ASSERT_EQ(all.size(), static_cast<size_t>(2 * 2 * 22050));
    bool any_signal = false;
    for (size_t i = 0; i < all.size(); i += 2) {
        ASSERT_EQ(all[i], all[i + 1]) << i;
        any_signal = any_signal || all[i] != 0.0f;
    }
    // Silence would pass the comparison above, so at least one sample must be nonzero.
    EXPECT_TRUE(any_signal);
}

TEST(SoundStream, BadFilesDoNotOpen)
{
    TempDir dir;
    std::string ogg = KORFileUtils::read_file_to_string(AudioTracks::get().short_stereo);
    std::string header_only = dir.write("header_only.ogg", ogg.substr(0, 58));
    std::string not_ogg = dir.write("text.ogg", "OggS but not really an Ogg Vorbis stream at all");
    std::string empty = dir.write("empty.ogg", "");
    for (const std::string& path : {dir.file("missing.ogg"), empty, not_ogg, header_only, dir.path()}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(KORSoundStream::open(path), nullptr);
    }
}

TEST(SoundStream, TruncatedAndCorruptedFilesDecodeWhatTheyCan)
{
    TempDir dir;
    std::string ogg = KORFileUtils::read_file_to_string(AudioTracks::get().short_stereo);
    std::string corrupted = ogg;
    // XOR with a nonzero value changes every byte it touches; the first third of the file stays
    // intact.
    for (size_t i = ogg.size() / 3; i < ogg.size() / 3 + 2000; i += 7)
        corrupted[i] = static_cast<char>(corrupted[i] ^ 0x5a);
    const std::string cases[] = {dir.write("truncated.ogg", ogg.substr(0, ogg.size() / 2)),
                                 dir.write("corrupted.ogg", corrupted)};
    for (const std::string& path : cases) {
        SCOPED_TRACE(path);
        auto stream = KORSoundStream::open(path);
        if (!stream)
            continue;   // refusing is fine; crashing or reading past a buffer is not
        std::vector<float> all = decode_all(*stream);
        // Damage may cost samples but must not add many: the cap is the full 264600 floats plus
        // 4096 frames of slack.
        EXPECT_LE(all.size(), static_cast<size_t>(2 * 3 * 44100 + 2 * 4096));
        // Seeking back must work even after damage. The second decode has no expected result; it
        // only has to finish.
        EXPECT_TRUE(stream->seek(stream->get_length() / 2));
        decode_all(*stream);
    }
}

} // namespace
