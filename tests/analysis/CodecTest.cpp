// The framework's codec glue as built here (FLAC and Ogg Vorbis from the system libraries, MP3 from
// the framework): what the loader relies on, checked before anything is built on it.
#include "tests/support/AudioFiles.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

using namespace vl;

TEST (Codecs, flacRoundTripIsLossless)
{
    test::TempHome home;
    juce::FlacAudioFormat flac;

    for (int bits : { 16, 24 })
    {
        // Whole steps at the file's resolution, written as integers so the writer's own float
        // conversion plays no part; an odd length and two different channels catch block and
        // channel mix-ups.
        const int length = 100003;
        const int steps = 1 << (bits - 1);
        std::vector<std::vector<int>> channels (2, std::vector<int> ((size_t) length));

        for (int i = 0; i < length; ++i)
        {
            channels[0][(size_t) i] = (int) std::lround (0.7 * std::sin (0.001 * i) * steps);
            channels[1][(size_t) i] = (int) (((int64_t) i * 7919) % (2 * steps)) - steps;  // full scale, both ends
        }

        const auto file = home.folder().getChildFile ("round trip " + juce::String (bits) + ".flac");
        {
            auto stream = std::make_unique<juce::FileOutputStream> (file);
            std::unique_ptr<juce::AudioFormatWriter> writer (
                flac.createWriterFor (stream.get(), 44100, 2, bits, {}, 5));
            ASSERT_NE (writer, nullptr);
            stream.release();

            std::vector<int> left, right;
            for (int i = 0; i < length; ++i)
            {
                left.push_back (channels[0][(size_t) i] * (1 << (32 - bits)));  // left-justified 32-bit
                right.push_back (channels[1][(size_t) i] * (1 << (32 - bits)));
            }
            const int* data[] { left.data(), right.data(), nullptr };
            ASSERT_TRUE (writer->write (data, length));
        }

        const auto back = test::readAudioFile (file);
        ASSERT_EQ (back.size(), 2u);
        ASSERT_EQ (back[0].size(), (size_t) length);

        int wrong = 0;
        for (size_t c = 0; c < 2; ++c)
            for (size_t i = 0; i < (size_t) length; ++i)
                wrong += back[c][i] != (float) channels[c][i] / (float) steps;

        EXPECT_EQ (wrong, 0) << bits << " bits";
    }
}
