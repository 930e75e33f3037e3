#include "analysis/ParallelLoading.h"
#include "analysis/TrackLoader.h"

#include "tests/support/AudioFiles.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

using namespace vl;

namespace
{
/** Recordings of different rates and lengths in the temporary home. */
juce::Array<juce::File> writeRecordings (const test::TempHome& home)
{
    juce::Array<juce::File> files;
    const double rates[] = {48000.0, 44100.0, 32000.0, 48000.0};
    for (int i = 0; i < 4; ++i)
    {
        const auto file = home.folder().getChildFile ("take" + juce::String (i) + ".wav");
        const auto rate = rates[i];
        EXPECT_TRUE (test::writeAudioFile (file, {test::sine ((int64_t) (rate * (2 + i)), 200.0 + 50 * i, rate)}, rate, 24));
        files.add (file);
    }
    return files;
}
} // namespace

// Several files decoded at once, each into the cache, give what decoding them one by one gives;
// reports stay on the calling thread.
TEST (ParallelLoading, SameAudioAsOneByOneInFileOrder)
{
    test::TempHome home;
    const auto files = writeRecordings (home);
    const auto caller = std::this_thread::get_id();

    std::vector<std::shared_ptr<TrackAudio>> loaded;
    bool offThread = false;
    const auto error = loadTrackAudios (files, 48000.0, loaded,
                                        [&] (const juce::String& text, float fraction)
                                        {
                                            offThread = offThread || std::this_thread::get_id() != caller;
                                            EXPECT_TRUE (text.startsWith ("Reading take"));
                                            EXPECT_TRUE (fraction >= 0.0f && fraction <= 1.0f);
                                            return true;
                                        },
                                        4);
    ASSERT_EQ (error, "");
    EXPECT_FALSE (offThread);
    ASSERT_EQ (loaded.size(), 4u);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    for (int i = 0; i < 4; ++i)
    {
        TrackAudio one;
        ASSERT_EQ (loadTrackAudio (formats, files[i], 48000.0, one, {}), "");
        EXPECT_EQ (loaded[(size_t) i]->name, one.name);
        ASSERT_EQ (loaded[(size_t) i]->size(), one.size()) << i;
        EXPECT_TRUE (std::equal (one.data(), one.data() + one.size(), loaded[(size_t) i]->data())) << i;
    }
}

// The first file in order that fails decides the error, whichever thread finished first; the files
// before it are kept. A refused report cancels every decode.
TEST (ParallelLoading, FirstFailureInOrderAndCancel)
{
    test::TempHome home;
    auto files = writeRecordings (home);
    files.set (2, home.folder().getChildFile ("missing.wav"));

    std::vector<std::shared_ptr<TrackAudio>> loaded;
    const auto error = loadTrackAudios (files, 48000.0, loaded, {}, 3);
    EXPECT_TRUE (error.startsWith ("Couldn't read ")) << error;
    EXPECT_TRUE (error.contains ("missing.wav")) << error;
    EXPECT_EQ (loaded.size(), 2u);

    cacheFolder().deleteRecursively();
    const auto fresh = writeRecordings (home);
    const auto cancelled = loadTrackAudios (fresh, 48000.0, loaded, [] (const juce::String&, float) { return false; }, 2);
    EXPECT_EQ (cancelled, "cancelled");
    EXPECT_TRUE (loaded.empty());
}
