/*
 * Checks openSoundFile on WAV and FLAC samples: the listing, the samples themselves, and the
 * failures. The samples are compared with the formulas in samples.h, in whole passes and in reads
 * that jump about, because a reader has to give the same values whatever was read before. Failures
 * come at two moments: some files are refused when opened, while a damaged FLAC stream opens and
 * fails only as its frames are read, which readThrough brings out.
 */
#include "platform/formats/soundfile.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/formats/tests/samples.h"

namespace {

using samples::file;

// Records a failed opening without stopping the test; callers assert the pointer before they use
// it.
std::unique_ptr<FormatFile> openGood(const std::string& name) {
    std::unique_ptr<FormatFile> f;
    const FormatStatus s = openSoundFile(file(name), f);
    EXPECT_TRUE(s.ok()) << s.message;
    return f;
}

// The range follows from the width: 16 bits give -32768 to 32767, 24 bits -8388608 to 8388607.
// 8-bit WAV samples are unsigned, 0 to 255, and floating ones have a full scale of -1 to 1.
TEST(SoundFile, ChannelsPeriodAndFullScaleOfEveryWidth) {
    struct Case {
        const char* name;
        int channels;
        double period;
        std::string source;
        SampleKind kind;
        int bits;
        double lowest, highest;
        std::uint64_t length;
    } cases[] = {
        {"s16.wav", 3, 1.0 / 48000, "sample rate 48000 Hz", SampleKind::integer, 16, -32768, 32767, 1000},
        {"s16.flac", 3, 1.0 / 48000, "sample rate 48000 Hz", SampleKind::integer, 16, -32768, 32767, 1000},
        {"s24.wav", 1, 1.0 / 1000, "sample rate 1000 Hz", SampleKind::integer, 24, -8388608, 8388607, 1000},
        {"s24.flac", 1, 1.0 / 1000, "sample rate 1000 Hz", SampleKind::integer, 24, -8388608, 8388607, 1000},
        {"u8.wav", 1, 1.0 / 8000, "sample rate 8000 Hz", SampleKind::integer, 8, 0, 255, 256},
        {"f32.wav", 1, 1.0 / 2000, "sample rate 2000 Hz", SampleKind::floating, 32, -1, 1, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = openGood(c.name);
        ASSERT_TRUE(f);
        const FormatContents& got = f->contents();
        std::vector<std::string> names;
        for (int i = 1; i <= c.channels; ++i) names.push_back("ch" + std::to_string(i));
        EXPECT_EQ(samples::names(got), names);
        EXPECT_EQ(got.length, c.length);
        EXPECT_EQ(got.period, c.period);
        EXPECT_EQ(got.periodSource, c.source);
        EXPECT_EQ(got.timeUnit, "s");
        // A sound file has no series of times; the period alone places its samples.
        EXPECT_FALSE(got.times);
        EXPECT_TRUE(got.skipped.empty());
        for (const SeriesInfo& s : got.channels) {
            EXPECT_EQ(s.kind, c.kind);
            EXPECT_EQ(s.bits, c.bits);
            EXPECT_EQ(s.lowest, c.lowest);
            EXPECT_EQ(s.highest, c.highest);
            EXPECT_TRUE(s.fullScale);
            EXPECT_EQ(s.unit, "");
        }
    }
}

TEST(SoundFile, SamplesAreTheFilesOwnIntegersInAnyOrderOfReads) {
    for (const char* name : {"s16.wav", "s16.flac"}) {
        auto f = openGood(name);
        ASSERT_TRUE(f);
        // 333 leaves a last block of a single sample, as 3 * 333 is 999.
        for (std::size_t block : {1000u, 333u, 1u}) {
            SCOPED_TRACE(std::string(name) + " in blocks of " + std::to_string(block));
            // Each channel over the whole length, then the next one.
            for (int ch = 0; ch < 3; ++ch) {
                // Each channel starts again at sample 0 after the one before was read to the end,
                // so the reader has to go back in the file.
                const auto v = samples::readAll<std::int64_t>(*f, f->contents().channels[ch], block);
                ASSERT_EQ(v.size(), 1000u);
                for (int i = 0; i < 1000; ++i) ASSERT_EQ(v[i], samples::sound16(i, ch)) << i << " " << ch;
            }
        }
        // A block's channels in turn, then one before it, as reals.
        std::vector<double> four(4);
        for (int ch = 0; ch < 3; ++ch) {
            ASSERT_TRUE(f->readReals(f->contents().channels[ch], 500, four).ok());
            // Channel 0 wraps within these four: sample 500 is 65500 - 32768 = 32732, and sample
            // 501 is 95 - 32768 = -32673.
            for (int i = 0; i < 4; ++i) EXPECT_EQ(four[i], static_cast<double>(samples::sound16(500 + i, ch)));
        }
        // 996 is the last start for four samples; the read after it goes back to the beginning.
        ASSERT_TRUE(f->readReals(f->contents().channels[0], 996, four).ok());
        EXPECT_EQ(four[3], static_cast<double>(samples::sound16(999, 0)));
        ASSERT_TRUE(f->readReals(f->contents().channels[1], 0, four).ok());
        EXPECT_EQ(four[1], static_cast<double>(samples::sound16(1, 1)));
        // 997 + 4 is 1001, one past the end, so the read must fail.
        EXPECT_FALSE(f->readReals(f->contents().channels[1], 997, four).ok());
    }
    for (const char* name : {"s24.wav", "s24.flac"}) {
        SCOPED_TRACE(name);
        auto f = openGood(name);
        ASSERT_TRUE(f);
        const auto v = samples::readAll<std::int64_t>(*f, f->contents().channels[0], 128);
        ASSERT_EQ(v.size(), 1000u);
        // The values climb from -8388608 to 8005981, nearly the whole 24-bit range, so a lost sign
        // or top byte would show.
        for (int i = 0; i < 1000; ++i) ASSERT_EQ(v[i], samples::sound24(i)) << i;
    }
    auto u8 = openGood("u8.wav");
    ASSERT_TRUE(u8);
    const auto bytes = samples::readAll<std::int64_t>(*u8, u8->contents().channels[0], 100);
    ASSERT_EQ(bytes.size(), 256u);
    // Sample i is i itself: the bytes come back as stored, not shifted to be centred on zero.
    for (int i = 0; i < 256; ++i) ASSERT_EQ(bytes[i], i);
    auto f32 = openGood("f32.wav");
    ASSERT_TRUE(f32);
    const auto reals = samples::readAll<double>(*f32, f32->contents().channels[0], 250);
    ASSERT_EQ(reals.size(), 1000u);
    // The file holds 32-bit floats, so the expected value is rounded to float before it is
    // widened; the plain double would differ in its last bits.
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(reals[i], static_cast<float>(i * 0.001 - 0.5)) << i;
    std::vector<std::int64_t> ints(1);
    EXPECT_FALSE(f32->readIntegers(f32->contents().channels[0], 0, ints).ok());
}

// Reads a file's one channel in blocks until one fails.
FormatStatus readThrough(FormatFile& f) {
    std::vector<std::int64_t> block(4096);
    for (std::uint64_t at = 0; at < f.contents().length; at += block.size()) {
        // The last block is cut to what remains: 200000 samples make 48 blocks of 4096 and one of
        // 3392.
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), f.contents().length - at));
        FormatStatus s = f.readIntegers(f.contents().channels[0], at, std::span(block.data(), n));
        if (!s.ok()) return s;
    }
    // A default FormatStatus counts as success, also for a file of length 0, where the loop does
    // not run.
    return {};
}

TEST(SoundFile, BadFilesFailWithTheFileAndTheCause) {
    struct Case {
        const char* name;
        FormatFailure failure;
        std::string message;  // after "PATH: "
    } cases[] = {
        {"cut.wav", FormatFailure::truncated, "truncated: its header announces 6000 bytes of samples, "},
        {"junk.wav", FormatFailure::notFormat, "not a sound file ("},
        {"nothing.wav", FormatFailure::unreadable, "cannot be read: No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<FormatFile> f;
        const FormatStatus s = openSoundFile(file(c.name), f);
        EXPECT_EQ(s.failure, c.failure);
        const std::string start = file(c.name) + ": " + c.message;
        // Only the start is compared, and the whole message is printed when it differs.
        EXPECT_EQ(s.message.substr(0, start.size()), start) << s.message;
        EXPECT_FALSE(f);
    }
    // A FLAC stream says its length first: what is cut or damaged shows
    // while it is read.
    auto good = openGood("long.flac");
    ASSERT_TRUE(good);
    // The intact stream must pass through the same helper, so that the failures below can be put
    // down to the files.
    EXPECT_TRUE(readThrough(*good).ok());
    struct ReadCase {
        const char* name;
        FormatFailure failure;
        std::string message;
    } reads[] = {
        {"cut.flac", FormatFailure::damaged, "damaged: the frames from "},
        {"bad.flac", FormatFailure::damaged, "damaged: "},
    };
    for (const ReadCase& c : reads) {
        SCOPED_TRACE(c.name);
        auto f = openGood(c.name);
        ASSERT_TRUE(f);
        // The length is still the full one, since it comes from the stream's header and not from
        // the frames present.
        EXPECT_EQ(f->contents().length, 200000u);
        const FormatStatus s = readThrough(*f);
        EXPECT_EQ(s.failure, c.failure);
        const std::string start = file(c.name) + ": " + c.message;
        EXPECT_EQ(s.message.substr(0, start.size()), start) << s.message;
    }
}

}  // namespace
