// Reading a recording again at its own channels, in any order, gives exactly what the loader
// decoded: every sample in its place, damage silent where the loader made it silent, the same length
// and the same words for what was mended.
#include "analysis/DecodedRecordingReader.h"
#include "analysis/TrackLoader.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/DamagedFiles.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

using namespace vl;

namespace
{
constexpr double fileRate = 44100.0;

class DecodedRecordingReaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        formats.registerBasicFormats();
        folder.createDirectory();
    }

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    juce::MemoryBlock bytesOf (const juce::String& name) const
    {
        juce::MemoryBlock bytes;
        file (name).loadFileAsData (bytes);
        return bytes;
    }

    juce::File write (const juce::String& name, const juce::MemoryBlock& bytes, size_t size) const
    {
        EXPECT_TRUE (file (name).replaceWithData (bytes.getData(), size));
        return file (name);
    }

    /** Every frame the decoder gives with all channels, interleaved. */
    std::vector<float> decodeAllChannels (const juce::File& f)
    {
        auto decoder = openRecordingDecoder (formats, f);
        std::vector<float> out;

        if (decoder == nullptr)
            return out;

        decoder->allChannels = true;

        while (! decoder->finished && decoder->readNext (out))
        {
        }

        return out;
    }

    test::TempHome home;
    juce::AudioFormatManager formats;
    juce::File folder = home.folder().getChildFile ("recordings");
    // 11 s: several stretches, and fewer than 128 frames for the FLAC fixture makers.
    const std::vector<float> left = test::makeSpeechLike (fileRate, 11 * 44100, 1);
    const std::vector<float> right = test::makeSpeechLike (fileRate, 11 * 44100, 2);
};
} // namespace

TEST_F (DecodedRecordingReaderTest, readsInAnyOrderExactlyWhatTheLoaderDecoded)
{
    ASSERT_TRUE (test::writeAudioFile (file ("clean.flac"), { left, right }, fileRate, 16));
    ASSERT_TRUE (test::writeAudioFile (file ("clean24.flac"), { left }, fileRate, 24));
    ASSERT_TRUE (test::writeAudioFile (file ("clean.ogg"), { left, right }, fileRate, 16));
    const auto flac = bytesOf ("clean.flac");
    const auto ogg = bytesOf ("clean.ogg");
    const auto frames = test::flacFrames (flac);
    ASSERT_EQ (frames.size(), 120u);  // 119 frames of 4096 samples, the last one short

    auto flipped = flac;
    flipped[(frames[70] + frames[71]) / 2] ^= 0x10;
    auto holed = ogg;
    for (size_t i = 0; i < 64; ++i)
        holed[ogg.getSize() / 2 + i] = (char) (0x5a ^ (i * 37));

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        size_t size;
        int bits;  // 0: floats
    };

    std::vector<Case> cases {
        { "clean.flac", flac, flac.getSize(), 16 },
        { "clean24.flac", bytesOf ("clean24.flac"), bytesOf ("clean24.flac").getSize(), 24 },
        { "clean.ogg", ogg, ogg.getSize(), 0 },
        { "lost.flac", test::withoutFlacFrames (flac, 50, 52), 0, 16 },
        { "flipped.flac", flipped, flipped.getSize(), 16 },
        { "cut.flac", flac, flac.getSize() * 7 / 10, 16 },
        { "holed.ogg", holed, holed.getSize(), 0 },
        { "cut.ogg", ogg, ogg.getSize() * 6 / 10, 0 },
    };

    if (test::haveLame())
    {
        ASSERT_TRUE (test::writeAudioFile (file ("stereo.wav"), { left, right }, fileRate, 16));
        ASSERT_TRUE (test::encodeMp3 (file ("stereo.wav"), file ("clean.mp3")));
        auto mp3 = bytesOf ("clean.mp3");
        for (size_t i = 0; i < 2000; ++i)
            mp3[mp3.getSize() / 2 + i] = (char) (0x5a ^ (i * 37));
        cases.push_back ({ "damaged.mp3", mp3, mp3.getSize(), 0 });
    }

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto recording = write (c.name, c.bytes, c.size > 0 ? c.size : c.bytes.getSize());
        const auto reference = decodeAllChannels (recording);
        TrackAudio loaded;
        ASSERT_EQ (loadTrackAudio (formats, recording, fileRate, loaded, {}), "");

        auto reader = DecodedRecordingReader::open (recording);
        ASSERT_NE (reader, nullptr);
        const auto channels = (int) reader->numChannels;
        ASSERT_GE (channels, 1);
        const auto length = (int64_t) reference.size() / channels;
        EXPECT_EQ (reader->usesFloatingPointData, c.bits == 0);
        EXPECT_EQ ((int) reader->bitsPerSample, c.bits == 0 ? 32 : c.bits);

        // A clean file gives each channel as written (within a step of 16 bits for FLAC, far nearer
        // its own source than the other for Ogg Vorbis); with or without damage, the channels' mix is
        // the loader's decode, sample for sample.
        if (juce::String (c.name).startsWith ("clean"))
        {
            for (int ch = 0; ch < channels; ++ch)
            {
                double own = 0.0, other = 0.0, worst = 0.0;
                for (int64_t i = 0; i < length; ++i)
                {
                    const auto x = (double) reference[(size_t) (i * channels + ch)];
                    const auto d = std::abs (x - (ch == 0 ? left : right)[(size_t) i]);
                    own += d;
                    worst = std::max (worst, d);
                    other += std::abs (x - (ch == 0 ? right : left)[(size_t) i]);
                }
                if (c.bits > 0)
                    EXPECT_LE (worst, 1.0 / 32768) << ch;
                else
                    EXPECT_LT (own * 4.0, other) << ch;
            }
        }

        ASSERT_EQ (length, loaded.size());
        int64_t mixWrong = 0;
        for (int64_t i = 0; i < length; ++i)
        {
            float sum = 0.0f;
            for (int ch = 0; ch < channels; ++ch)
                sum += reference[(size_t) (i * channels + ch)];
            mixWrong += (channels == 1 ? sum : sum / (float) channels) != loaded.data()[i];
        }
        EXPECT_EQ (mixWrong, 0);

        // Samples of [at, at + count) the reader doesn't give as the decode has them (silence
        // outside): integers left-justified, floats as their bits.
        const auto wrongIn = [&] (DecodedRecordingReader& r, int64_t at, int count) -> int64_t
        {
            std::vector<std::vector<int>> samples ((size_t) channels, std::vector<int> ((size_t) count, 1));
            std::vector<int*> pointers;
            for (auto& channel : samples)
                pointers.push_back (channel.data());
            if (! r.read (pointers.data(), channels, at, count, false))
                return count;

            int64_t wrongSamples = 0;
            for (int ch = 0; ch < channels; ++ch)
            {
                for (int i = 0; i < count; ++i)
                {
                    const auto p = at + i;
                    const auto expected = p >= 0 && p < length ? reference[(size_t) (p * channels + ch)] : 0.0f;
                    const auto got = samples[(size_t) ch][(size_t) i];
                    float value = 0.0f;
                    std::memcpy (&value, &got, sizeof (value));
                    wrongSamples += c.bits == 0 ? value != expected : (double) got != (double) expected * 2147483648.0;
                }
            }
            return wrongSamples;
        };

        // Reads in order, a little behind, far behind and past the end: each as the decode has it.
        std::mt19937 random (7);
        int64_t wrong = 0, at = 0;
        for (int read = 0; read < 60; ++read)
        {
            const auto kind = read % 4;
            at = kind == 0 ? at + 3000 : kind == 1 ? at - 20000 : kind == 2 ? (int64_t) (random() % (uint32_t) length) : length - 500;
            wrong += wrongIn (*reader, at, 1 + (int) (random() % 70000));
        }

        // Stepping back by more than a cursor keeps: each read goes on from a place passed before it
        // (for FLAC, where the decoding can go on; else the start), through the damage after it.
        auto stepper = DecodedRecordingReader::open (recording);
        ASSERT_NE (stepper, nullptr);
        for (const int64_t from : { 450000, 300000, 150000, 0 })
            wrong += wrongIn (*stepper, from, 70000);
        EXPECT_EQ (wrong, 0);

        // The length read past is the loader's, and the mends are said as the loader said them.
        EXPECT_EQ (reader->decodedLength(), length);
        EXPECT_EQ ((int64_t) reader->lengthInSamples, length);
        EXPECT_EQ (reader->describeMends(), loaded.warnings.replace ("plays as silence", "is exported as silence"));
        EXPECT_EQ (juce::String (c.name).startsWith ("clean"), loaded.warnings.isEmpty()) << loaded.warnings;
    }
}

TEST_F (DecodedRecordingReaderTest, saysTheDamageOfTheWholeFileThoughOnlyItsStartWasRead)
{
    ASSERT_TRUE (test::writeAudioFile (file ("clean.flac"), { left, right }, fileRate, 16));
    const auto bytes = test::withoutFlacFrames (bytesOf ("clean.flac"), 100, 101);
    const auto recording = write ("late.flac", bytes, bytes.getSize());

    auto reader = DecodedRecordingReader::open (recording);
    ASSERT_NE (reader, nullptr);
    std::vector<int> left4096 (4096), right4096 (4096);
    int* pointers[] { left4096.data(), right4096.data() };
    ASSERT_TRUE (reader->read (pointers, 2, 0, 4096, false));
    EXPECT_EQ (reader->decodedLength(), -1);
    EXPECT_EQ (reader->describeMends(), "late.flac is damaged: " + describeDuration (2 * 4096 / fileRate)
                                            + " of it could not be decoded and is exported as silence.");
    EXPECT_EQ (reader->decodedLength(), (int64_t) left.size());
}

TEST_F (DecodedRecordingReaderTest, onlyFlacOggAndMp3AreTaken)
{
    ASSERT_TRUE (test::writeAudioFile (file ("a.wav"), { left }, fileRate, 16));
    EXPECT_EQ (DecodedRecordingReader::open (file ("a.wav")), nullptr);
    EXPECT_EQ (DecodedRecordingReader::open (file ("missing.flac")), nullptr);
    ASSERT_TRUE (file ("a.wav").copyFileTo (file ("wav inside.flac")));
    EXPECT_EQ (DecodedRecordingReader::open (file ("wav inside.flac")), nullptr);
}
