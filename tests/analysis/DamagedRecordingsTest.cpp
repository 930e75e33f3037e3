// Damaged, cut-off and lying recordings: each loads with the right length and a warning naming the
// file and what was mended, or is refused; nothing is ever made longer than the audio it holds.
#include "analysis/DecodedRecordingReader.h"
#include "analysis/RecordingDecoder.h"
#include "analysis/TrackLoader.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/DamagedFiles.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

using namespace vl;
using vl::test::flacAudioStart;
using vl::test::flacCrc;
using vl::test::flacFrames;
using vl::test::withoutFlacFrames;

namespace
{
juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

/** Sets the sample count that STREAMINFO states (36 bits, after rate, channels and depth). */
void setFlacTotal (juce::MemoryBlock& bytes, uint64_t total)
{
    auto* b = static_cast<uint8_t*> (bytes.getData()) + 18;
    uint64_t word = 0;

    for (int i = 0; i < 8; ++i)
        word = (word << 8) | b[i];

    word = (word & ~((uint64_t (1) << 36) - 1)) | (total & ((uint64_t (1) << 36) - 1));

    for (int i = 7; i >= 0; --i, word >>= 8)
        b[i] = (uint8_t) word;
}

/** Gives frame `index` (below 128) of a fixed-block FLAC the frame number `number` (below 2^21),
    with both checksums made right, so only the number lies. */
juce::MemoryBlock withFrameNumber (const juce::MemoryBlock& bytes, int index, uint32_t number)
{
    const auto* b = static_cast<const uint8_t*> (bytes.getData());
    const auto frames = flacFrames (bytes);
    const auto start = frames[(size_t) index], end = frames[(size_t) index + 1];
    std::vector<uint8_t> frame (b + start, b + start + 4);

    for (const uint8_t x : { (uint8_t) (0xf0 | (number >> 18)), (uint8_t) (0x80 | ((number >> 12) & 0x3f)),
                             (uint8_t) (0x80 | ((number >> 6) & 0x3f)), (uint8_t) (0x80 | (number & 0x3f)) })
        frame.push_back (x);

    frame.push_back ((uint8_t) flacCrc (frame.data(), frame.size(), 8, 0x07));
    frame.insert (frame.end(), b + start + 6, b + end - 2);
    const auto crc = flacCrc (frame.data(), frame.size(), 16, 0x8005);
    frame.push_back ((uint8_t) (crc >> 8));
    frame.push_back ((uint8_t) crc);

    juce::MemoryBlock result (b, start);
    result.append (frame.data(), frame.size());
    result.append (b + end, bytes.getSize() - end);
    return result;
}

/** Where each frame of an MP3 that lame wrote at 44.1 kHz starts (MPEG 1 layer III, its LAME
    header's frame first), read from the frame headers. */
std::vector<size_t> mp3Frames (const juce::MemoryBlock& bytes)
{
    static constexpr int kbps[] = { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 };
    const auto* b = static_cast<const uint8_t*> (bytes.getData());
    std::vector<size_t> starts;

    for (size_t at = 0; at + 4 <= bytes.getSize();)
    {
        const int bitrate = b[at + 2] >> 4;

        if (b[at] != 0xff || (b[at + 1] & 0xfe) != 0xfa || bitrate == 0 || bitrate == 15 || ((b[at + 2] >> 2) & 3) != 0)
        {
            ++at;
            continue;
        }

        starts.push_back (at);
        at += (size_t) (144000 * kbps[bitrate] / 44100 + ((b[at + 2] >> 1) & 1));
    }

    return starts;
}

/** Sets `count` bits from bit `first` (counted from the top bit of byte `at`) to ones, or flips them. */
void changeBits (juce::MemoryBlock& bytes, size_t at, int first, int count, bool flip)
{
    for (int bit = first; bit < first + count; ++bit)
    {
        auto& byte = bytes[at + (size_t) bit / 8];
        byte = (char) (flip ? byte ^ (0x80 >> (bit % 8)) : byte | (0x80 >> (bit % 8)));
    }
}

juce::MemoryBlock joined (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    auto both = a;
    both.append (b.getData(), b.getSize());
    return both;
}

/** Overwrites count bytes from at with a pattern no decoder takes for its own. */
void damage (juce::MemoryBlock& bytes, size_t at, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        bytes[at + i] = (char) (0x5a ^ (i * 37));
}

/** Samples of a that are not b's at the same place, except that the 4096-sample frames named are
    silent; a and b the same length. */
int64_t samplesNotInPlace (const TrackAudio& a, const TrackAudio& b, const std::vector<int>& silentFrames)
{
    if (a.size() != b.size())
        return std::max (a.size(), b.size());

    int64_t wrong = 0;

    for (int64_t i = 0; i < a.size(); ++i)
    {
        const bool silent = std::find (silentFrames.begin(), silentFrames.end(), (int) (i / 4096)) != silentFrames.end();
        wrong += silent ? a.data()[i] != 0.0f : a.data()[i] != b.data()[i];
    }

    return wrong;
}

/** The loader's warning for `samples` of damage at 44.1 kHz. */
juce::String damageWarning (const juce::String& name, int64_t samples)
{
    return name + " is damaged: " + describeDuration ((double) samples / 44100.0) + " of it could not be decoded and plays as silence.";
}

/** Samples of the last second of a (at 44.1 kHz) that differ from b's at the same place. */
int differencesInTheLastSecond (const TrackAudio& a, const TrackAudio& b)
{
    int count = 0;

    for (int64_t i = std::max<int64_t> (0, b.size() - 44100); i < std::min (a.size(), b.size()); ++i)
        count += std::abs (a.data()[i] - b.data()[i]) > 1.0e-5f;

    return count;
}

class DamagedRecordingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        formats.registerBasicFormats();
        folder.createDirectory();
    }

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    juce::File write (const juce::String& name, const juce::MemoryBlock& bytes, size_t size)
    {
        EXPECT_TRUE (file (name).replaceWithData (bytes.getData(), size));
        return file (name);
    }

    juce::String load (const juce::File& f, TrackAudio& audio, double rate = 44100)
    {
        return loadTrackAudio (formats, f, rate, audio, {});
    }

    /** The cache keeps no decode that had to be mended, so every open warns again. */
    void expectNothingCached() const
    {
        EXPECT_TRUE (cacheFolder().findChildFiles (juce::File::findFiles, false, "*").isEmpty());
    }

    test::TempHome home;
    juce::AudioFormatManager formats;
    juce::File folder = home.folder().getChildFile ("recordings");
    const int rate = 44100;
    const std::vector<float> source = test::sine (3 * 44100, 441, 44100, 0.5f);
};
} // namespace

TEST_F (DamagedRecordingsTest, cutOffAndLyingFlacHeadersGiveWhatTheFileHolds)
{
    // Used to load as the length the header states, the missing part silent: an hour of silence
    // (691 MB of cache) for a header claiming an hour, and a disk filled by one claiming 2^36.
    ASSERT_TRUE (test::writeAudioFile (file ("good.flac"), { source }, rate, 16));
    const auto bytes = bytesOf (file ("good.flac"));
    const auto audioStart = flacAudioStart (bytes);

    auto hour = bytes;
    setFlacTotal (hour, 3600 * 44100);
    auto huge = bytes;
    setFlacTotal (huge, (uint64_t (1) << 36) - 1);

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        size_t size;
        const char* warning;
    };

    const Case cases[] {
        { "half.flac", bytes, audioStart + (bytes.getSize() - audioStart) / 2, "half.flac ends early: it holds 1.5 s of the 3.0 s its header states." },
        { "hour.flac", hour, hour.getSize(), "hour.flac ends early: it holds 3.0 s of the 1 h 0 min its header states." },
        { "huge.flac", huge, huge.getSize(), "huge.flac ends early: it holds 3.0 s of the 432 h 51 min its header states." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TrackAudio audio;
        ASSERT_EQ (load (write (c.name, c.bytes, c.size), audio), "");
        EXPECT_EQ (audio.warnings, c.warning);
        ASSERT_GT (audio.size(), 0);
        ASSERT_LE (audio.size(), (int64_t) source.size());

        // Whole frames of the start, every sample as written.
        int wrong = 0;
        for (int64_t i = 0; i < audio.size(); ++i)
            wrong += std::abs (audio.data()[i] - source[(size_t) i]) > 1.0f / 32768;
        EXPECT_EQ (wrong, 0);
        EXPECT_EQ (audio.size() % 4096 == 0 || audio.size() == (int64_t) source.size(), true);
    }

    // A cut-off file is about half; the header alone holds no audio, where it used to give a second
    // of silence.
    TrackAudio half;
    ASSERT_EQ (load (file ("half.flac"), half), "");
    EXPECT_NEAR ((double) half.size(), source.size() / 2.0, 4096.0);

    TrackAudio headerOnly;
    EXPECT_EQ (load (write ("header.flac", bytes, audioStart), headerOnly), "header.flac has no audio in it.");
    expectNothingCached();
}

TEST_F (DamagedRecordingsTest, damagedFlacFramesBecomeSilenceInPlace)
{
    // 64 damaged bytes used to shift everything after them 4096 samples early.
    ASSERT_TRUE (test::writeAudioFile (file ("good.flac"), { source }, rate, 16));
    auto bytes = bytesOf (file ("good.flac"));
    const auto audioStart = flacAudioStart (bytes);
    damage (bytes, audioStart + (bytes.getSize() - audioStart) / 2, 64);
    const auto damaged = write ("damaged.flac", bytes, bytes.getSize());

    for (int attempt = 0; attempt < 2; ++attempt)
    {
        TrackAudio audio;
        ASSERT_EQ (load (damaged, audio), "");
        ASSERT_EQ (audio.size(), (int64_t) source.size());

        // One stretch of silence, whole frames long and starting on a frame; all else as written.
        int64_t first = -1, last = -1;
        for (int64_t i = 0; i < audio.size(); ++i)
        {
            if (std::abs (audio.data()[i] - source[(size_t) i]) > 1.0f / 32768)
            {
                EXPECT_EQ (audio.data()[i], 0.0f) << i;
                first = first < 0 ? i : first;
                last = i;
            }
        }

        ASSERT_GE (first, 0);
        const auto lost = (last / 4096 + 1) * 4096 - first;
        EXPECT_EQ (first % 4096, 0);
        EXPECT_LE (lost, 2 * 4096);
        EXPECT_EQ (audio.warnings, "damaged.flac is damaged: " + describeDuration ((double) lost / rate)
                                       + " of it could not be decoded and plays as silence.");
        expectNothingCached();  // so the second open says it again
    }
}

TEST_F (DamagedRecordingsTest, lostFlacFramesLeaveEverySampleAtItsOwnTime)
{
    // Three frames lost in a row used to move what followed up to 180 ms early: the silence put in
    // for them was held to what the bytes passed over could hold, and lost frames leave no bytes.
    // Each frame's header says where it starts, and it plays there.
    const auto speech = test::makeSpeechLike (rate, 5 * 44100);
    ASSERT_TRUE (test::writeAudioFile (file ("clean.flac"), { speech }, rate, 16));
    const auto bytes = bytesOf (file ("clean.flac"));
    ASSERT_EQ (flacFrames (bytes).size(), 55u);  // 54 frames of 4096 samples, the last one short

    TrackAudio clean;
    ASSERT_EQ (load (file ("clean.flac"), clean), "");

    struct Case
    {
        const char* name;
        std::vector<std::pair<int, int>> lost;  // runs of frames, first and last
    };

    const Case cases[] {
        { "one.flac", { { 20, 20 } } },
        { "three.flac", { { 20, 22 } } },
        { "twice.flac", { { 10, 11 }, { 30, 34 } } },
        { "nearTheEnd.flac", { { 49, 52 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto damaged = bytes;
        std::vector<int> silent;

        for (auto run = c.lost.rbegin(); run != c.lost.rend(); ++run)
        {
            damaged = withoutFlacFrames (damaged, run->first, run->second);

            for (int k = run->first; k <= run->second; ++k)
                silent.push_back (k);
        }

        TrackAudio audio;
        ASSERT_EQ (load (write (c.name, damaged, damaged.getSize()), audio), "");
        EXPECT_EQ (samplesNotInPlace (audio, clean, silent), 0);
        EXPECT_EQ (audio.warnings, damageWarning (c.name, 4096 * (int64_t) silent.size()));
    }
}

TEST_F (DamagedRecordingsTest, aDamagedFlacFrameCostsOnlyItsOwnSamples)
{
    // A frame failing a checksum, or missing, used to silence the good frame after it too (186 ms
    // for one 93 ms frame): every frame that decodes cleanly is kept.
    const auto speech = test::makeSpeechLike (rate, 3 * 44100, 2);
    ASSERT_TRUE (test::writeAudioFile (file ("clean.flac"), { speech }, rate, 16));
    const auto bytes = bytesOf (file ("clean.flac"));
    const auto frames = flacFrames (bytes);

    TrackAudio clean;
    ASSERT_EQ (load (file ("clean.flac"), clean), "");

    const auto flipped = [&] (size_t at)
    {
        auto changed = bytes;
        changed[at] = (char) (changed[at] ^ 0x10);
        return changed;
    };

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
    };

    const Case cases[] {
        { "data.flac", flipped ((frames[12] + frames[13]) / 2) },  // the frame's CRC-16 fails
        { "header.flac", flipped (frames[12] + 5) },                // its header's CRC-8 fails
        { "footer.flac", flipped (frames[13] - 1) },                // its stored CRC-16 is wrong
        { "removed.flac", withoutFlacFrames (bytes, 12, 12) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TrackAudio audio;
        ASSERT_EQ (load (write (c.name, c.bytes, c.bytes.getSize()), audio), "");
        EXPECT_EQ (samplesNotInPlace (audio, clean, { 12 }), 0);
        EXPECT_EQ (audio.warnings, damageWarning (c.name, 4096));
    }
}

TEST_F (DamagedRecordingsTest, aFlacFrameClaimingAFarPlaceMakesNoHoursOfSilence)
{
    // A frame whose intact header says it starts 2^33 samples in: the decoder's own stand-ins would
    // fill the way there with silence. It stays in its place and the file keeps its length.
    ASSERT_TRUE (test::writeAudioFile (file ("good.flac"), { source }, rate, 16));
    const auto bytes = withFrameNumber (bytesOf (file ("good.flac")), 16, (1u << 21) - 1);

    TrackAudio audio;
    ASSERT_EQ (load (write ("far.flac", bytes, bytes.getSize()), audio), "");
    ASSERT_EQ (audio.size(), (int64_t) source.size());
    EXPECT_TRUE (audio.warnings.startsWith ("far.flac is damaged: ")) << audio.warnings;

    int wrong = 0;
    for (int64_t i = 20 * 4096; i < audio.size(); ++i)
        wrong += std::abs (audio.data()[i] - source[(size_t) i]) > 1.0f / 32768;
    EXPECT_EQ (wrong, 0);
}

TEST_F (DamagedRecordingsTest, oggVorbisHolesKeepTheAudioAfterThemInTime)
{
    const auto speech = test::makeSpeechLike (rate, 4 * 44100);
    ASSERT_TRUE (test::writeAudioFile (file ("clean.ogg"), { speech }, rate, 16));
    auto bytes = bytesOf (file ("clean.ogg"));
    damage (bytes, bytes.getSize() / 2, 64);

    TrackAudio clean, holed;
    ASSERT_EQ (load (file ("clean.ogg"), clean), "");
    EXPECT_EQ (clean.warnings, "");
    ASSERT_EQ (load (write ("holed.ogg", bytes, bytes.getSize()), holed), "");
    EXPECT_TRUE (holed.warnings.startsWith ("holed.ogg is damaged: ")) << holed.warnings;
    ASSERT_EQ (holed.size(), clean.size());

    // The last second decodes as from the clean file, sample for sample.
    EXPECT_EQ (differencesInTheLastSecond (holed, clean), 0);
}

TEST_F (DamagedRecordingsTest, mp3StartsOnTimeAndKeepsTimeAcrossDamage)
{
    // MP3s used to keep the encoder's priming samples and start about 25 ms late.
    if (! test::haveLame())
        GTEST_SKIP() << "lame is not installed";

    const auto speech = test::makeSpeechLike (rate, 5 * 44100 + 777);
    ASSERT_TRUE (test::writeAudioFile (file ("source.wav"), { speech }, rate, 16));

    for (const auto& options : { juce::StringArray { "-b", "128" }, juce::StringArray { "-V", "2" } })
    {
        SCOPED_TRACE (options.joinIntoString (" "));
        const auto mp3 = file ("speech.mp3");
        ASSERT_TRUE (test::encodeMp3 (file ("source.wav"), mp3, options));
        cacheFolder().deleteRecursively();

        TrackAudio audio;
        ASSERT_EQ (load (mp3, audio), "");
        EXPECT_EQ (audio.warnings, "");
        ASSERT_EQ (audio.size(), (int64_t) speech.size());
        EXPECT_EQ (test::bestLag (speech.data(), audio.data(), 20000, 200000, 1500), 0);
    }

    // Damage in the middle of a constant-rate file: as long as before, and in time after it.
    ASSERT_TRUE (test::encodeMp3 (file ("source.wav"), file ("clean.mp3"), { "-b", "128" }));
    auto bytes = bytesOf (file ("clean.mp3"));
    damage (bytes, bytes.getSize() / 2, 2000);

    TrackAudio clean, damaged;
    ASSERT_EQ (load (file ("clean.mp3"), clean), "");
    ASSERT_EQ (load (write ("damaged.mp3", bytes, bytes.getSize()), damaged), "");
    EXPECT_TRUE (damaged.warnings.startsWith ("damaged.mp3 is damaged: ")) << damaged.warnings;
    ASSERT_EQ (damaged.size(), clean.size());

    EXPECT_EQ (differencesInTheLastSecond (damaged, clean), 0);

    // Cut in half: what it holds, and it says the rest is missing.
    TrackAudio cut;
    ASSERT_EQ (load (write ("cut.mp3", bytesOf (file ("clean.mp3")), bytes.getSize() / 2), cut), "");
    EXPECT_NEAR ((double) cut.size(), clean.size() / 2.0, 2000.0);
    EXPECT_TRUE (cut.warnings.startsWith ("cut.mp3 ends early: it holds 2.")) << cut.warnings;
}

TEST_F (DamagedRecordingsTest, joinedMp3sDecodeEveryPartEachWithItsOwnTrim)
{
    // MP3s joined end to end (cat a.mp3 b.mp3) used to load only the first, and say nothing: its
    // LAME header's length ended the decode.
    if (! test::haveLame())
        GTEST_SKIP() << "lame is not installed";

    const auto a = test::makeSpeechLike (rate, 2 * 44100 + 777, 3), b = test::makeSpeechLike (rate, 44100 + 333, 4);
    auto both = a;
    both.insert (both.end(), b.begin(), b.end());
    ASSERT_TRUE (test::writeAudioFile (file ("a.wav"), { a }, rate, 16));
    ASSERT_TRUE (test::writeAudioFile (file ("b.wav"), { b }, rate, 16));

    const juce::StringArray encodings[] { { "-b", "128" }, { "-V", "2" }, { "-b", "96", "--add-id3v2", "--tt", "Part" } };

    for (const auto& options : encodings)
    {
        SCOPED_TRACE (options.joinIntoString (" "));
        ASSERT_TRUE (test::encodeMp3 (file ("a.wav"), file ("a.mp3"), options));
        ASSERT_TRUE (test::encodeMp3 (file ("b.wav"), file ("b.mp3"), options));
        const auto bytes = joined (bytesOf (file ("a.mp3")), bytesOf (file ("b.mp3")));
        cacheFolder().deleteRecursively();

        // Every sample of both, each part without its encoder's delay and padding.
        TrackAudio audio;
        ASSERT_EQ (load (write ("ab.mp3", bytes, bytes.getSize()), audio), "");
        EXPECT_EQ (audio.warnings, "");
        ASSERT_EQ (audio.size(), (int64_t) both.size());
        EXPECT_EQ (test::bestLag (both.data(), audio.data(), 20000, 60000, 1500), 0);
        EXPECT_EQ (test::bestLag (both.data(), audio.data(), (int64_t) a.size() + 5000, (int64_t) a.size() + 40000, 1500), 0);

        // An export reads it again the same way.
        const auto reader = DecodedRecordingReader::open (file ("ab.mp3"));
        ASSERT_NE (reader, nullptr);
        juce::AudioBuffer<float> again (1, (int) audio.size());
        ASSERT_TRUE (reader->read (&again, 0, (int) audio.size(), 0, true, false));
        ASSERT_TRUE (reader->finish());
        ASSERT_EQ (reader->lengthInSamples, audio.size());
        EXPECT_EQ (std::memcmp (again.getReadPointer (0), audio.data(), (size_t) audio.size() * sizeof (float)), 0);
    }
}

TEST_F (DamagedRecordingsTest, aDamagedMp3FrameBecomesSilenceWithAWarning)
{
    // A frame whose side information was damaged decoded as noise, without a word. MP3 frames carry
    // no checksum unless asked for, so what the decoder can catch is side information that
    // contradicts itself, and any frame failing the checksum it does carry.
    if (! test::haveLame())
        GTEST_SKIP() << "lame is not installed";

    const auto tone = test::sine (4 * 44100, 441, 44100, 0.3f);
    ASSERT_TRUE (test::writeAudioFile (file ("tone.wav"), { tone }, rate, 16));

    struct Case
    {
        const char* name;
        juce::StringArray options;
        int firstBit, bits;  // of the side information of frame 80, set to ones or flipped
        bool flip;
    };

    const Case cases[] {
        { "bigValues.mp3", { "-b", "128" }, 30, 9, false },   // granule 0 claims 511 pairs of lines: there are 288
        { "checked.mp3", { "-b", "128", "-p" }, 47, 4, true }, // its scale factor sizes changed under a checksum
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (test::encodeMp3 (file ("tone.wav"), file ("clean.mp3"), c.options));
        auto bytes = bytesOf (file ("clean.mp3"));
        const auto frames = mp3Frames (bytes);
        ASSERT_GT (frames.size(), 150u);
        const auto protectedByCrc = (static_cast<const uint8_t*> (bytes.getData())[frames[80] + 1] & 1) == 0;
        changeBits (bytes, frames[80] + 4 + (protectedByCrc ? 2 : 0), c.firstBit, c.bits, c.flip);
        cacheFolder().deleteRecursively();

        TrackAudio clean, damaged;
        ASSERT_EQ (load (file ("clean.mp3"), clean), "");
        ASSERT_EQ (load (write (c.name, bytes, bytes.getSize()), damaged), "");
        ASSERT_EQ (damaged.size(), clean.size());
        EXPECT_TRUE (damaged.warnings.startsWith (juce::String (c.name) + " is damaged: ")) << damaged.warnings;

        // Silence where the frame (and the one after, which overlaps it) played; the rest as it was.
        int64_t silenced = 0, noise = 0;

        for (int64_t i = 0; i < clean.size(); ++i)
        {
            silenced += damaged.data()[i] == 0.0f && clean.data()[i] != 0.0f;
            noise += damaged.data()[i] != 0.0f && std::abs (damaged.data()[i] - clean.data()[i]) > 1.0e-5f;
        }

        EXPECT_EQ (noise, 0);
        EXPECT_GE (silenced, 1152);
        EXPECT_LE (silenced, 4 * 1152);
    }
}

TEST_F (DamagedRecordingsTest, oggVorbisCutShortSaysItEndsEarly)
{
    // An Ogg file cut off part-way used to load as "OK" with no warning, where FLAC and MP3 cut the
    // same way warn. Its stream breaks off before the page that ends it.
    const auto speech = test::makeSpeechLike (rate, 4 * 44100, 5);
    ASSERT_TRUE (test::writeAudioFile (file ("whole.ogg"), { speech }, rate, 16));
    const auto bytes = bytesOf (file ("whole.ogg"));

    TrackAudio whole, cut;
    ASSERT_EQ (load (file ("whole.ogg"), whole), "");
    EXPECT_EQ (whole.warnings, "");
    ASSERT_EQ (load (write ("cut.ogg", bytes, bytes.getSize() * 6 / 10), cut), "");
    ASSERT_GT (cut.size(), whole.size() / 3);
    ASSERT_LT (cut.size(), whole.size() * 8 / 10);
    EXPECT_EQ (cut.warnings, "cut.ogg ends early: its stream breaks off after " + describeDuration ((double) cut.size() / rate) + ".");
    EXPECT_EQ (std::memcmp (cut.data(), whole.data(), (size_t) (cut.size() - 4096) * sizeof (float)), 0);

    // Not kept in the cache: it says so at every open.
    TrackAudio again;
    ASSERT_EQ (load (file ("cut.ogg"), again), "");
    EXPECT_EQ (again.warnings, cut.warnings);
}

TEST_F (DamagedRecordingsTest, anAiffClaimingHoursSaysWhatItsHeaderClaims)
{
    // It used to warn "holds 23 ms of the 23 ms its header states": the framework's reader cuts the
    // claim to the sound data before anyone sees it.
    ASSERT_TRUE (test::writeAudioFile (file ("short.aiff"), { test::sine (1023, 441, 44100) }, rate, 16));
    auto claim = bytesOf (file ("short.aiff"));
    const std::string bytes (static_cast<const char*> (claim.getData()), claim.getSize());
    const auto comm = bytes.find ("COMM");
    ASSERT_NE (comm, std::string::npos);
    const auto frames = (uint32_t) (13.5 * 3600 * 44100);  // the COMM chunk's sample frames, big-endian

    for (int i = 0; i < 4; ++i)
        claim[comm + 10 + (size_t) i] = (char) (frames >> (24 - 8 * i));

    TrackAudio audio;
    ASSERT_EQ (load (write ("long.aiff", claim, claim.getSize()), audio), "");
    EXPECT_EQ (audio.size(), 1023);
    EXPECT_EQ (audio.warnings, "long.aiff ends early: it holds 23 ms of the 13 h 30 min its header states.");
}

TEST_F (DamagedRecordingsTest, aSampleRateThatChangesPartWaySaysWhy)
{
    // A chain of Ogg streams whose rate changes was refused with a bare "Couldn't read".
    ASSERT_TRUE (test::writeAudioFile (file ("first.ogg"), { test::sine (44100, 441, 44100) }, 44100, 16));
    ASSERT_TRUE (test::writeAudioFile (file ("second.ogg"), { test::sine (22050, 441, 22050) }, 22050, 16));
    const auto chain = joined (bytesOf (file ("first.ogg")), bytesOf (file ("second.ogg")));
    TrackAudio chained;
    EXPECT_EQ (load (write ("chain.ogg", chain, chain.getSize()), chained),
               "Couldn't read chain.ogg: Its sample rate changes part-way through, from 44100 Hz to 22050 Hz.");

    if (test::haveLame())
    {
        ASSERT_TRUE (test::writeAudioFile (file ("48k.wav"), { test::sine (48000, 441, 48000) }, 48000, 16));
        ASSERT_TRUE (test::writeAudioFile (file ("44k.wav"), { test::sine (44100, 441, 44100) }, 44100, 16));
        ASSERT_TRUE (test::encodeMp3 (file ("44k.wav"), file ("44k.mp3")));
        ASSERT_TRUE (test::encodeMp3 (file ("48k.wav"), file ("48k.mp3")));
        const auto parts = joined (bytesOf (file ("44k.mp3")), bytesOf (file ("48k.mp3")));
        TrackAudio mp3;
        EXPECT_EQ (load (write ("parts.mp3", parts, parts.getSize()), mp3),
                   "Couldn't read parts.mp3: Its sample rate changes part-way through, from 44100 Hz to 48000 Hz.");
    }
}

TEST_F (DamagedRecordingsTest, cutOffWavLoadsWhatItHolds)
{
    // Used to be refused outright ("Couldn't read"), or with a lying size decoded as silence.
    ASSERT_TRUE (test::writeAudioFile (file ("good.wav"), { source }, rate, 16));
    const auto bytes = bytesOf (file ("good.wav"));
    const auto dataStart = bytes.getSize() - source.size() * 2;

    TrackAudio audio;
    ASSERT_EQ (load (write ("cut.wav", bytes, dataStart + 2 * 1000 + 1), audio), "");
    ASSERT_EQ (audio.size(), 1000);
    EXPECT_EQ (audio.warnings, "cut.wav ends early: it holds 23 ms of the 3.0 s its header states.");
    EXPECT_NEAR (audio.data()[999], source[999], 1.0f / 32768);
    expectNothingCached();
}

TEST_F (DamagedRecordingsTest, nonFiniteSamplesBecomeZeroAndAreCounted)
{
    // NaN and infinite samples used to be cached and exported as they were.
    auto samples = test::sine (1000, 441, 44100, 0.5f);
    samples[10] = std::numeric_limits<float>::quiet_NaN();
    samples[20] = std::numeric_limits<float>::infinity();
    samples[30] = -std::numeric_limits<float>::infinity();
    samples[40] = 3.0e38f;  // would overflow the converter's sums
    ASSERT_TRUE (test::writeAudioFile (file ("float.wav"), { samples }, rate, 32));

    TrackAudio audio;
    ASSERT_EQ (load (file ("float.wav"), audio, 48000), "");
    EXPECT_EQ (audio.warnings, "float.wav holds 4 invalid samples (not a number, infinite or far beyond full scale), played as silence.");

    for (int64_t i = 0; i < audio.size(); ++i)
        ASSERT_TRUE (std::isfinite (audio.data()[i])) << i;

    EXPECT_EQ (audio.size(), 1089);
    expectNothingCached();
}

TEST_F (DamagedRecordingsTest, sourceRatesBelow1000HzAreRefused)
{
    // A 1 Hz header used to be upsampled 48000 times: 449 MB of memory for a 2 KB file. (The refusal
    // was two lines without a colon, so on one line it read "Couldn't read 999hz.wav Its sample rate".)
    for (const int sourceRate : { 1, 999 })
    {
        const auto name = juce::String (sourceRate) + "hz.wav";
        ASSERT_TRUE (test::writeAudioFile (file (name), { std::vector<float> (1000, 0.1f) }, sourceRate, 16));
        TrackAudio audio;
        EXPECT_EQ (load (file (name), audio, 48000),
                   "Couldn't read " + name + ": Its sample rate, " + juce::String (sourceRate) + " Hz, is below 1000 Hz.");
        EXPECT_EQ (audio.size(), 0);
    }

    ASSERT_TRUE (test::writeAudioFile (file ("1000hz.wav"), { std::vector<float> (1000, 0.1f) }, 1000, 16));
    TrackAudio audio;
    EXPECT_EQ (load (file ("1000hz.wav"), audio, 48000), "");
    EXPECT_EQ (audio.size(), 48000);
}

TEST (Durations, readAsWords)
{
    EXPECT_EQ (describeDuration (0.0929), "93 ms");
    EXPECT_EQ (describeDuration (0.0001), "1 ms");
    EXPECT_EQ (describeDuration (12.54), "12.5 s");
    EXPECT_EQ (describeDuration (200.0), "3 min 20 s");
    EXPECT_EQ (describeDuration (7500.0), "2 h 5 min");
}
