// Writes the small recordings the loader's fuzz target starts from, one or two of each format the
// editor opens, into the folder named on the command line: velmora_fuzz_seeds <folder>.
#include "tests/support/AudioFiles.h"

#include <cstdio>
#include <limits>

using namespace vl;

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: velmora_fuzz_seeds <folder>\n");
        return 2;
    }

    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    folder.createDirectory();

    const auto tone = test::sine (2000, 440, 8000, 0.5f);
    auto odd = tone;
    odd[5] = std::numeric_limits<float>::quiet_NaN();
    odd[9] = std::numeric_limits<float>::infinity();

    bool ok = test::writeAudioFile (folder.getChildFile ("pcm16.wav"), { tone, tone }, 8000, 16)
              && test::writeAudioFile (folder.getChildFile ("float.wav"), { odd }, 8000, 32)
              && test::writeAudioFile (folder.getChildFile ("pcm24.aiff"), { tone }, 8000, 24)
              && test::writeAudioFile (folder.getChildFile ("stereo.flac"), { tone, odd }, 8000, 16)
              && test::writeAudioFile (folder.getChildFile ("tone.ogg"), { tone }, 8000, 16);

    // lame is optional here, as in the tests.
    if (ok && test::haveLame())
    {
        const auto wav = folder.getChildFile ("for mp3.wav");
        ok = test::writeAudioFile (wav, { test::sine (4000, 440, 16000, 0.5f) }, 16000, 16)
             && test::encodeMp3 (wav, folder.getChildFile ("tone.mp3"), { "-b", "32" })
             && test::encodeMp3 (wav, folder.getChildFile ("checked.mp3"), { "-b", "32", "-p" });
        wav.deleteFile();

        // Two files joined end to end, the second with checksums: parts, and frames checked.
        juce::MemoryBlock joined, second;
        ok = ok && folder.getChildFile ("tone.mp3").loadFileAsData (joined)
             && folder.getChildFile ("checked.mp3").loadFileAsData (second);
        joined.append (second.getData(), second.getSize());
        ok = ok && folder.getChildFile ("joined.mp3").replaceWithData (joined.getData(), joined.getSize());
    }

    if (! ok)
        std::fprintf (stderr, "velmora_fuzz_seeds: couldn't write the seeds\n");

    return ok ? 0 : 1;
}
