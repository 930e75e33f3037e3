// Times saving and opening a long session (10,000 lines over 4 tracks, a warped line in ten, 500
// markers): writeSessionJson, and readSessionJson with its checks and repairs. The reference is the
// framework's own JSON on the same text, measured in the same run: juce::JSON::parse, which the
// reader can't use on files from outside, and juce::JSON::toString of what it parsed. Median of 7.
#include "session/SessionFile.h"
#include "BenchSupport.h"

#include <algorithm>
#include <cstdio>
#include <random>

using namespace vl;

// Builds a fixed session for the timings: four tracks, each with audio, a name, a path, sync
// alternatives and one sync entry; then 10,000 clips placed one after another on random tracks,
// about a tenth of them pitched and warped; then 500 markers. Clip and marker ids all come from
// nextId, so no two share one.
static Session makeSession()
{
    Session s;
    // The fixed seed makes every run save and read the same text.
    std::mt19937 random (11);
    std::uniform_int_distribution<int64_t> length (20000, 300000), gap (0, 50000);
    std::uniform_int_distribution<int> speaker (0, 3), oneIn (0, 9);

    for (int t = 0; t < 4; ++t)
    {
        Track track;
        track.audio = std::make_shared<TrackAudio>();
        track.audio->path = "/home/someone/Podcasts/Episode 12/speaker " + juce::String (t) + ".wav";
        track.audio->name = "speaker " + juce::String (t);
        track.syncInfo.alternatives = { 0.5, 1.25, -3.0 };
        s.tracks.push_back (track);
        s.edit.syncs.push_back ({ t * 48000, -1.0f, t * 0.00002, 100000 });
    }

    int64_t at = 0;

    for (int i = 0; i < 10000; ++i)
    {
        Clip c;
        c.id = s.edit.nextId++;
        c.track = speaker (random);
        c.audioStart = at;
        // Each clip's audio reaches 4,800 samples past both its start and its end: with at = 0 and
        // a length of 100,000, start is 4,800, end 104,800 and audioEnd 109,600.
        c.start = at + 4800;
        c.end = c.start + length (random);
        c.audioEnd = c.end + 4800;
        c.fadeIn = c.fadeOut = 480;
        c.gainDb = -1.5f;

        // oneIn draws 0 to 9, so about one clip in ten gets a pitch and a three-point warp whose
        // first and last points map the audio ends onto themselves.
        if (oneIn (random) == 0)
        {
            c.pitch = 120;
            c.warp = { { c.audioStart, c.audioStart }, { c.start + 20000, c.start + 15000 }, { c.audioEnd, c.audioEnd } };
        }

        s.edit.clips.push_back (c);
        // The next clip begins after this one's audioEnd plus a gap of 0 to 50,000 samples, so the
        // audio ranges never overlap.
        at = c.audioEnd + gap (random);
    }

    for (int i = 0; i < 500; ++i)
        s.edit.markers.push_back ({ s.edit.nextId++, "Marker " + juce::String (i), -1, 0, i * 480000LL });

    return s;
}


int main()
{
    const auto session = makeSession();
    // Written once, outside the timing: the reader parses this text, and its size gives the MB
    // figures.
    const auto text = writeSessionJson (session);
    const double megabytes = (double) text.getNumBytesAsUTF8() / 1.0e6;
    // sink takes a value from every timed result and feeds the return value, so each result is
    // used.
    size_t sink = 0;

    const double write = bench::medianSeconds (7, [&] { sink += (size_t) writeSessionJson (session).length(); });
    const double read = bench::medianSeconds (7, [&]
                                       {
                                           SavedSession saved;
                                           sink += (size_t) readSessionJson (text, saved).length() + saved.edit.clips.size();
                                       });

    // Parsed once, outside the timing, so the toString timing covers writing alone.
    const auto parsed = juce::JSON::parse (text);
    const double frameworkParse = bench::medianSeconds (7, [&] { sink += (size_t) juce::JSON::parse (text).size(); });
    const double frameworkWrite = bench::medianSeconds (7, [&] { sink += (size_t) juce::JSON::toString (parsed, false, 15).length(); });

    std::printf ("session file, 10000 lines (%.1f MB of text):\n", megabytes);
    // A ratio above 1 means slower than the framework: 0.15 s against 0.10 s prints 1.50.
    std::printf ("  read  %.1f ms (%.0f MB/s): %.2f x the time of juce::JSON::parse on the same text\n", read * 1000.0,
                 megabytes / read, read / frameworkParse);
    std::printf ("  write %.1f ms (%.0f MB/s): %.2f x the time of juce::JSON::toString of the parsed text\n", write * 1000.0,
                 megabytes / write, write / frameworkWrite);
    return sink == 42 ? 1 : 0;
}
