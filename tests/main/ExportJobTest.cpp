#include "analysis/TrackLoader.h"
#include "main/EditingTimeLog.h"
#include "main/ExportPlan.h"
#include "main/ExportToFolder.h"
#include "main/MainComponent.h"
#include "main/TrackFiles.h"

#include "session/RenderPlan.h"
#include "session/Settings.h"
#include "tests/audio/ExportTestKit.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/Clips.h"
#include "tests/support/DamagedFiles.h"
#include "tests/support/FolderPermissions.h"
#include "tests/support/HeldWorker.h"
#include "tests/support/TempHome.h"
#include "tests/support/ui/Gui.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <tuple>
#include <memory>

using namespace vl;
using namespace vl::test;

namespace
{
constexpr double rate = 48000.0;

/** A recording on disk and the session's mono copy of it (the mean of its channels). */
std::shared_ptr<TrackAudio> record (const juce::File& file, const std::vector<std::vector<float>>& channels, int bits)
{
    EXPECT_TRUE (file.getParentDirectory().createDirectory());
    EXPECT_TRUE (writeAudioFile (file, channels, rate, bits)) << file.getFullPathName();

    auto audio = std::make_shared<TrackAudio>();
    audio->path = file.getFullPathName();
    audio->name = file.getFileNameWithoutExtension();
    audio->sourceRate = rate;
    audio->sourceChannels = (int32_t) channels.size();
    audio->samples.assign (channels[0].size(), 0.0f);
    for (const auto& channel : channels)
        for (size_t i = 0; i < channel.size(); ++i)
            audio->samples[i] += channel[i] / (float) channels.size();
    return audio;
}

/** A session of one track per recording, each with two lines of 1 s out of its 3 s. */
Session sessionOf (const std::vector<std::shared_ptr<TrackAudio>>& recordings)
{
    Session session;
    session.sampleRate = rate;
    int32_t id = 1;

    for (size_t t = 0; t < recordings.size(); ++t)
    {
        Track track;
        track.audio = recordings[t];
        session.tracks.push_back (std::move (track));
        session.edit.syncs.push_back ({});
        session.edit.clips.push_back (makeLine ((int32_t) t, 12000, 60000, id++));
        session.edit.clips.push_back (makeLine ((int32_t) t, 90000, 130000, id++));
    }
    session.edit.nextId = id;
    return session;
}

std::vector<std::vector<float>> tone (int channels, double frequency, int64_t count = 144000)
{
    std::vector<std::vector<float>> result;
    for (int c = 0; c < channels; ++c)
        result.push_back (sine (count, frequency * (c + 1), rate, 0.4f));
    return result;
}

/** The main component without audio, holding the session as the editor would after opening it. */
struct Editor
{
    explicit Editor (Session session)
    {
        component.session = std::move (session);
        component.timedLayout = computeTimedLayout (component.session.edit.clips, component.session.edit.syncs,
                                                    component.session.edit.rules, rate);
    }

    /** Pumps the message loop until the running export has reported (at most a minute). */
    void finish()
    {
        for (int i = 0; i < 3000 && component.exporting; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        ASSERT_FALSE (component.exporting) << "the export never finished";
    }

    juce::String status() const { return component.statusLine.getText(); }

    MainComponent component { false };
};

int logRows()
{
    const auto log = editingTimeLogFile();
    return log.existsAsFile() ? juce::StringArray::fromLines (log.loadFileAsString().trimEnd()).size() - 1 : 0;
}

int64_t soxSamples (const juce::File& file)
{
    juce::ChildProcess sox;
    // Standard output only: sox warns on standard error about headers it finds unusual.
    if (! sox.start (juce::StringArray { "sox", "--i", "-s", file.getFullPathName() }, juce::ChildProcess::wantStdOut))
        return -1;
    return sox.readAllProcessOutput().trim().getLargeIntValue();
}

ExportFormat formatOf (int32_t type, int32_t sampleRate, int32_t bits, bool dither = true)
{
    ExportFormat f;
    f.format = type;
    f.sampleRate = sampleRate;
    f.bitDepth = bits;
    f.dither = dither;
    return f;
}

class ExportJob : public ::testing::Test
{
protected:
    ScopedGui gui;
    TempHome home;
    ExportFolder temp;
};
} // namespace

TEST_F (ExportJob, perTrackFilesInEachFormatAndRateAsFfprobeAndSoxReadThem)
{
    const auto a = record (temp.file ("rec/a.wav"), tone (1, 300.0), 24);
    const auto b = record (temp.file ("rec/b.wav"), tone (2, 500.0), 16);
    Editor editor (sessionOf ({ a, b }));
    const auto length = editor.component.timedLayout.length;
    ASSERT_GT (length, 0);

    struct Case
    {
        ExportFormat format;
        juce::String extension;
        double rate;
        int bitsA, bitsB;  // a is a 24-bit recording, b a 16-bit one
        bool isFloat;
    };

    const Case cases[] {
        { formatOf (0, 0, 0), ".wav", 48000.0, 24, 16, false },  // as recorded
        { formatOf (1, 44100, 16), ".aif", 44100.0, 16, 16, false },
        { formatOf (2, 96000, 24), ".flac", 96000.0, 24, 24, false },
        { formatOf (0, 48000, 32), ".wav", 48000.0, 32, 32, true },
    };

    int run = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.extension + " at " + juce::String (c.rate));
        ExportChoice choice;
        choice.folder = temp.file ("out" + juce::String (run++)).getFullPathName();
        choice.format = c.format;
        editor.component.exportWith (choice);
        EXPECT_EQ (editor.status(), "Exporting...");

        // A second export while this one runs is refused without a word.
        auto other = choice;
        other.folder = temp.file ("other").getFullPathName();
        editor.component.exportWith (other);
        editor.finish();
        EXPECT_FALSE (temp.file ("other").getChildFile ("a_vl" + c.extension).exists());

        const auto expectedLength = (int64_t) std::llrint ((double) length * c.rate / rate);
        for (const auto& [name, channels, bits] : { std::tuple { juce::String ("a_vl"), 1, c.bitsA },
                                                     std::tuple { juce::String ("b_vl"), 2, c.bitsB } })
        {
            const auto file = juce::File (choice.folder).getChildFile (name + c.extension);
            const auto p = probe (file);
            EXPECT_EQ (p.sampleRate, c.rate) << name;
            EXPECT_EQ (p.channels, channels) << name;
            EXPECT_EQ (p.bits, bits) << name;
            EXPECT_EQ (p.floatingPoint, c.isFloat) << name;
            EXPECT_EQ (soxSamples (file), expectedLength) << name;
        }

        // Only the two files, hidden ones counted: no bounce or temporary file is left behind.
        EXPECT_EQ (juce::File (choice.folder).getNumberOfChildFiles (juce::File::findFiles, "*"), 2);
        EXPECT_TRUE (editor.status().startsWith ("Exported a_vl" + c.extension + " (")) << editor.status();
        EXPECT_TRUE (editor.status().contains ("Editing took")) << editor.status();
    }

    EXPECT_EQ (logRows(), 4);
}

TEST_F (ExportJob, theMixIsTheRenderPlansOwnOutputWithinOneStep)
{
    // Pan, gain, a muted track, room tone, a pitched line and a warped one: all the mix applies.
    auto a = record (temp.file ("show/a.wav"), tone (1, 220.0), 24);
    auto b = record (temp.file ("show/b.wav"), tone (2, 330.0), 24);
    auto c = record (temp.file ("show/c.wav"), tone (1, 440.0), 16);
    auto session = sessionOf ({ a, b, c });
    session.roomTone = true;
    session.warpOn = true;
    auto roomTone = std::make_shared<RoomTone>();
    roomTone->loop = sine (4800, 50.0, rate, 0.05f);
    session.tracks[0].roomTone = roomTone;
    session.tracks[0].pan = -0.5f;
    session.tracks[1].gain = -6.0f;
    session.tracks[1].pan = 0.7f;
    session.tracks[2].muted = true;
    session.edit.clips[1].pitch = 300;
    session.edit.clips[2].warp = { { 60000, 60000 }, { 80000, 70000 }, { 130000, 130000 } };
    session.edit.rules.fade = 0.01f;
    Editor editor (std::move (session));

    const auto plan = buildRenderPlan (editor.component.session, editor.component.timedLayout, true);
    const auto n = (int32_t) plan->length;
    std::vector<float> left ((size_t) n), right ((size_t) n), scratch ((size_t) n);
    plan->render (0, n, left.data(), right.data(), scratch.data(), nullptr);

    struct Case
    {
        ExportFormat format;
        juce::String extension;
        int bits;
    };

    const Case cases[] { { formatOf (0, 0, 0, false), ".wav", 24 },
                         { formatOf (2, 0, 16, false), ".flac", 16 },
                         { formatOf (1, 0, 24, true), ".aif", 24 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.extension);
        ExportChoice choice;
        choice.mix = true;
        choice.format = c.format;
        choice.mixName = "  ";  // blank: the folder's name, "_mix" and the suffix
        editor.component.exportWith (choice);
        EXPECT_EQ (editor.status(), "Exporting...");  // no percentages for the mix
        editor.finish();

        const auto file = temp.file ("show/show_mix_vl" + c.extension);
        const auto p = probe (file);
        EXPECT_EQ (p.sampleRate, rate);
        EXPECT_EQ (p.channels, 2);
        EXPECT_EQ (p.bits, c.bits);
        ASSERT_EQ (soxSamples (file), (int64_t) n);
        EXPECT_TRUE (editor.status().startsWith ("Exported everyone together: " + file.getFullPathName()))
            << editor.status();

        // Rounding is half a step; dither adds up to one more.
        const auto written = readAudioFile (file);
        const double step = std::ldexp (1.0, 1 - c.bits);
        const double tolerance = (c.format.dither ? 1.5 : 1.0) * step + 1.0e-7;
        double worst = 0.0;
        for (int32_t i = 0; i < n; ++i)
            worst = std::max ({ worst, std::abs ((double) written[0][(size_t) i] - left[(size_t) i]),
                                std::abs ((double) written[1][(size_t) i] - right[(size_t) i]) });
        EXPECT_LE (worst, tolerance);
    }

    // A mix of silence would pass the comparison above: the plan itself must sound.
    EXPECT_GT (juce::FloatVectorOperations::findMaximum (right.data(), n), 0.1f);
}

TEST_F (ExportJob, regressionOutputsAreGuardedAgainstEveryRecordingAndEachOther)
{
    // The guard used to compare a track's output only with its own recording, so one track's file
    // could replace another's recording, and two tracks could write one file in turn.
    struct Case
    {
        const char* what;
        juce::StringArray recordings;  // relative to the case's folder
        bool toOneFolder, mix;
        juce::String mixName, suffix;
        juce::StringArray written;  // files the export adds, relative to the case's folder
        juce::String status;        // the status line starts with it
    };

    const Case cases[] {
        { "one track's file is another's recording", { "x.wav", "x_vl.wav" }, false, false, {}, "_vl",
          { "x_vl_vl.wav" },
          "Not exported x.wav: the name would write over x_vl.wav, another recording of the session. Exported "
          "x_vl_vl.wav" },
        { "two recordings give one name", { "talk.mp3", "talk.wav" }, false, false, {}, "_vl", {},
          "Not exported talk.mp3: another track would be saved as talk_vl.wav too. Not exported talk.wav: another "
          "track would be saved as talk_vl.wav too." },
        { "two folders export to one", { "one/mic.wav", "two/mic.wav" }, true, false, {}, "_vl", {},
          "Not exported {folder}/one/mic.wav: another track would be saved as mic_vl.wav too. Not exported "
          "{folder}/two/mic.wav: another track would be saved as mic_vl.wav too." },
        { "the mix is a recording", { "a.wav", "b.wav" }, false, true, "b", "_vl", {},
          "Not exported: b.wav would write over a recording." },
        { "no suffix, next to the recordings", { "a.wav", "b.wav" }, false, false, {}, "", {},
          "Not exported a.wav: the name would write over the recording. Not exported b.wav: the name would write "
          "over the recording." },
    };

    int index = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto folder = temp.file ("case" + juce::String (index++));
        std::vector<std::shared_ptr<TrackAudio>> audio;
        std::map<juce::String, juce::MemoryBlock> before;

        for (const auto& name : c.recordings)
        {
            const auto file = folder.getChildFile (name);
            if (file.hasFileExtension ("wav"))
            {
                audio.push_back (record (file, tone (1, 200.0 + 100.0 * (double) audio.size()), 16));
                continue;
            }

            // A recording in a format the tests don't write: only its name matters here.
            ASSERT_TRUE (file.create().wasOk());
            ASSERT_TRUE (file.replaceWithText ("not audio"));
            audio.push_back (std::make_shared<TrackAudio>());
            audio.back()->path = file.getFullPathName();
            audio.back()->samples.assign (144000, 0.0f);
        }
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, true, "*"))
            before[f.getFullPathName()] = bytesOf (f);

        Editor editor (sessionOf (audio));
        ExportChoice choice;
        choice.mix = c.mix;
        choice.mixName = c.mixName;
        choice.suffix = c.suffix;
        if (c.toOneFolder)
            choice.folder = folder.getChildFile ("out").getFullPathName();

        editor.component.exportWith (choice);
        editor.finish();

        EXPECT_TRUE (editor.status().startsWith (c.status.replace ("{folder}", folder.getFullPathName()))) << editor.status();
        for (const auto& [path, bytes] : before)
            EXPECT_EQ (bytesOf (juce::File (path)), bytes) << path;

        juce::StringArray added;
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, true, "*"))
            if (before.count (f.getFullPathName()) == 0)
                added.add (f.getRelativePathFrom (folder));
        EXPECT_EQ (added, c.written);
    }

    // Only the run that wrote a file logged a row.
    EXPECT_EQ (logRows(), 1);
}

TEST_F (ExportJob, regressionAnExportThatWritesNothingIsNoSuccessAndLogsNoRow)
{
    // An export that left every track out used to run, report an empty success and log a row.
    const auto a = record (temp.file ("a.wav"), tone (1, 300.0), 16);
    auto unrecorded = std::make_shared<TrackAudio>();
    unrecorded->name = "Guest";
    unrecorded->samples.assign (144000, 0.0f);

    struct Case
    {
        const char* what;
        std::vector<std::shared_ptr<TrackAudio>> tracks;
        std::vector<char> ticked;
        juce::String folder, status;
    };

    const Case cases[] {
        { "nothing ticked", { a, unrecorded }, { 0, 0 }, temp.file ("out").getFullPathName(),
          exportTexts::nothingTicked },
        { "only a track never recorded into", { a, unrecorded }, { 0, 1 }, temp.file ("out").getFullPathName(),
          exportTexts::nothingTicked },
        { "no folder and no recording", { unrecorded }, {}, {}, exportTexts::nothingYet },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Editor editor (sessionOf (c.tracks));
        ExportChoice choice;
        choice.tracks = c.ticked;
        choice.folder = c.folder;
        editor.component.exportWith (choice);

        EXPECT_FALSE (editor.component.exporting);
        EXPECT_EQ (editor.status(), c.status);
        EXPECT_EQ (temp.file ("out").getNumberOfChildFiles (juce::File::findFiles, "*"), 0);
    }

    EXPECT_FALSE (editingTimeLogFile().exists());
}

TEST_F (ExportJob, aFullDiskMidExportKeepsEarlierFilesWholeAndSaysSo)
{
    // b is a stereo float recording: its file is four times a's, and the limit lies between them.
    const auto a = record (temp.file ("rec/a.wav"), tone (1, 300.0), 16);
    const auto b = record (temp.file ("rec/b.wav"), tone (2, 500.0), 32);
    Editor editor (sessionOf ({ a, b }));
    ExportChoice choice;
    choice.folder = temp.file ("out").getFullPathName();

    editor.component.exportWith (choice);
    editor.finish();
    const auto earlierA = bytesOf (temp.file ("out/a_vl.wav"));
    const auto earlierB = bytesOf (temp.file ("out/b_vl.wav"));
    ASSERT_GT (earlierB.getSize(), 3 * earlierA.getSize());
    ASSERT_EQ (logRows(), 1);

    // A changed edit, so that a rewritten file would differ from the earlier one.
    for (auto& clip : editor.component.session.edit.clips)
        clip.gainDb = -6.0f;
    {
        ScopedFileSizeLimit limit ((int64_t) earlierA.getSize() * 2);
        ASSERT_TRUE (limit.isActive());
        editor.component.exportWith (choice);
        editor.finish();
    }

    EXPECT_TRUE (editor.status().startsWith ("Couldn't write b_vl.wav (it is larger than this process may write). "
                                             "Exported a_vl.wav (48.0 kHz, 16-bit, mono)"))
        << editor.status();
    EXPECT_FALSE (editor.status().contains ("Editing took"));
    EXPECT_EQ (logRows(), 1);

    EXPECT_NE (bytesOf (temp.file ("out/a_vl.wav")), earlierA);  // written anew, whole
    EXPECT_EQ (soxSamples (temp.file ("out/a_vl.wav")), editor.component.timedLayout.length);
    EXPECT_EQ (bytesOf (temp.file ("out/b_vl.wav")), earlierB);  // the earlier file, untouched
    EXPECT_EQ (temp.entries(), juce::StringArray ({ "out", "rec" }));
    EXPECT_EQ (temp.file ("out").getNumberOfChildFiles (juce::File::findFiles, "*"), 2);  // no temporary left
}

// An export to a folder on a read-only disk with little room left was reported as "(disk full?)",
// and a folder without write permission as a bare "couldn't write": the report says which it is.
TEST_F (ExportJob, regressionAFolderThatCantBeWrittenIsSaidToBeOne)
{
    const auto a = record (temp.file ("rec/a.wav"), tone (1, 300.0), 16);
    Editor editor (sessionOf ({ a }));
    const auto locked = temp.file ("locked");
    ASSERT_TRUE (locked.createDirectory());
    ASSERT_EQ (::chmod (locked.getFullPathName().toRawUTF8(), 0555), 0);

    ExportChoice tracks;
    tracks.folder = locked.getFullPathName();
    auto mix = tracks;
    mix.mix = true;
    mix.mixName = "Show";
    const juce::String why = "(the folder can't be written: permission denied).";

    {
        const ScopedPermissionChecks asAnyUser;  // the export thread starts under it
        editor.component.exportWith (tracks);
        editor.finish();
        EXPECT_EQ (editor.status(), "Couldn't write " + locked.getChildFile ("a_vl.wav").getFullPathName() + " " + why);

        editor.component.exportWith (mix);
        editor.finish();
        EXPECT_EQ (editor.status(), "Couldn't write Show.wav " + why);
    }

    ::chmod (locked.getFullPathName().toRawUTF8(), 0755);
    EXPECT_EQ (locked.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_EQ (logRows(), 0);
}

// An export into a folder whose path is too long for the system made the folders on the way, as far
// as the system took them, and left them behind. Nothing is made, and the report says why.
TEST_F (ExportJob, regressionAPathTooLongLeavesNoFoldersBehind)
{
    const auto a = record (temp.file ("rec/a.wav"), tone (1, 300.0), 16);
    Editor editor (sessionOf ({ a }));
    auto deep = temp.folder;  // 21 names of 250 bytes, over the 4096 of a path
    for (int i = 0; i < 21; ++i)
        deep = deep.getChildFile (juce::String::repeatedString ("d", 250));

    ExportChoice choice;
    choice.folder = deep.getFullPathName();
    editor.component.exportWith (choice);
    editor.finish();

    EXPECT_EQ (editor.status(), "Couldn't write " + deep.getChildFile ("a_vl.wav").getFullPathName()
                                    + " (the path is too long for this system).");
    EXPECT_EQ (temp.entries(), juce::StringArray ("rec"));
}

// A float recording's NaN and infinite samples were exported as they were, while its loading had
// said they play as silence. They are written as silence, and the report counts them as loading did.
TEST_F (ExportJob, regressionInvalidSamplesAreExportedAsSilenceAndCounted)
{
    auto channels = tone (1, 300.0);
    channels[0][13000] = std::numeric_limits<float>::quiet_NaN();
    channels[0][50000] = std::numeric_limits<float>::infinity();
    channels[0][95000] = -std::numeric_limits<float>::infinity();
    channels[0][140000] = std::numeric_limits<float>::quiet_NaN();  // outside both lines: never read
    const auto a = record (temp.file ("rec/a.wav"), channels, 32);
    Editor editor (sessionOf ({ a }));
    ExportChoice choice;
    choice.folder = temp.file ("out").getFullPathName();
    choice.format = formatOf (2, 0, 16, false);

    editor.component.exportWith (choice);
    editor.finish();
    EXPECT_TRUE (editor.status().contains (". a.wav holds 3 invalid samples (not a number, infinite or far beyond full "
                                           "scale), exported as silence."))
        << editor.status();

    const auto written = readAudioFile (temp.file ("out/a_vl.flac"));
    ASSERT_EQ (written.size(), 1u);
    for (const auto x : written[0])
        ASSERT_LE (std::abs (x), 0.41f);  // the tone's own peak: no click
}

// A damaged FLAC recording exported with no word of its damage, the loader's warning long gone from
// the screen. The report says it, as the loader did, and says nothing of a clean one.
TEST_F (ExportJob, regressionTheReportSaysTheDamageOfARecordingAsTheLoaderDid)
{
    const auto a = record (temp.file ("rec/a.flac"), tone (1, 300.0), 16);
    const auto b = record (temp.file ("rec/b.flac"), tone (2, 500.0), 16);
    const auto damaged = withoutFlacFrames (bytesOf (temp.file ("rec/a.flac")), 20, 22);
    ASSERT_TRUE (temp.file ("rec/a.flac").replaceWithData (damaged.getData(), damaged.getSize()));
    Editor editor (sessionOf ({ a, b }));
    ExportChoice choice;
    choice.folder = temp.file ("out").getFullPathName();

    editor.component.exportWith (choice);
    editor.finish();
    EXPECT_TRUE (editor.status().startsWith ("Exported a_vl.wav (48.0 kHz, 16-bit, mono), b_vl.wav (48.0 kHz, 16-bit, 2 ch) in "))
        << editor.status();
    EXPECT_TRUE (editor.status().contains (" long. a.flac is damaged: 256 ms of it could not be decoded and is exported as silence.  "))
        << editor.status();
    EXPECT_FALSE (editor.status().contains ("b.flac")) << editor.status();
}

// A recording cut short (or gone with its drive) while the export ran was exported as silence from
// there on, and the status line said the export had succeeded. Held after its first block, the
// export now meets a recording that has changed: that track's file fails, the status line says which
// recording couldn't be read and why, the earlier file stays whole with nothing half-written beside
// it, and the other track is exported.
TEST_F (ExportJob, regressionARecordingThatChangesDuringTheExportFailsItsFile)
{
    const struct
    {
        const char* what;
        std::function<bool (const juce::File&)> change;
        juce::String reason;
    } cases[] = {
        { "cut short", [] (const juce::File& f) { return ::truncate (f.getFullPathName().toRawUTF8(), 40000) == 0; },
          "it got shorter during the export" },
        { "gone", [] (const juce::File& f) { return f.deleteFile(); }, "it was moved or deleted during the export" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto host = record (temp.file ("rec/host.wav"), tone (1, 300.0), 16);
        const auto guest = record (temp.file ("rec/guest.wav"), tone (1, 500.0), 16);
        const auto out = temp.file ("out");
        ASSERT_TRUE (out.deleteRecursively() && out.createDirectory());
        ASSERT_TRUE (out.getChildFile ("host_vl.wav").replaceWithText ("the earlier export"));

        // Made before the export's worker starts, gone after the editor has finished it.
        HeldWorker held ("Velmora export", HeldWorker::At::check, 1);
        Editor editor (sessionOf ({ host, guest }));
        ExportChoice choice;
        choice.folder = out.getFullPathName();
        editor.component.exportWith (choice);
        ASSERT_TRUE (held.waitUntilHeld());
        EXPECT_TRUE (c.change (temp.file ("rec/host.wav")));
        held.release();
        editor.finish();

        EXPECT_TRUE (editor.status().startsWith ("Couldn't read host.wav: " + c.reason
                                                 + ", so host_vl.wav wasn't written. Exported guest_vl.wav (48.0 kHz, "
                                                   "16-bit, mono) in "))
            << editor.status();
        EXPECT_FALSE (editor.status().contains ("Editing took")) << "a failed export logs no row";
        EXPECT_EQ (out.getChildFile ("host_vl.wav").loadFileAsString(), "the earlier export");
        EXPECT_EQ (out.getNumberOfChildFiles (juce::File::findFiles, "*"), 2) << "no temporary file is left";
        EXPECT_EQ (readAudioFile (out.getChildFile ("guest_vl.wav")).size(), 1u);
    }
    EXPECT_EQ (logRows(), 0);
}

// A recording changed while its session stayed open (cut short, rewritten, another renamed over it)
// was exported as it now was and the status line said the export had succeeded: the lines found in
// the recording that was opened were cut out of another file. Opened through the loader, the track
// knows what it was opened from: that track's file fails, the status line says the recording
// changed after it was opened and must be opened again, the earlier file stays whole, and the
// other track is exported.
TEST_F (ExportJob, regressionARecordingChangedAfterItWasOpenedIsNotExported)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::vector<std::shared_ptr<TrackAudio>> audio;
    for (const auto* name : { "rec/host.wav", "rec/guest.wav" })
    {
        const auto file = temp.file (name);
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (writeAudioFile (file, tone (1, 300.0 + 200.0 * (double) audio.size()), rate, 16));
        audio.push_back (std::make_shared<TrackAudio>());
        ASSERT_EQ (loadTrackAudio (formats, file, rate, *audio.back(), {}), "");
    }
    ASSERT_EQ (::truncate (audio[0]->path.toRawUTF8(), 40000), 0);

    const auto out = temp.file ("out");
    ASSERT_TRUE (out.createDirectory() && out.getChildFile ("host_vl.wav").replaceWithText ("the earlier export"));
    Editor editor (sessionOf (audio));
    ExportChoice choice;
    choice.folder = out.getFullPathName();
    editor.component.exportWith (choice);
    editor.finish();

    EXPECT_TRUE (editor.status().startsWith ("Couldn't read host.wav: it changed after it was opened (it got shorter), so "
                                             "host_vl.wav wasn't written. Open it again to export it. Exported "
                                             "guest_vl.wav (48.0 kHz, 16-bit, mono) in " + out.getFullPathName() + ", "))
        << editor.status();
    EXPECT_EQ (out.getChildFile ("host_vl.wav").loadFileAsString(), "the earlier export");
    EXPECT_EQ (out.getNumberOfChildFiles (juce::File::findFiles, "*"), 2) << "no temporary file is left";
    EXPECT_EQ (readAudioFile (out.getChildFile ("guest_vl.wav")).size(), 1u);
    EXPECT_EQ (logRows(), 0) << "a failed export logs no row";
}

TEST_F (ExportJob, theConfirmedChoiceIsKeptForTheNextRun)
{
    const auto folder = settingsFolder();
    {
        Editor editor (Session {});
        EXPECT_EQ (editor.component.exportChoice.suffix, "_vl");  // no files yet: the defaults
        EXPECT_EQ (editor.component.exportChoice.format, ExportFormat {});

        ExportChoice choice;
        choice.format = formatOf (2, 48000, 24, false);
        choice.suffix = "_edit";
        editor.component.onExportChosen (choice);
        EXPECT_EQ (folder.getChildFile ("export-format.txt").loadFileAsString(), "2 48000 24 0");
        EXPECT_EQ (folder.getChildFile ("export-name.txt").loadFileAsString(), "_edit");
    }
    {
        Editor editor (Session {});
        EXPECT_EQ (editor.component.exportChoice.format, formatOf (2, 48000, 24, false));
        EXPECT_EQ (editor.component.exportChoice.suffix, "_edit");

        // An empty suffix is a choice too, and is kept as one.
        ExportChoice choice;
        choice.suffix = "";
        editor.component.onExportChosen (choice);
    }
    Editor editor (Session {});
    EXPECT_EQ (editor.component.exportChoice.suffix, "");
    EXPECT_EQ (editor.component.exportChoice.format, ExportFormat {});
}

TEST_F (ExportJob, exportToFolderStartsTheDefaultExportThereAndReturnsAtOnce)
{
    Editor editor (sessionOf ({ record (temp.file ("rec/a.wav"), tone (2, 300.0), 24),
                                record (temp.file ("rec/b.wav"), tone (1, 500.0), 16) }));

    // The user's own choice (a FLAC mix with another suffix) is not what this exports.
    ExportChoice remembered;
    remembered.mix = true;
    remembered.format = formatOf (2, 44100, 16);
    remembered.suffix = "_mine";
    editor.component.exportChoice = remembered;

    const auto folder = temp.file ("out");
    exportToFolder (editor.component, folder.getFullPathName());
    EXPECT_TRUE (editor.component.exporting) << "the export runs on its thread";
    ASSERT_NE (editor.component.exportThread, nullptr);
    editor.finish();

    juce::StringArray written;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
        written.add (f.getFileName());
    written.sort (false);
    EXPECT_EQ (written, juce::StringArray ({ "a_vl.wav", "b_vl.wav" }));
    const auto a = readAudioFile (folder.getChildFile ("a_vl.wav"));
    EXPECT_EQ (a.size(), 2u) << "as recorded: both channels";
    EXPECT_EQ (editor.component.exportChoice.suffix, "_mine") << "the remembered choice stays";
}

// A recording named "x\xff.wav" (a byte that isn't text) was exported as "x\xed\xb3\xbf_vl.wav", the
// UTF-8 of the character the framework reads that byte as; so was a mix named after the folder
// "r\xff", and a take named after its track. Every name made from a name keeps its bytes.
TEST_F (ExportJob, regressionNamesMadeFromANameKeepTheirBytes)
{
    const auto named = [] (const char* bytes) { return juce::String::fromUTF8 (bytes); };
    Editor editor (sessionOf ({ record (temp.file (named ("r\xff/x\xff.wav")), tone (1, 300.0), 16) }));

    exportToFolder (editor.component, temp.file ("out").getFullPathName());
    editor.finish();
    ExportChoice mix;  // beside the recording, named after its folder
    mix.mix = true;
    editor.component.exportWith (mix);
    editor.finish();

    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::recursive_directory_iterator (temp.folder.getFullPathName().toRawUTF8()))
        written.push_back (entry.path().lexically_relative (temp.folder.getFullPathName().toRawUTF8()).string());
    std::sort (written.begin(), written.end());
    EXPECT_EQ (written, (std::vector<std::string> { "out", "out/x\xff_vl.wav", "r\xff", "r\xff/r\xff_mix_vl.wav",
                                                    "r\xff/x\xff.wav" }));

    EXPECT_EQ (std::string (takeFileNames ({ { named ("x\xff"), 1 } })[0].toRawUTF8()), "x\xff.wav");
}

TEST_F (ExportJob, theHeadlessRoadLogsARowOnlyWhenAskedAndOnlyWithTracks)
{
    Editor empty (Session {});
    EXPECT_EQ (empty.component.appendEditingTimeLog (true), "");

    Editor editor (sessionOf ({ record (temp.file ("a.wav"), tone (1, 300.0), 16) }));
    editor.component.session.workSeconds = 61.0;
    editor.component.session.edits = 3;
    EXPECT_EQ (editor.component.appendEditingTimeLog (false), "");
    EXPECT_FALSE (editingTimeLogFile().exists());

    EXPECT_EQ (editor.component.appendEditingTimeLog (true),
               "  Editing took 1:01.00 (3 edits) for 0:03.00 of recording (Help > Show Editing Time Log).");
    EXPECT_EQ (logRows(), 1);
}

TEST (ExportReport, filesMixErrorsAndProgress)
{
    ExportFileResult mono24 { true, {}, 48000.0, 1, 24, false, 100, {}, 0, {} };
    ExportFileResult stereoFloat { true, {}, 44100.0, 2, 32, true, 100, {}, 0, {} };
    EXPECT_EQ (exportFileDescription ("a_vl.wav", mono24), "a_vl.wav (48.0 kHz, 24-bit, mono)");
    EXPECT_EQ (exportFileDescription ("b_vl.wav", stereoFloat), "b_vl.wav (44.1 kHz, 32-bit float, 2 ch)");
    EXPECT_EQ (exportMixDescription (formatOf (2, 0, 0), mono24), "FLAC, 48.0 kHz, 24-bit");

    ExportOutcome tracks;
    tracks.descriptions = { "a_vl.wav (48.0 kHz, 24-bit, mono)", "b_vl.wav (44.1 kHz, 32-bit float, 2 ch)" };
    tracks.reportFolder = "/x/Show";
    EXPECT_EQ (exportReport (tracks, {}, 90.5),
               "Exported a_vl.wav (48.0 kHz, 24-bit, mono), b_vl.wav (44.1 kHz, 32-bit float, 2 ch) in /x/Show, as "
               "recorded (no normalising, no dither). All 1:30.50 long.");
    const auto aiff = exportReport (tracks, formatOf (1, 44100, 16, false), -3.0);
    EXPECT_EQ (aiff.fromFirstOccurrenceOf ("/x/Show", false, false), ", as AIFF (no dither). All 0:00.00 long.");

    ExportOutcome mix;
    mix.mixFile = "/x/Show/Show_mix_vl.flac";
    mix.mixWritten = true;
    mix.mixDescription = "FLAC, 48.0 kHz, 24-bit";
    EXPECT_EQ (exportReport (mix, formatOf (2, 0, 0), 61.0),
               "Exported everyone together: /x/Show/Show_mix_vl.flac (stereo, panned as set; FLAC, 48.0 kHz, "
               "24-bit). 1:01.00 long.");

    tracks.errors = { "c_vl.wav (disk full?)" };
    EXPECT_TRUE (exportReport (tracks, formatOf (0, 48000, 24), 1.0)
                     .startsWith ("Couldn't write c_vl.wav (disk full?). Exported a_vl.wav"));
    ExportOutcome failedMix;
    failedMix.errors = { "Show_mix_vl.wav" };
    EXPECT_EQ (exportReport (failedMix, {}, 1.0), "Couldn't write Show_mix_vl.wav.");

    // A recording that couldn't be read is a sentence of its own, before the files not written.
    ExportFileResult unread;
    unread.readFailed = true;
    tracks.unread = { unreadRecordingText ("Take 3", unread, "Take 3_vl.wav") };
    unread.reason = "it got shorter during the export";
    tracks.unread.add (unreadRecordingText ("d.wav", unread, "d_vl.wav"));
    EXPECT_TRUE (exportReport (tracks, formatOf (0, 48000, 24), 1.0)
                     .startsWith ("Couldn't read Take 3, so Take 3_vl.wav wasn't written. Couldn't read d.wav: it got "
                                  "shorter during the export, so d_vl.wav wasn't written. Couldn't write c_vl.wav "
                                  "(disk full?). Exported a_vl.wav"));
    tracks.unread.clear();

    // Notes follow what was written; a failure's reason follows its error in brackets.
    mix.notes = { invalidSamplesNote ("a.wav", 1) };
    EXPECT_EQ (exportReport (mix, formatOf (2, 0, 0), 61.0).fromFirstOccurrenceOf ("1:01.00 long.", false, false),
               " a.wav holds 1 invalid sample (not a number, infinite or far beyond full scale), exported as silence.");

    // The percentage runs over the whole export: the second of four files half done is 38 %.
    EXPECT_EQ (exportProgressText ("b_vl.wav", 0.5f, 1, 4), "Exporting b_vl.wav... 38%");
    EXPECT_EQ (exportProgressText ("a_vl.wav", 0.0f, 0, 2), "Exporting a_vl.wav... 0%");
}

// A mix that couldn't be written was named alone, without why, unless the system gave a reason: a
// full disk or the file-size limit said nothing. What the writer's error adds to its name is said.
TEST (ExportReport, regressionAMixNotWrittenSaysWhy)
{
    const struct
    {
        const char* error;
        const char* reason;
        const char* text;
    } cases[] = {
        { "couldn't write Show_mix_vl.wav (disk full?)", "", "Show_mix_vl.wav (disk full?)" },
        { "couldn't write Show_mix_vl.wav (it is larger than this process may write)", "",
          "Show_mix_vl.wav (it is larger than this process may write)" },
        { "couldn't write Show_mix_vl.wav as FLAC (44.1 kHz, 16-bit)", "", "Show_mix_vl.wav as FLAC (44.1 kHz, 16-bit)" },
        { "couldn't write /x/Show_mix_vl.wav", "the folder can't be written: read-only file system",
          "Show_mix_vl.wav (the folder can't be written: read-only file system)" },
        { "couldn't write /x/Show_mix_vl.wav", "", "Show_mix_vl.wav" },
        { "couldn't read the bounce of Show_mix_vl.wav", "", "Show_mix_vl.wav" },
    };

    for (const auto& c : cases)
    {
        ExportFileResult result;
        result.error = c.error;
        result.reason = c.reason;
        EXPECT_EQ (mixErrorText ("Show_mix_vl.wav", result), c.text) << c.error;
    }
}

// A track file not written was named twice: "Couldn't write a_vl.wav: couldn't write a_vl.wav (disk
// full?)". The writer's words name it once, after the report's own "Couldn't write ".
TEST (ExportReport, regressionATrackFileNotWrittenIsNamedOnce)
{
    const struct
    {
        const char* error;
        const char* reason;
        const char* text;
    } cases[] = {
        { "couldn't write a_vl.wav (disk full?)", "", "a_vl.wav (disk full?)" },
        { "couldn't write a_vl.wav (it is larger than this process may write)", "",
          "a_vl.wav (it is larger than this process may write)" },
        { "couldn't write a_vl.wav", "Permission denied", "a_vl.wav (Permission denied)" },
        { "couldn't write /x/a_vl.wav", "the folder can't be written: read-only file system",
          "/x/a_vl.wav (the folder can't be written: read-only file system)" },
        { "couldn't write a_vl.wav at 1 Hz (rates from 8000 to 384000 Hz only)", "",
          "a_vl.wav at 1 Hz (rates from 8000 to 384000 Hz only)" },
        { "won't write over the original a.wav", "", "a_vl.wav: won't write over the original a.wav" },
    };

    for (const auto& c : cases)
    {
        ExportFileResult result;
        result.error = c.error;
        result.reason = c.reason;
        EXPECT_EQ (exportErrorText ("a_vl.wav", result), c.text) << c.error;
    }
}

TEST (ExportReport, theDialogStartsFromTheRememberedChoiceWhereItFits)
{
    ExportChoice remembered;
    remembered.tracks = { 1, 0 };
    remembered.mixName = "Episode 5_mix_vl";

    EXPECT_EQ (choiceForDialog (remembered, 2, "/x/Episode 5").tracks, (std::vector<char> { 1, 0 }));
    EXPECT_TRUE (choiceForDialog (remembered, 3, "/x/Episode 5").tracks.empty());
    EXPECT_EQ (choiceForDialog (remembered, 2, "/x/Episode 5").mixName, "Episode 5_mix_vl");
    EXPECT_EQ (choiceForDialog (remembered, 2, "/y/Episode 6").mixName, "");
    EXPECT_EQ (choiceForDialog (remembered, 2, "/y/episode 5").mixName, "");  // letter case counts
    EXPECT_EQ (choiceForDialog (remembered, 2, "").mixName, "Episode 5_mix_vl");
}

TEST (EditingTimeLog, rowsSummaryAndAFileThatGrowsWhole)
{
    TempHome home;
    const auto dir = home.folder().getChildFile ("rec");

    Session session;
    session.sampleRate = 48000.0;
    session.workSeconds = 754.2;
    session.edits = 1;
    for (const auto* name : { "a,b.wav", "", "c\r\nd.wav" })
    {
        Track track;
        track.audio = std::make_shared<TrackAudio>();
        track.audio->path = juce::String (name).isEmpty() ? juce::String() : dir.getChildFile (name).getFullPathName();
        track.audio->samples.assign (72000, 0.0f);  // 1.5 s
        session.tracks.push_back (std::move (track));
    }
    session.edit.syncs.assign (3, {});
    session.edit.syncs[2].offset = 2808000;  // the Original view runs 60 s
    session.edit.clips = { makeLine (0, 0, 1000, 1), makeLine (1, 0, 1000, 2), makeLine (2, 0, 1000, 3) };
    session.edit.clips[1].struck = true;
    TimedLayout layout;
    layout.length = 720000;  // 15 s

    const auto row = editingTimeLogRow (session, layout, juce::Time (2024, 2, 9, 14, 5));
    EXPECT_EQ (row, "2024-03-09 14:05,3,1.00,0.25,12.57,1,3,1,a b.wav +  + c  d.wav");

    // Regression: a comma or a line break in a file name used to split the row.
    EXPECT_EQ (juce::StringArray::fromTokens (row, ",", "").size(), 9);
    EXPECT_FALSE (row.containsAnyOf ("\r\n"));

    const auto log = editingTimeLogFile();
    EXPECT_EQ (appendEditingTimeRow (log, "row one"), "");
    EXPECT_EQ (appendEditingTimeRow (log, "row two"), "");
    EXPECT_EQ (log.loadFileAsString(), juce::String (editingTimeLogHeader) + "\r\nrow one\r\nrow two\r\n");

    // A log that can't be read is left alone rather than started again.
    const auto folderInstead = home.folder().getChildFile ("log-folder");
    ASSERT_TRUE (folderInstead.createDirectory());
    EXPECT_NE (appendEditingTimeRow (folderInstead, "row"), "");
    EXPECT_TRUE (folderInstead.isDirectory());

    EXPECT_EQ (editingTimeSummary (90.5, 1, 2700.0),
               "  Editing took 1:30.50 (1 edits) for 45:00.00 of recording (Help > Show Editing Time Log).");
    EXPECT_EQ (editingTimeSummary (-4.0, 0, 0.0),
               "  Editing took 0:00.00 (0 edits) for 0:00.00 of recording (Help > Show Editing Time Log).");
}

// Two tracks of one recording that would share a file said the same sentence twice over, on one line.
TEST (ExportPlan, regressionASentenceOfTwoTracksIsSaidOnce)
{
    ExportChoice choice;
    choice.folder = "/x/out";
    const auto plan = planExport (choice, { "/x/one/mic.wav", "/x/one/mic.wav", "/x/one/talk.wav", "/x/two/talk.flac" });
    EXPECT_EQ (plan.notices, juce::StringArray ({ "Not exported mic.wav: another track would be saved as mic_vl.wav too.",
                                                  "Not exported talk.wav: another track would be saved as talk_vl.wav too.",
                                                  "Not exported talk.flac: another track would be saved as talk_vl.wav too." }));
    EXPECT_EQ (plan.refusal, plan.notices.joinIntoString (" "));
}

// Two recordings of one name from two folders, whose files would be one, were refused as "Not exported
// mic.wav: another track would be saved as mic_vl.wav too.", said once: which two recordings, the
// sentence didn't say. Now each recording whose name another sharing its file has is named by its
// full path.
TEST (ExportPlan, regressionTwoRecordingsOfOneNameAreBothNamed)
{
    const auto notice = [] (const juce::String& recording, const juce::String& output)
    { return "Not exported " + recording + ": another track would be saved as " + output + " too."; };
    const struct
    {
        juce::StringArray recordings;
        juce::StringArray notices;
    } cases[] = {
        { { "/x/one/mic.wav", "/x/two/mic.wav" },
          { notice ("/x/one/mic.wav", "mic_vl.wav"), notice ("/x/two/mic.wav", "mic_vl.wav") } },
        { { "/x/one/mic.wav", "/x/two/mic.wav", "/x/two/mic.flac" },
          { notice ("/x/one/mic.wav", "mic_vl.wav"), notice ("/x/two/mic.wav", "mic_vl.wav"), notice ("mic.flac", "mic_vl.wav") } },
        { { "/x/one/mic.wav", "/x/one/mic.wav" }, { notice ("mic.wav", "mic_vl.wav") } },
    };

    ExportChoice choice;
    choice.folder = "/x/out";
    for (const auto& c : cases)
    {
        const auto plan = planExport (choice, c.recordings);
        EXPECT_EQ (plan.notices, c.notices) << c.recordings.joinIntoString (" ");
        EXPECT_EQ (plan.refusal, c.notices.joinIntoString (" "));
    }
}

// A link at a track's output name is compared by the file it leads to against the recordings, as a
// plain name is; but two links to one file are two outputs, since each writer replaces its own link.
TEST (ExportPlan, regressionLinksAtOutputNamesAreJudgedByWhereTheyLead)
{
    TempHome home;
    const auto folder = home.folder();
    juce::StringArray recordings;
    for (const char* name : { "a.wav", "b.wav", "c.wav" })
    {
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText ("speech"));
        recordings.add (folder.getChildFile (name).getFullPathName());
    }
    const auto out = folder.getChildFile ("out");
    const auto victim = folder.getChildFile ("victim.txt");
    ASSERT_TRUE (out.createDirectory() && victim.replaceWithText ("keep me"));
    ASSERT_TRUE (folder.getChildFile ("a.wav").createSymbolicLink (out.getChildFile ("a_vl.wav"), false));
    ASSERT_TRUE (victim.createSymbolicLink (out.getChildFile ("b_vl.wav"), false));
    ASSERT_TRUE (victim.createSymbolicLink (out.getChildFile ("c_vl.wav"), false));

    ExportChoice choice;
    choice.folder = out.getFullPathName();
    const auto plan = planExport (choice, recordings);
    EXPECT_EQ (plan.write, (std::vector<char> { 0, 1, 1 }));
    EXPECT_EQ (plan.notices, juce::StringArray ("Not exported a.wav: the name would write over the recording."));
    EXPECT_EQ (plan.refusal, "");

    choice.tracks = { 1, 0, 0 };
    EXPECT_EQ (planExport (choice, recordings).refusal, "Not exported a.wav: the name would write over the recording.");
}

// A link (symbolic or hard) at one track's export name that led to another recording of the session
// left that track out as "the name would write over the recording.", which reads as its own
// recording: the notice names the recording the name leads to, by its path when it has the
// track's own recording's name.
TEST (ExportPlan, regressionANameThatLeadsToAnotherRecordingNamesIt)
{
    TempHome home;
    const auto folder = home.folder();
    const auto file = [&] (const char* name) { return folder.getChildFile (name); };
    juce::StringArray recordings;
    for (const char* name : { "a.wav", "b.wav", "one/mic.wav", "two/mic.wav" })
    {
        ASSERT_TRUE (file (name).create().wasOk() && file (name).replaceWithText ("speech"));
        recordings.add (file (name).getFullPathName());
    }
    const auto out = file ("out");

    const auto symbolic = [] (const juce::File& to, const juce::File& at) { return to.createSymbolicLink (at, false); };
    const auto hard = [] (const juce::File& to, const juce::File& at)
    { return ::link (to.getFullPathName().toRawUTF8(), at.getFullPathName().toRawUTF8()) == 0; };

    const struct
    {
        const char* what;
        bool (*makeLink) (const juce::File&, const juce::File&);
        const char* leadsTo;
        const char* at;  // in out
        std::vector<char> ticked;
        juce::String notice;
    } cases[] = {
        { "a symbolic link to another recording", symbolic, "a.wav", "b_vl.wav", { 0, 1, 0, 0 },
          "Not exported b.wav: the name would write over a.wav, another recording of the session." },
        { "a hard link to another recording", hard, "a.wav", "b_vl.wav", { 0, 1, 0, 0 },
          "Not exported b.wav: the name would write over a.wav, another recording of the session." },
        { "a link to its own recording", symbolic, "b.wav", "b_vl.wav", { 0, 1, 0, 0 },
          "Not exported b.wav: the name would write over the recording." },
        { "a link to another recording of the same name", symbolic, "two/mic.wav", "mic_vl.wav", { 0, 0, 1, 0 },
          "Not exported mic.wav: the name would write over " + file ("two/mic.wav").getFullPathName()
              + ", another recording of the session." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (out.deleteRecursively() && out.createDirectory());
        ASSERT_TRUE (c.makeLink (file (c.leadsTo), out.getChildFile (c.at)));

        ExportChoice choice;
        choice.folder = out.getFullPathName();
        choice.tracks = c.ticked;
        const auto plan = planExport (choice, recordings);
        EXPECT_EQ (plan.notices, juce::StringArray (c.notice));
        EXPECT_EQ (plan.refusal, c.notice);

        // Beside a track that is written, the track stays out with the same notice.
        choice.tracks = {};
        EXPECT_TRUE (planExport (choice, recordings).notices.contains (c.notice));
    }
}

TEST (ExportReport, regressionNamesAndFoldersComeFromTheFileApiNotFromBackslashes)
{
    // Folders and names used to be cut at the last backslash, which is an ordinary character in a
    // name here: the mix went into a folder above the recordings and took a part of a name.
    const juce::File show ("/x/Show\\A");
    const juce::StringArray recordings { show.getChildFile ("a\\b.wav").getFullPathName(),
                                         show.getChildFile ("c.wav").getFullPathName() };

    EXPECT_EQ (firstRecordingFolder (recordings), show.getFullPathName());

    ExportChoice tracks;
    const auto perTrack = planExport (tracks, recordings);
    ASSERT_EQ (perTrack.files.size(), 2u);
    EXPECT_EQ (perTrack.files[0].getParentDirectory(), show);
    EXPECT_EQ (perTrack.files[0].getFileName(), juce::File::createLegalFileName ("a\\b_vl") + ".wav");
    EXPECT_EQ (perTrack.files[1], show.getChildFile ("c_vl.wav"));
    EXPECT_EQ (perTrack.write, (std::vector<char> { 1, 1 }));

    ExportChoice mix;
    mix.mix = true;
    const auto together = planExport (mix, recordings);
    EXPECT_EQ (together.refusal, "");
    EXPECT_EQ (together.mixFile.getParentDirectory(), show);
    EXPECT_EQ (together.mixFile.getFileName(), juce::File::createLegalFileName ("Show\\A_mix_vl") + ".wav");
}
