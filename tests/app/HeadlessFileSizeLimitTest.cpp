// The real program under a file-size limit (ulimit -f), started with SIGXFSZ at its default as a
// shell starts it: a write past the limit fails as on a full disk, in its own words.

#include "tests/app/HeadlessRun.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace vl
{
namespace
{

constexpr int64_t limitBytes = 256 * 1024;
const juce::String tooLarge = "(it is larger than this process may write)";

/** What a line says of takes kept but not read in, for want of room for the decoded copy of `name`:
    `who` is "The take a.wav was" or "The takes were". */
juce::String takeNotRead (const juce::String& who, const juce::String& tracks, const juce::String& name, const juce::File& cache)
{
    return who + " kept in " + (tracks == "its track" ? "its" : "their") + " folder but couldn't be read into " + tracks
           + ": Couldn't write the cache file of " + name + " " + tooLarge + ": " + cache.getFullPathName() + ".";
}

/** The bytes before a take's samples: the header of a mono 24-bit WAV as the recorder writes it. */
int64_t takeHeaderBytes()
{
    juce::MemoryBlock header;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        juce::WavAudioFormat().createWriterFor (new juce::MemoryOutputStream (header, false), 48000.0, 1, 24, {}, 0));
    writer.reset();
    return (int64_t) header.getSize();
}

/** A fresh HOME with a folder to run in, and the arguments and options of a small headless picture
    with no display. */
struct LimitedRun
{
    test::TempHome home;
    juce::File run = home.folder().getChildFile ("run");
    juce::File cache = home.folder().getChildFile (".config/LUMEQ/Velmora/Cache");
    juce::StringArray arguments { "--snapshot", "shot.png", "--size", "200x100" };
    test::RunOptions options = [] { test::RunOptions o; o.display = false; return o; }();

    LimitedRun() { run.createDirectory(); }
};

// A take, a cold open (its cache entry) and an export ended by SIGXFSZ (status 153): nothing said,
// standard output's buffered lines lost. Each now fails the run with status 1, its words on standard
// error, every report line printed, and what it writes whole as far as written or not there at all.
TEST (HeadlessFileSizeLimit, RegressionAWritePastTheLimitFailsInItsWords)
{
    const auto recordings = test::conversationFiles();

    struct Case
    {
        const char* what;
        bool openRecordings;  // Ana.wav and Ben.wav
        bool warmCache;       // their cache entries written first, by a run without the limit
        juce::String keys;
        bool exportTracks;    // --export out, where out/Ana_vl.wav is an earlier file
        // The run's one or two lines on standard error, given the run's folder and the cache folder.
        std::function<juce::StringArray (const juce::File&, const juce::File&)> errors;
        std::function<void (const juce::File&, const juce::File&)> check;
    };

    const auto cacheError = [] (const juce::String& name, const juce::File& cache)
    { return "velmora: Couldn't open: Couldn't write the cache file of " + name + " " + tooLarge + ": " + cache.getFullPathName(); };

    const Case cases[] = {
        { "a take", false, false, "^T recdir:takes arm:0,0 fakerec:3 recstop", false,
          [] (const juce::File& run, const juce::File& cache)
          {
              // The take is every track, so it opens as a new session: its cache entry can't be
              // written either.
              const auto folder = run.getChildFile ("takes").findChildFiles (juce::File::findDirectories, false);
              const auto take = folder.isEmpty() ? juce::File() : folder[0].getChildFile ("speaker 1.wav");
              const auto kept = juce::String ((double) ((limitBytes - takeHeaderBytes()) / 3) / 48000.0, 2);
              return juce::StringArray { "velmora: Kept " + kept + " s of speaker 1.wav in " + take.getParentDirectory().getFullPathName()
                                         + " (0:03.00 recorded). Couldn't write speaker 1.wav " + tooLarge + ". "
                                         + takeNotRead ("The take speaker 1.wav was", "its track", "speaker 1.wav", cache) };
          },
          [] (const juce::File& run, const juce::File&)
          {
              // Whole as far as written: a readable WAV of every sample that fitted under the limit.
              const auto files = test::filesUnder (run.getChildFile ("takes"));
              ASSERT_EQ (files.size(), 1) << files.joinIntoString (", ");
              const auto take = run.getChildFile ("takes").getChildFile (files[0]);
              std::unique_ptr<juce::AudioFormatReader> reader (
                  juce::WavAudioFormat().createReaderFor (take.createInputStream().release(), true));
              ASSERT_NE (reader, nullptr);
              EXPECT_EQ (reader->lengthInSamples, (limitBytes - takeHeaderBytes()) / 3);
              EXPECT_EQ (take.getSize(), takeHeaderBytes() + reader->lengthInSamples * 3);
          } },
        { "a cold open", true, false, "unsaved", false,
          [&cacheError] (const juce::File&, const juce::File& cache)
          { return juce::StringArray { cacheError ("Ana.wav", cache) + ". The other file wasn't opened either." }; },
          [] (const juce::File&, const juce::File& cache)
          { EXPECT_EQ (test::filesUnder (cache), juce::StringArray()) << "no entry, and nothing half-written"; } },
        { "an export", true, true, "exportwith:mix|together", true,
          [] (const juce::File&, const juce::File&)
          {
              // The mix was "Couldn't write mix_mix_vl.wav." with no reason, full disk or not.
              return juce::StringArray { "velmora: the export failed: Couldn't write mix_mix_vl.wav " + tooLarge + ".",
                                         "velmora: the export failed: Couldn't write Ana_vl.wav " + tooLarge
                                             + "; Ben_vl.wav " + tooLarge + "." };
          },
          [] (const juce::File& run, const juce::File&)
          {
              EXPECT_EQ (test::filesUnder (run.getChildFile ("out")), juce::StringArray ("Ana_vl.wav"));
              EXPECT_EQ (run.getChildFile ("out/Ana_vl.wav").loadFileAsString(), "earlier");
              EXPECT_EQ (test::filesUnder (run.getChildFile ("mix")), juce::StringArray());
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        LimitedRun l;
        auto& [home, run, cache, arguments, options] = l;
        ASSERT_TRUE (run.isDirectory());
        if (c.openRecordings)
            for (const auto& file : recordings)
                arguments.add (file.getFullPathName());

        if (c.warmCache)
        {
            const auto warm = test::runProgram (run, arguments, options);
            ASSERT_EQ (warm.status, 0) << warm.errors;
        }
        if (c.exportTracks)
        {
            ASSERT_TRUE (run.getChildFile ("out").createDirectory());
            ASSERT_TRUE (run.getChildFile ("out/Ana_vl.wav").replaceWithText ("earlier"));
            arguments.addArray ({ "--export", "out" });
        }
        arguments.addArray ({ "--keys", c.keys });

        options.fileSizeLimit = limitBytes;
        const auto outcome = test::runProgram (run, arguments, options);

        EXPECT_EQ (outcome.status, 1);
        EXPECT_EQ (outcome.errors, c.errors (run, cache).joinIntoString ("\n") + "\n");
        std::vector<test::ScriptStep> steps;
        juce::StringArray rest;
        EXPECT_TRUE (test::splitIntoSteps (outcome.lines, juce::StringArray::fromTokens (c.keys, " ", ""), steps, rest))
            << "every report line is there\n" << outcome.lines.joinIntoString ("\n");
        c.check (run, cache);
        EXPECT_TRUE (run.getChildFile ("shot.png").existsAsFile()) << "the small picture fits";
    }
}

// A take whose decoded copy couldn't be written past the limit was said as "Couldn't open: Couldn't
// write the cache file of a.wav (...): .../Cache The other file wasn't opened either.", an open
// nobody asked for, without a full stop; read into one track of several it was "Couldn't read
// a.wav: ...". Each now says the take was kept in its folder but couldn't be read in, and why, on
// the recording's one line.
TEST (HeadlessFileSizeLimit, RegressionATakeThatCouldntBeReadInWasSaidAsAFailedOpen)
{
    const struct
    {
        const char* what;
        bool openRecordings;  // Ana.wav and Ben.wav, their cache entries written first without the limit
        const char* keys;
        const char* kept;  // the takes kept, by name
        const char* who;
        const char* tracks;
    } cases[] = {
        { "the takes of every track", false, "^T ^T recdir:takes arm:0,0 arm:1,1 fakerec:3 recstop",
          "speaker 1.wav and speaker 2.wav", "The takes were", "their tracks" },
        { "a take into one track of two", true, "recdir:takes arm:0,0 fakerec:3 recstop", "Ana.wav",
          "The take Ana.wav was", "its track" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        LimitedRun l;
        auto& [home, run, cache, arguments, options] = l;
        ASSERT_TRUE (run.isDirectory());
        if (c.openRecordings)
        {
            for (const auto& file : test::conversationFiles())
                arguments.add (file.getFullPathName());
            ASSERT_EQ (test::runProgram (run, arguments, options).status, 0);
        }
        arguments.addArray ({ "--keys", c.keys });
        options.fileSizeLimit = limitBytes;
        const auto outcome = test::runProgram (run, arguments, options);

        const auto folder = run.getChildFile ("takes").findChildFiles (juce::File::findDirectories, false);
        ASSERT_EQ (folder.size(), 1);
        const auto kept = juce::String ((double) ((limitBytes - takeHeaderBytes()) / 3) / 48000.0, 2) + " s of ";
        const auto first = juce::String (c.kept).upToFirstOccurrenceOf (" and ", false, false);
        EXPECT_EQ (outcome.status, 1);
        EXPECT_EQ (outcome.errors, "velmora: Kept " + kept + juce::String (c.kept).replace (" and ", " and " + kept) + " in "
                                       + folder[0].getFullPathName() + " (0:03.00 recorded). Couldn't write " + c.kept + " "
                                       + tooLarge + ". " + takeNotRead (c.who, c.tracks, first, cache) + "\n");
        EXPECT_EQ (test::filesUnder (folder[0]).size(), juce::String (c.kept).contains (" and ") ? 2 : 1)
            << "every take is kept";
    }
}

// Standard output redirected to a file that reached the limit lost the report's lines, and the run
// ended in success: it is a failure, said on standard error.
TEST (HeadlessFileSizeLimit, RegressionStandardOutputPastTheLimitFailsTheRun)
{
    test::TempHome home;
    const auto run = home.folder().getChildFile ("run");
    ASSERT_TRUE (run.createDirectory());

    // Each menu listing is some 300 bytes: forty of them don't fit into 4 KiB, the tiny picture does.
    test::RunOptions options;
    options.display = false;
    options.fileSizeLimit = 4096;
    const auto keys = juce::String::repeatedString ("menulist:1 ", 40).trimEnd();
    const auto outcome = test::runProgram (run, { "--snapshot", "shot.png", "--size", "10x10", "--keys", keys }, options);

    EXPECT_EQ (outcome.status, 1);
    EXPECT_TRUE (outcome.errors.startsWith ("velmora: couldn't write standard output")) << outcome.errors;
    EXPECT_EQ (run.getChildFile ("stdout.txt").getSize(), 4096);
    EXPECT_TRUE (run.getChildFile ("shot.png").existsAsFile());
}

} // namespace
} // namespace vl
