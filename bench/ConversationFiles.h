#pragma once

// The hour-long conversation the opening benchmarks read: two speakers' MP3 files.

#include "tests/support/AudioFiles.h"
#include "tests/support/Scene.h"

#include <juce_core/juce_core.h>

namespace vl::bench
{

/** Writes a conversation of two speakers lasting `minutes` into folder as speaker1.mp3 (48 kHz) and
    speaker2.mp3 (resampled to 44.1 kHz by lame), 128 kbit/s, encoded side by side. As two recorders
    would hold it: the second started 2.48 s late, each speaker heard 25 dB down in the other's
    microphone. Returns "" or what failed; mp3s receives the files. */
inline juce::String writeConversationMp3s (const juce::File& folder, double minutes, juce::Array<juce::File>& mp3s)
{
    auto spec = test::makeSceneSpec (2, minutes * 60.0, 5);
    spec.leakDb = -25.0f;
    spec.speakers[1].startSeconds = 2.48;

    const auto scene = test::renderScene (spec);
    if (scene.error.isNotEmpty())
        return scene.error;

    juce::OwnedArray<juce::ChildProcess> encoders;
    for (size_t t = 0; t < scene.tracks.size(); ++t)
    {
        const auto wav = folder.getChildFile ("speaker" + juce::String ((int) t + 1) + ".wav");
        const auto mp3 = wav.withFileExtension ("mp3");
        if (! test::writeAudioFile (wav, { scene.tracks[t] }, spec.sampleRate, 16))
            return "couldn't write " + wav.getFullPathName();

        juce::StringArray command { "lame", "--quiet", "-b", "128" };
        if (t == 1)
            command.addArray ({ "--resample", "44.1" });
        command.addArray ({ wav.getFullPathName(), mp3.getFullPathName() });
        if (! encoders.add (new juce::ChildProcess())->start (command, 0))
            return "lame is needed to make the MP3 files";
        mp3s.add (mp3);
    }

    for (auto* encoder : encoders)
        if (! encoder->waitForProcessToFinish (1800000) || encoder->getExitCode() != 0)
            return "lame failed";

    return {};
}

} // namespace vl::bench
