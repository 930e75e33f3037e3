// velmora_make_scene: writes a synthetic conversation (one WAV per microphone and truth.json).

#include "tests/support/Scene.h"
#include "tests/support/SceneFiles.h"

#include <cstdio>
#include <cstdlib>

namespace
{

// Writes the usage text to stderr. The preset list is read from presetSceneNames at run time,
// joined with commas.
void usage()
{
    std::fprintf (stderr,
                  "usage: velmora_make_scene --out FOLDER [--preset NAME] [--seed N] [--minutes M] [--speakers N]\n"
                  "                          [--leak-db DB] [--offset SECONDS] [--drift-ppm PPM] [--noise-db DB]\n"
                  "                          [--room-noise-db DB] [--reverb SECONDS]\n"
                  "                          [--count-in] [--retake] [--retake-between SECONDS]\n"
                  "                          [--bleed-stretch SECONDS] [--spoken] [--bits 16|24|32]\n"
                  "presets: %s\n"
                  "--offset and --drift-ppm apply to the second recorder.\n",
                  vl::test::presetSceneNames().joinIntoString (", ").toRawUTF8());
}

} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    // Returns the argument that follows the first occurrence of the flag, or an empty string when
    // the flag is absent or is the last argument. For example, a trailing "--seed" gives "", which
    // getLargeIntValue turns into 0.
    auto value = [&] (const juce::String& flag) -> juce::String
    {
        const int i = args.indexOf (flag);
        return i >= 0 && i + 1 < args.size() ? args[i + 1] : juce::String();
    };
    auto has = [&] (const juce::String& flag) { return args.contains (flag); };

    // --help exits with 0, and a missing --out exits with 2; both print usage first.
    if (has ("--help") || !has ("--out"))
    {
        usage();
        return has ("--help") ? 0 : 2;
    }

    // The seed defaults to 1. A negative value wraps around when it is cast to uint64_t.
    const auto seed = (uint64_t) (has ("--seed") ? value ("--seed").getLargeIntValue() : 1);
    vl::test::SceneSpec spec;
    if (has ("--preset"))
    {
        auto preset = vl::test::presetSceneSpec (value ("--preset"), seed);
        // An unknown preset name yields an empty result, which is reported together with the usage
        // text.
        if (!preset)
        {
            std::fprintf (stderr, "unknown preset %s\n", value ("--preset").toRawUTF8());
            usage();
            return 2;
        }
        spec = *preset;
    }
    else
    {
        // Without a preset, the spec comes from makeSceneSpec with the speaker count (2 by
        // default) and the seed.
        spec = vl::test::makeSceneSpec (has ("--speakers") ? value ("--speakers").getIntValue() : 2, 120.0, seed);
    }

    // The overrides below are applied on top of either the preset or the made spec, so a preset
    // can be adjusted flag by flag. For example, --minutes 1.5 gives 90 seconds.
    if (has ("--minutes"))
        spec.conversationSeconds = value ("--minutes").getDoubleValue() * 60.0;
    if (has ("--leak-db"))
        spec.leakDb = value ("--leak-db").getFloatValue();
    if (has ("--noise-db"))
        spec.noiseFloorDb = value ("--noise-db").getFloatValue();
    if (has ("--room-noise-db"))
        spec.roomNoiseDb = value ("--room-noise-db").getFloatValue();
    if (has ("--reverb"))
        spec.reverbSeconds = value ("--reverb").getDoubleValue();
    // These two apply only when there are at least two speakers, since index 1 is the second
    // recorder. With one speaker, the flags are ignored without a message.
    if (spec.speakers.size() > 1 && has ("--offset"))
        spec.speakers[1].startSeconds = value ("--offset").getDoubleValue();
    if (spec.speakers.size() > 1 && has ("--drift-ppm"))
        spec.speakers[1].driftPpm = value ("--drift-ppm").getDoubleValue();
    if (has ("--count-in"))
        spec.countIn.enabled = true;
    // --retake-between on its own also turns retakes on. With plain --retake its value is empty,
    // so betweenSeconds becomes 0.
    if (has ("--retake") || has ("--retake-between"))
    {
        spec.retake.enabled = true;
        spec.retake.betweenSeconds = value ("--retake-between").getDoubleValue();
    }
    // Only the stretch's third value comes from the command line; the other three values are fixed
    // here.
    if (has ("--bleed-stretch"))
        spec.bleedStretches.push_back ({1, 20.0, value ("--bleed-stretch").getDoubleValue(), {}});
    if (has ("--spoken"))
        spec.spokenVoices = true;
    // The value is not checked against 16, 24 or 32 here and is passed on to writeSceneFiles as
    // given.
    const int bits = has ("--bits") ? value ("--bits").getIntValue() : 24;

    // Separate timestamps time rendering and writing, and the summary reports each in seconds.
    const auto started = juce::Time::getMillisecondCounterHiRes();
    const auto scene = vl::test::renderScene (spec);
    const auto rendered = juce::Time::getMillisecondCounterHiRes();
    // A render error stops the program with 1 before any folder or file is written.
    if (scene.error.isNotEmpty())
    {
        std::fprintf (stderr, "%s\n", scene.error.toRawUTF8());
        return 1;
    }

    // A relative --out folder is resolved against the working directory.
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (value ("--out"));
    const auto error = vl::test::writeSceneFiles (scene, folder, bits);
    const auto written = juce::Time::getMillisecondCounterHiRes();
    if (error.isNotEmpty())
    {
        std::fprintf (stderr, "%s\n", error.toRawUTF8());
        return 1;
    }

    // Samples from all tracks are summed and divided by the sample rate to give the total length.
    // For example, two tracks of 480000 samples at 48000 Hz report 20.0 s.
    int64_t samples = 0;
    for (const auto& t : scene.tracks)
        samples += (int64_t) t.size();
    std::printf ("%d tracks, %.1f s of audio in all, %d lines: rendered in %.2f s, written in %.2f s to %s\n",
                 (int) scene.tracks.size(), (double) samples / spec.sampleRate, (int) scene.truth.lines.size(),
                 (rendered - started) / 1000.0, (written - rendered) / 1000.0, folder.getFullPathName().toRawUTF8());
    return 0;
}
