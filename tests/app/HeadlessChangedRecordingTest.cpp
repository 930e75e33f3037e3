// A recording changed after the run opened it is not exported: the run is held after the open
// (VELMORA_TEST_HOLD at the measurement's first check) while the recordings change, then let go.

#include "tests/app/HeadlessRun.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/FileChanges.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace vl
{
namespace
{

bool cutToHalf (const juce::File& file)
{
    return ::truncate (file.getFullPathName().toRawUTF8(), (off_t) file.getSize() / 2) == 0;
}

/** A third of the file, from a third in, overwritten with another file's bytes, its size and times
    kept. */
bool rewriteAThird (const juce::File& file, const juce::File& from)
{
    return test::rewriteInPlace (file, from, file.getSize() / 3, file.getSize() / 3);
}

// A recording cut short, another speaker's renamed over it or rewritten in place between the open
// and the export was exported as it then was, with status 0 and nothing said: silence from the cut,
// or the other speaker's audio at this track's lines. The export noted the recording only when it
// opened the file itself. Now each such track fails naming how its recording changed, its earlier
// file stays byte for byte, the unchanged track is exported, and the run ends with status 1. One
// run holds every case, a track each. A recording rewritten in place with its size and times put
// back (WAV, FLAC or MP3) was still exported as it had become: its status-change time, which every
// write moves, is compared too, so a chmod or a new hard link refuses the export as well.
TEST (HeadlessChangedRecording, RegressionARecordingChangedAfterTheOpenIsNotExported)
{
    test::TempHome home;
    const auto folder = home.folder();
    const auto recordings = folder.getChildFile ("rec"), out = folder.getChildFile ("out");
    ASSERT_TRUE (recordings.createDirectory() && out.createDirectory());
    const auto ana = test::conversationFiles()[0], ben = test::conversationFiles()[1];
    const auto other = recordings.getChildFile ("other.wav");
    ASSERT_TRUE (ben.copyFileTo (other));

    const struct
    {
        const char* name;  // a copy of Ana's recording, by its extension WAV or FLAC
        std::function<bool (const juce::File&)> change;
        const char* how;
    } cases[] = {
        { "cut.wav", cutToHalf, "it got shorter" },
        { "renamed.wav", [&] (const juce::File& f) { return other.moveFileTo (f); }, "it was replaced" },
        { "rewritten.wav", [&] (const juce::File& f)
          {
              // A megabyte of Ben's in place of Ana's, a minute later as far as the clock can tell.
              juce::MemoryBlock bytes;
              bool written = false;
              {
                  juce::FileOutputStream stream (f);
                  written = ben.loadFileAsData (bytes) && stream.openedOk() && stream.setPosition (1 << 20)
                            && stream.write (static_cast<const char*> (bytes.getData()) + (1 << 20), 1 << 20);
              }
              return written && f.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::minutes (1));
          },
          "its modification time changed" },
        { "compressed.flac", cutToHalf, "it got shorter" },
        // A megabyte of Ben's three megabytes in (dd conv=notrunc), its size and times kept.
        { "wav-in-place.wav", [&] (const juce::File& f) { return test::rewriteInPlace (f, ben, 3 << 20, 1 << 20); },
          "its status changed: renamed, its permissions or attributes set, or written to in place" },
        { "flac-in-place.flac", [&] (const juce::File& f) { return rewriteAThird (f, ben); },
          "its status changed: renamed, its permissions or attributes set, or written to in place" },
        { "mp3-in-place.mp3", [&] (const juce::File& f) { return rewriteAThird (f, ben); },
          "its status changed: renamed, its permissions or attributes set, or written to in place" },
        { "chmod.wav", [] (const juce::File& f) { return ::chmod (f.getFullPathName().toRawUTF8(), 0700) == 0; },
          "its permissions changed" },
        { "linked.wav", [] (const juce::File& f)
          { return ::link (f.getFullPathName().toRawUTF8(), f.getSiblingFile ("link").getFullPathName().toRawUTF8()) == 0; },
          "a hard link to it was made or removed" },
    };

    const juce::String earlier = "the earlier export";
    juce::StringArray arguments { "--snapshot", "shot.png", "--keys", "measureshow", "--export", "out" };
    juce::String unread;
    int changed = 0;  // the cases run: MP3 needs lame
    for (const auto& c : cases)
    {
        const auto recording = recordings.getChildFile (c.name);
        if (recording.hasFileExtension ("mp3"))
        {
            if (! test::haveLame())
                continue;
            ASSERT_TRUE (test::encodeMp3 (ana, recording));
        }
        else if (recording.hasFileExtension ("flac"))
        {
            juce::AudioFormatManager formats;
            formats.registerBasicFormats();
            const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (ana));
            ASSERT_NE (reader, nullptr);
            ASSERT_TRUE (test::writeAudioFile (recording, test::readAudioFile (ana), reader->sampleRate, 16));
        }
        else
        {
            ASSERT_TRUE (ana.copyFileTo (recording));
        }

        const auto exported = recording.getFileNameWithoutExtension() + "_vl.wav";
        ASSERT_TRUE (out.getChildFile (exported).replaceWithText (earlier));
        arguments.add (recording.getFullPathName());
        ++changed;
        unread << "Couldn't read " << c.name << ": it changed after it was opened (" << c.how << "), so " << exported
               << " wasn't written. Open it again to export it. ";
    }
    ASSERT_TRUE (ben.copyFileTo (recordings.getChildFile ("kept.wav")));
    arguments.add (recordings.getChildFile ("kept.wav").getFullPathName());

    test::HeldRun run (folder, arguments, "Velmora loudness", 1);
    ASSERT_TRUE (run.waitUntilHeld()) << run.finish().errors;
    for (const auto& c : cases)
        if (recordings.getChildFile (c.name).existsAsFile())
            ASSERT_TRUE (c.change (recordings.getChildFile (c.name))) << c.name;
    run.release();
    const auto outcome = run.finish();

    // The length, as the measurement's report line gives it: "measureshow 0:00.00 / 0:59.63 | ...".
    ASSERT_GE (outcome.lines.size(), 2);
    const auto length = outcome.lines[1].fromFirstOccurrenceOf (" / ", false, false).upToFirstOccurrenceOf (" |", false, false);
    EXPECT_EQ (outcome.status, 1);
    EXPECT_EQ (outcome.errors, "velmora: held at Velmora loudness check 1\nvelmora: the export failed: " + unread
                                   + "Exported kept_vl.wav (48.0 kHz, 16-bit, mono) in " + out.getFullPathName()
                                   + ", as recorded (no normalising, no dither). All " + length + " long.\n");
    for (const auto& c : cases)
        if (recordings.getChildFile (c.name).existsAsFile())
            EXPECT_EQ (out.getChildFile (recordings.getChildFile (c.name).getFileNameWithoutExtension() + "_vl.wav")
                           .loadFileAsString(),
                       earlier)
                << c.name;
    EXPECT_EQ (test::readAudioFile (out.getChildFile ("kept_vl.wav")).size(), 1u);
    EXPECT_EQ (out.getNumberOfChildFiles (juce::File::findFilesAndDirectories), changed + 1)
        << "nothing half-written is left";
}

// A recording renamed away and back, or set to its own mode, got a new copy in the cache of decoded
// audio at the next open (its key holds the status-change time), and the old one, never to be used
// again, stayed until the 40 GiB trim: a nightly backup that puts the access times back added a copy
// of every recording a night. Opened again after such changes, each recording has one copy.
TEST (HeadlessChangedRecording, RegressionAStatusChangeLeftADeadCopyInTheCache)
{
    test::TempHome home;
    const auto folder = home.folder(), recordings = folder.getChildFile ("rec");
    const auto cache = folder.getChildFile (".config/LUMEQ/Velmora/Cache");
    ASSERT_TRUE (recordings.createDirectory());
    juce::StringArray arguments { "--snapshot", "shot.png", "--size", "200x100" };
    for (const auto& file : test::conversationFiles())
    {
        ASSERT_TRUE (file.copyFileTo (recordings.getChildFile (file.getFileName())));
        arguments.add (recordings.getChildFile (file.getFileName()).getFullPathName());
    }

    test::RunOptions options;
    options.display = false;
    const auto first = test::runProgram (folder, arguments, options);
    ASSERT_EQ (first.status, 0) << first.errors;
    ASSERT_EQ (test::filesUnder (cache).size(), 6) << "a copy, its check and its note for each";

    const auto ana = arguments[4].toStdString(), ben = arguments[5].toStdString();
    const auto away = recordings.getChildFile ("away.wav").getFullPathName().toStdString();
    ASSERT_TRUE (test::changeStatus (juce::File (arguments[4]), [&]
                                     { return ::rename (ana.c_str(), away.c_str()) == 0 && ::rename (away.c_str(), ana.c_str()) == 0; }));
    struct stat info;
    ASSERT_EQ (::stat (ben.c_str(), &info), 0);
    ASSERT_TRUE (test::changeStatus (juce::File (arguments[5]), [&] { return ::chmod (ben.c_str(), info.st_mode & 07777) == 0; }));

    const auto again = test::runProgram (folder, arguments, options);
    ASSERT_EQ (again.status, 0) << again.errors;
    EXPECT_EQ (cache.findChildFiles (juce::File::findFiles, false, "*.f32").size(), 2) << test::filesUnder (cache).joinIntoString (", ");
    EXPECT_EQ (test::filesUnder (cache).size(), 6) << test::filesUnder (cache).joinIntoString (", ");
}

} // namespace
} // namespace vl
