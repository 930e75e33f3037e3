// Loads arbitrary bytes through the loader as each of the five formats the editor opens (WAV,
// AIFF, FLAC, MP3, Ogg Vorbis). A load either fails with a text or gives finite audio with a
// warning text of its own; a FLAC, MP3 or Ogg Vorbis file that loads is then read again at its own
// channels as an export reads it, out of order, and says what the loader said; the sanitizers catch
// everything else. The cache may not grow past
// 64 MiB a file (a write beyond fails as on a full disk), so a file claiming hours stays small.

#include "analysis/DecodedRecordingReader.h"
#include "analysis/TrackLoader.h"

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <sys/resource.h>

namespace
{
juce::File inputs;                           // a private folder for the files loaded
juce::AudioFormatManager* formats = nullptr; // lives as long as the process

void require (bool ok, const char* rule)
{
    if (! ok)
    {
        std::fprintf (stderr, "loader broke a rule: %s\n", rule);
        std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    char pattern[] = "/tmp/velmora-loader-fuzz-XXXXXX";

    if (::mkdtemp (pattern) == nullptr)
        std::abort();

    inputs = juce::File (pattern);
    formats = new juce::AudioFormatManager();
    formats->registerBasicFormats();

    std::signal (SIGXFSZ, SIG_IGN);
    const rlimit limit { 64 << 20, 64 << 20 };
    ::setrlimit (RLIMIT_FSIZE, &limit);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    for (const char* extension : { ".wav", ".aiff", ".flac", ".mp3", ".ogg" })
    {
        const auto file = inputs.getChildFile (juce::String ("input") + extension);
        require (file.replaceWithData (data, size), "the input is written");

        // Every input starts with an empty cache: a file of the same size and time must not hit
        // the entry of the one before.
        vl::cacheFolder().deleteRecursively();

        vl::TrackAudio audio;
        const auto error = vl::loadTrackAudio (*formats, file, 48000.0, audio, {});

        if (error.isNotEmpty())
        {
            require (audio.size() == 0, "a failed load holds no audio");
            continue;
        }

        require (audio.size() > 0, "a load gives audio");
        require (audio.sourceRate >= 1000.0, "the source rate");

        for (int64_t i = 0; i < audio.size(); ++i)
            require (! std::isnan (audio.data()[i]), "no sample is NaN");

        if (juce::String (extension) == ".wav" || juce::String (extension) == ".aiff")
            continue;

        // Read again as an export does: the end first, then from the start, in pieces.
        auto reader = vl::DecodedRecordingReader::open (file);
        require (reader != nullptr, "a recording that loads can be read again");
        std::vector<int> samples (4096 * reader->numChannels);
        std::vector<int*> channels;
        for (unsigned int c = 0; c < reader->numChannels; ++c)
            channels.push_back (samples.data() + 4096 * c);

        require (reader->finish(), "the read again reaches the end");
        const auto length = reader->decodedLength();
        require (length >= 0 && (audio.sourceRate != 48000.0 || length == audio.size()), "the same length");

        for (int64_t at = length - 2048; at + 4096 > 0; at -= 65536 + 3000)
            require (reader->read (channels.data(), (int) channels.size(), at, 4096, false), "a read behind");

        for (int64_t at = 0; at < length + 4096; at += 4096)
            require (reader->read (channels.data(), (int) channels.size(), at, 4096, false), "a read in order");

        require (reader->describeMends() == audio.warnings.replace ("plays as silence", "is exported as silence"),
                 "the read again says what the loader said");
    }

    return 0;
}
