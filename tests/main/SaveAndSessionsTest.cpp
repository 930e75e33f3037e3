#include "tests/main/EditorRig.h"

#include "main/OpeningAndSaving.h"
#include "main/SettingsFiles.h"
#include "session/SafeFile.h"
#include "session/SessionFile.h"
#include "session/Settings.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <sys/stat.h>

using namespace vl;
using vl::test::EditorRig;

namespace
{
const juce::Array<juce::File>& scene()
{
    return test::sceneRecordings().files;
}

/** An editor holding the scene's two tracks, with a few edits of every kind that is saved. */
void openAndEdit (EditorRig& rig)
{
    ASSERT_TRUE (rig.importAndWait (scene()));
    auto& editor = rig.editor();
    auto& session = editor.session;
    ASSERT_GT (session.edit.clips.size(), 2u);

    session.edit.clips[1].struck = true;
    session.edit.clips[2].gainDb = -6.0f;
    session.edit.rules.maxPause = 0.7f;
    Marker marker;
    marker.id = session.edit.nextId++;
    marker.name = "Intro";
    marker.at = 4800;
    session.edit.markers.push_back (marker);
    session.tracks[1].pan = 0.5f;
    session.tracks[0].colour = 0xff336699;
    session.tempoOn = true;
    session.bpm = 96.0;
    editor.retime();
    editor.pushUndo ("Mark bad take");
}

/** Saves through the save chooser, answering it with `typed`. */
bool saveAs (EditorRig& rig, const juce::File& typed)
{
    bool result = false, told = false;
    rig.editor().saveSession (true, [&] (bool saved) { result = saved, told = true; });
    if (rig.fileRequests.size() != 1)
    {
        ADD_FAILURE() << "no save chooser";
        return false;
    }
    auto request = std::move (rig.fileRequests.front());
    rig.fileRequests.clear();
    EXPECT_EQ (request.title, "Save the session");
    request.onChosen ({ typed });
    return told && result;
}
} // namespace

TEST (SaveAndSessions, savedSessionOpensAgainWithTheWholeState)
{
    EditorRig rig;
    openAndEdit (rig);
    auto& editor = rig.editor();
    const auto before = test::savedState (editor.session);
    const auto file = rig.home.folder().getChildFile ("Interview.vl");

    ASSERT_TRUE (saveAs (rig, file.withFileExtension ("")));
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (editor.statusLine.getText(), "Saved Interview.vl");
    EXPECT_FALSE (editor.titleMarkedUnsaved);
    EXPECT_EQ (editor.titleLabel.getText(), "Interview");

    // Something else comes in between; then the session file comes back.
    ASSERT_TRUE (editor.openFiles ({ scene()[0] }));
    editor.openSession (file);
    ASSERT_TRUE (rig.waitForOpen());
    EXPECT_TRUE (rig.alerts.empty()) << (rig.alerts.empty() ? "" : rig.alerts[0].text);

    EXPECT_EQ (test::savedState (editor.session), before);
    EXPECT_EQ (editor.sessionFile, file.getFullPathName());
    EXPECT_EQ (editor.statusLine.getText(), "Opened Interview.vl");
    EXPECT_EQ (editor.history.entries.size(), 1u);
    EXPECT_FALSE (editor.titleMarkedUnsaved);
    for (const auto& track : editor.session.tracks)
    {
        EXPECT_NE (track.roomTone, nullptr);
        EXPECT_TRUE (track.bleedRegions.empty());
        EXPECT_FALSE (track.peakMax.empty());
    }

    // Ctrl+S on a session with a file writes at once.
    editor.session.edit.rules.fade = 0.05f;
    editor.pushUndo ("Change fades");
    bool saved = false;
    editor.saveSession (false, [&saved] (bool ok) { saved = ok; });
    EXPECT_TRUE (saved);
    EXPECT_TRUE (rig.fileRequests.empty());
    SavedSession reread;
    ASSERT_EQ (readSessionFile (file, reread), "");
    EXPECT_EQ (reread.edit.rules.fade, 0.05f);

    // Opening its recordings as tracks: while "Carry on?" is up the session keeps its file.
    ASSERT_TRUE (rig.importAndWait (scene()));
    ASSERT_EQ (rig.alerts.size(), 1u);
    EXPECT_EQ (editor.sessionFile, file.getFullPathName());
    rig.answer (2);
    EXPECT_TRUE (editor.sessionFile.isEmpty());
    EXPECT_EQ (editor.titleLabel.getText(), "Untitled");
}

TEST (SaveAndSessions, regressionSaveOnAFullDiskKeepsTheOldFileAndSaysSo)
{
    // Saving used to report success after losing the file when the disk was full.
    EditorRig rig;
    openAndEdit (rig);
    auto& editor = rig.editor();
    const auto file = rig.home.folder().getChildFile ("Show.vl");
    ASSERT_TRUE (saveAs (rig, file));
    const auto old = file.loadFileAsString();

    editor.session.edit.rules.maxPause = 1.2f;
    editor.pushUndo ("Change max pause");
    bool told = false, saved = true;
    {
        test::ScopedFileSizeLimit full (64);
        ASSERT_TRUE (full.isActive());
        editor.saveSession (false, [&] (bool ok) { told = true, saved = ok; });
    }

    EXPECT_TRUE (told);
    EXPECT_FALSE (saved);
    EXPECT_EQ (editor.statusLine.getText(), "Couldn't save Show.vl (it is larger than this process may write)");
    EXPECT_EQ (file.loadFileAsString(), old);
    EXPECT_TRUE (editor.titleMarkedUnsaved);
    EXPECT_EQ (editor.titleLabel.getText(), "Show*");
    EXPECT_EQ (editor.sessionFile, file.getFullPathName());
    EXPECT_EQ (file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*").size(), 1)
        << "no temporary file is left beside it";
}

TEST (SaveAndSessions, regressionAnAutosaveThatCouldntBeWrittenSaidNothing)
{
    // Every autosave on a full disk (or past a file-size limit) failed without a word: the window
    // went on showing "Untitled*", and a crash or a termination lost the edits it was there to keep.
    // The failure is said on the status line, once until an autosave is written again, and only
    // while there are edits no file holds.
    EditorRig rig;
    openAndEdit (rig);
    auto& editor = rig.editor();
    const juce::String said = "Couldn't autosave (it is larger than this process may write): save the session to keep these edits.";

    // The timer's autosave, due now: what the status line says after it.
    const auto autosaveNow = [&editor] (bool full)
    {
        editor.statusLine.setText ("before", juce::dontSendNotification);
        editor.autosaveDueTime = juce::Time::getMillisecondCounter();
        const auto limit = full ? std::make_unique<test::ScopedFileSizeLimit> (64) : nullptr;
        EXPECT_TRUE (limit == nullptr || limit->isActive());
        editor.timerCallback();
        EXPECT_EQ (editor.autosaveDueTime, 0u);
        return editor.statusLine.getText();
    };

    EXPECT_EQ (autosaveNow (true), said);
    EXPECT_FALSE (editor.autosaveFile().exists());
    EXPECT_EQ (autosaveNow (true), "before") << "said once";
    EXPECT_EQ (autosaveNow (false), "before");
    EXPECT_TRUE (editor.autosaveFile().existsAsFile());
    EXPECT_EQ (autosaveNow (true), said) << "said again after one was written";

    // Saved, the edits are in the session file: its autosave's failure is nobody's loss.
    ASSERT_TRUE (saveAs (rig, rig.home.folder().getChildFile ("Show.vl")));
    EXPECT_EQ (autosaveNow (true), "before");
}

TEST (SaveAndSessions, regressionALastAutosaveThatCouldntKeepTheEditsSaidNothing)
{
    // The shutdown of a quit without asking (a termination, Ctrl+C) counts on its autosave to keep
    // the edits; one that couldn't be written was said only on the status line, which goes with the
    // window. It is told where asked, and only when the edits are kept nowhere else.
    const auto autosaveNow = [] (EditorRig& rig)
    {
        rig.editor().autosaveDueTime = juce::Time::getMillisecondCounter();
        rig.editor().timerCallback();
    };
    const struct
    {
        const char* what;
        std::function<void (EditorRig&)> before;  // after the edits, before the disk fills
        bool full;
        bool said;
    } cases[] = {
        { "an autosave due, the disk full", [] (EditorRig&) {}, true, true },
        { "the last autosave failed too", [&] (EditorRig& rig)
          {
              const test::ScopedFileSizeLimit limit (64);
              autosaveNow (rig);
          }, true, true },
        { "the edits autosaved before the disk filled", autosaveNow, true, false },
        { "the edits saved in the session file", [] (EditorRig& rig)
          { ASSERT_TRUE (saveAs (rig, rig.home.folder().getChildFile ("Show.vl"))); }, true, false },
        { "room on the disk", [] (EditorRig&) {}, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EditorRig rig;
        openAndEdit (rig);
        c.before (rig);
        const auto autosave = rig.editor().autosaveFile();
        juce::StringArray said;
        rig.editor().onEditsNotKept = [&said] (const juce::String& words) { said.add (words); };
        {
            const auto limit = c.full ? std::make_unique<test::ScopedFileSizeLimit> (64) : nullptr;
            ASSERT_TRUE (limit == nullptr || limit->isActive());
            rig.destroyEditor();
        }

        const auto expected = c.said ? "couldn't keep the unsaved edits in the autosave (it is larger than this process "
                                       "may write): " + autosave.getFullPathName()
                                     : juce::String();
        EXPECT_EQ (said.joinIntoString ("\n"), expected);
        EXPECT_EQ (autosave.existsAsFile(), ! c.full || ! c.said);
    }
}

TEST (SaveAndSessions, autosaveIsNamedAfterTheRecordingsAndNeverWrittenHeadless)
{
    {
        EditorRig rig;
        openAndEdit (rig);
        auto& editor = rig.editor();
        const auto expected = settingsFolder().getChildFile ("Sessions").getChildFile (editor.session.tracksKey() + ".vl");
        EXPECT_EQ (editor.autosaveFile(), expected);

        editor.autosave();
        SavedSession autosaved;
        ASSERT_EQ (readSessionFile (expected, autosaved), "");
        EXPECT_EQ (autosaved.edit.rules.maxPause, 0.7f);

        // The same recordings in another order name the same file.
        Session other;
        other.tracks = { editor.session.tracks[1], editor.session.tracks[0] };
        EXPECT_EQ (other.tracksKey(), editor.session.tracksKey());

        // Closing an edited session writes it again.
        editor.session.edit.rules.maxPause = 0.9f;
        editor.pushUndo ("Change max pause");
        rig.destroyEditor();
        ASSERT_EQ (readSessionFile (expected, autosaved), "");
        EXPECT_EQ (autosaved.edit.rules.maxPause, 0.9f);
    }

    EditorRig headless (false);
    ASSERT_TRUE (headless.editor().openFiles (scene()));
    headless.editor().pushUndo ("Mark bad take");
    headless.editor().autosave();
    bool saved = false;
    headless.editor().saveSession (true, {});
    headless.fileRequests.at (0).onChosen ({ headless.home.folder().getChildFile ("h.vl") });
    saved = headless.home.folder().getChildFile ("h.vl").existsAsFile();
    EXPECT_TRUE (saved) << "the session file is still written";
    headless.destroyEditor();
    EXPECT_FALSE (settingsFolder().getChildFile ("Sessions").exists());
}

TEST (SaveAndSessions, hostileSessionFilesSayWhyAndChangeNothing)
{
    EditorRig rig;
    auto& editor = rig.editor();
    ASSERT_TRUE (editor.openFiles ({ scene()[0] }));
    const auto before = test::savedState (editor.session);
    const auto folder = rig.home.folder();

    const auto pipe = folder.getChildFile ("pipe.vl");
    ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto pipeWav = folder.getChildFile ("pipe.wav");
    ASSERT_EQ (mkfifo (pipeWav.getFullPathName().toRawUTF8(), 0600), 0);

    // A session whose recording is a pipe: written as a session of the real recording, then pointed at it.
    Session one = editor.session;
    one.tracks[0].audio = std::make_shared<TrackAudio>();
    one.tracks[0].audio->path = pipeWav.getFullPathName();
    one.tracks[0].audio->name = "pipe";
    const auto namesPipe = folder.getChildFile ("names-pipe.vl");
    ASSERT_EQ (writeSessionFile (namesPipe, one), "");

    const auto write = [&folder] (const char* name, const juce::String& text)
    {
        const auto file = folder.getChildFile (name);
        file.replaceWithText (text);
        return file;
    };

    const std::pair<juce::File, juce::String> cases[] = {
        { write ("text.vl", "hello"), "text.vl: This isn't a Velmora session." },
        { write ("empty.vl", "{\"app\":\"Velmora\"}"), "empty.vl: The session has no tracks." },
        { pipe, "Couldn't read " + pipe.getFullPathName() },
        { namesPipe, "Couldn't read pipe.wav: it isn't a regular file." },
    };

    for (const auto& [file, error] : cases)
    {
        for (const bool synchronous : { false, true })
        {
            editor.openSession (file, synchronous);
            ASSERT_TRUE (rig.waitForOpen());
            ASSERT_EQ (rig.alerts.size(), 1u) << file.getFileName();
            EXPECT_EQ (rig.alerts[0].title, "Couldn't open");
            EXPECT_TRUE (rig.alerts[0].text.startsWith (error)) << rig.alerts[0].text;
            rig.answer (0);

            EXPECT_EQ (test::savedState (editor.session), before) << file.getFileName();
            EXPECT_TRUE (editor.sessionFile.isEmpty());
        }
        EXPECT_FALSE (editor.openFiles ({ file })) << "the previous session's tracks are no success";
        rig.answer (0);
    }
}

TEST (SaveAndSessions, aSessionThatNoLongerFitsItsRecordingsIsMendedAndTheMendsAreShown)
{
    // A session file is outside input: its lines are fitted to what the recordings hold now.
    EditorRig rig;
    auto& editor = rig.editor();
    const auto folder = rig.home.folder();
    const auto short1 = folder.getChildFile ("short.wav");
    ASSERT_TRUE (test::writeAudioFile (short1, { test::sine (48000, 200.0, 48000.0) }, 48000.0, 16));

    Session saved;
    Track track;
    track.audio = std::make_shared<TrackAudio>();
    track.audio->path = short1.getFullPathName();
    track.audio->name = "short";
    track.gain = 30.0f;
    saved.tracks = { track };
    saved.edit.syncs.resize (1);
    Clip inside, beyond;
    inside.id = 1, inside.start = inside.audioStart = 100, inside.end = inside.audioEnd = 20000;
    beyond.id = 2, beyond.start = beyond.audioStart = 30000, beyond.end = beyond.audioEnd = 96000;
    saved.edit.clips = { inside, beyond };
    saved.edit.nextId = 3;
    const auto file = folder.getChildFile ("long.vl");
    ASSERT_EQ (writeSessionFile (file, saved), "");

    editor.openSession (file);
    ASSERT_TRUE (rig.waitForOpen());
    ASSERT_EQ (editor.session.tracks.size(), 1u);
    EXPECT_EQ (editor.session.tracks[0].gain, 6.0f);
    ASSERT_EQ (editor.session.edit.clips.size(), 2u);
    EXPECT_EQ (editor.session.edit.clips[1].audioEnd, 48000);

    ASSERT_EQ (rig.alerts.size(), 1u) << "every mend in one alert";
    EXPECT_EQ (rig.alerts[0].title, mendedTitle);
    EXPECT_TRUE (rig.alerts[0].text.contains ("gain")) << rig.alerts[0].text;
    EXPECT_TRUE (rig.alerts[0].text.contains ("cut to fit")) << rig.alerts[0].text;
}

TEST (SaveAndSessions, regressionOpeningASessionAutosavesTheOneBeingLeft)
{
    // Opening a session file used to drop the edits made just before, without an autosave.
    EditorRig rig;
    openAndEdit (rig);
    auto& editor = rig.editor();
    const auto autosaved = editor.autosaveFile();
    autosaved.deleteFile();

    Session other;
    Track track;
    track.audio = std::make_shared<TrackAudio>();
    track.audio->path = scene()[0].getFullPathName();
    other.tracks = { track };
    other.edit.syncs.resize (1);
    const auto file = rig.home.folder().getChildFile ("other.vl");
    ASSERT_EQ (writeSessionFile (file, other), "");

    editor.openSession (file);
    EXPECT_TRUE (autosaved.existsAsFile()) << "written before the other session loads";
    ASSERT_TRUE (rig.waitForOpen());
    EXPECT_EQ (editor.session.tracks.size(), 1u);
    SavedSession kept;
    ASSERT_EQ (readSessionFile (autosaved, kept), "");
    EXPECT_EQ (kept.edit.rules.maxPause, 0.7f);
}

TEST (SaveAndSessions, regressionLateAnswersDoNotLandInAReplacedSession)
{
    // A "Carry on?" answer, a save chooser or an open worker answering after another session came
    // in used to act on that other session.
    EditorRig rig;
    openAndEdit (rig);
    auto& editor = rig.editor();

    // The question is up when a session file is opened: its answer comes too late.
    ASSERT_TRUE (rig.importAndWait (scene()));
    ASSERT_EQ (rig.alerts.size(), 1u);
    ASSERT_TRUE (editor.openFiles ({ scene()[1] }));
    rig.answer (1);
    EXPECT_EQ (editor.session.tracks.size(), 1u);
    EXPECT_EQ (editor.statusLine.getText().startsWith ("Continued"), false);

    // The save chooser is up when other tracks come in: nothing is written.
    editor.pushUndo ("Mark bad take");
    bool told = false, saved = true;
    editor.saveSession (true, [&] (bool ok) { told = true, saved = ok; });
    ASSERT_EQ (rig.fileRequests.size(), 1u);
    ASSERT_TRUE (editor.openFiles ({ scene()[0] }));
    const auto late = rig.home.folder().getChildFile ("late.vl");
    rig.fileRequests[0].onChosen ({ late });
    EXPECT_TRUE (told);
    EXPECT_FALSE (saved);
    EXPECT_FALSE (late.exists());

    // An open under way when a session file is opened never replaces it.
    const auto file = rig.home.folder().getChildFile ("one.vl");
    ASSERT_EQ (writeSessionFile (file, editor.session), "");
    editor.importAudioFiles (scene());
    editor.openSession (file);
    ASSERT_TRUE (rig.waitForOpen());
    rig.settle (300);
    EXPECT_EQ (editor.session.tracks.size(), 1u);
    EXPECT_EQ (editor.sessionFile, file.getFullPathName());
}

TEST (SaveAndSessions, regressionAContinuedSessionIsUnsavedWorkInTheFileItWasSavedTo)
{
    // Continuing an autosave used to install it as "Untitled" with no unsaved mark: closing then
    // asked nothing and the edits since the last save were lost.
    EditorRig rig;
    openAndEdit (rig);
    auto& editor = rig.editor();
    const auto file = rig.home.folder().getChildFile ("scene.vl");
    ASSERT_TRUE (saveAs (rig, file));

    // Two lines marked bad after the save; the autosave has them, the session file not.
    editor.session.edit.clips[3].struck = editor.session.edit.clips[4].struck = true;
    editor.retime();
    editor.pushUndo ("Mark bad take");
    editor.autosave();
    const auto edited = test::savedState (editor.session);

    const auto continueWith = [&rig, &editor]
    {
        ASSERT_TRUE (rig.importAndWait (scene()));
        ASSERT_EQ (rig.alerts.size(), 1u);
        ASSERT_EQ (rig.alerts[0].title, "Carry on?");
        rig.answer (1);
        EXPECT_EQ (editor.statusLine.getText(), "Continued where you left off.");
    };

    continueWith();
    EXPECT_EQ (test::savedState (editor.session), edited);
    EXPECT_EQ (editor.sessionFile, file.getFullPathName());
    EXPECT_TRUE (editor.titleMarkedUnsaved);
    EXPECT_EQ (editor.titleLabel.getText(), "scene*");
    int closes = 0;
    editor.askToSaveChanges ([&closes] { ++closes; });
    ASSERT_EQ (rig.alerts.size(), 1u);
    EXPECT_EQ (rig.alerts[0].text, "Save the changes to scene before closing?");
    rig.answer (1);  // Save: straight into scene.vl, no chooser
    EXPECT_EQ (closes, 1);
    EXPECT_TRUE (rig.fileRequests.empty());
    SavedSession reread;
    ASSERT_EQ (readSessionFile (file, reread), "");
    EXPECT_TRUE (reread.edit.clips[3].struck && reread.edit.clips[4].struck);

    // Saved and continued again: nothing unsaved, the same file.
    continueWith();
    EXPECT_EQ (editor.sessionFile, file.getFullPathName());
    EXPECT_FALSE (editor.titleMarkedUnsaved);
    EXPECT_EQ (editor.titleLabel.getText(), "scene");

    // The session file gone since: unsaved work in no file. An autosave written before the
    // autosave named its file reads the same way.
    ASSERT_TRUE (file.deleteFile());
    continueWith();
    EXPECT_TRUE (editor.sessionFile.isEmpty());
    EXPECT_TRUE (editor.titleMarkedUnsaved);
    EXPECT_EQ (editor.titleLabel.getText(), "Untitled*");

    ASSERT_EQ (replaceFileWithText (editor.autosaveFile(), writeSessionJson (editor.session)), "");
    editor.editedSinceOpen = false;  // so that leaving the session doesn't write it anew
    continueWith();
    EXPECT_TRUE (editor.sessionFile.isEmpty());
    EXPECT_TRUE (editor.titleMarkedUnsaved);

    // Start Fresh stays what it was: a fresh analysis, nothing to save yet.
    ASSERT_TRUE (rig.importAndWait (scene()));
    rig.answer (2);
    EXPECT_TRUE (editor.sessionFile.isEmpty());
    EXPECT_FALSE (editor.titleMarkedUnsaved);
}

// Recordings opened from a folder whose name isn't UTF-8 text (r\xff): Save Session As said "Saved",
// but opening the file said its first recording "isn't there", and the autosave, holding the same
// paths, was never offered. Both now open to the same recordings, and Open Recent keeps the path.
TEST (SaveAndSessions, regressionRecordingsInAFolderNamedWithBytesThatArentTextOpenAgain)
{
    EditorRig rig;
    const juce::File folder (rig.home.folder().getFullPathName() + juce::String (juce::CharPointer_UTF8 ("/r\xff")));
    ASSERT_TRUE (folder.createDirectory());
    juce::Array<juce::File> recordings;
    for (const auto& original : scene())
    {
        recordings.add (folder.getChildFile (original.getFileName()));
        ASSERT_TRUE (original.copyFileTo (recordings.getLast()));
    }
    const auto bytes = [] (const juce::String& text) { return text.toStdString(); };

    ASSERT_TRUE (rig.importAndWait (recordings));
    auto& editor = rig.editor();
    editor.session.edit.clips[1].struck = true;
    editor.retime();
    editor.pushUndo ("Mark bad take");
    const auto saved = test::savedState (editor.session);
    const auto file = folder.getChildFile ("show.vl");
    ASSERT_TRUE (saveAs (rig, file));
    EXPECT_EQ (editor.statusLine.getText(), "Saved show.vl");
    const auto recent = splitRecentEntry (editor.readRecentList()[0]);
    ASSERT_EQ (recent.size(), 1);
    EXPECT_EQ (bytes (recent[0].getFullPathName()), bytes (file.getFullPathName()));

    // An edit the session file lacks goes into the autosave.
    editor.session.edit.clips[2].struck = true;
    editor.retime();
    editor.pushUndo ("Mark bad take");
    editor.autosave();
    const auto autosaved = test::savedState (editor.session);

    ASSERT_TRUE (editor.openFiles ({ scene()[0] }));
    editor.openSession (file);
    ASSERT_TRUE (rig.waitForOpen());
    ASSERT_TRUE (rig.alerts.empty()) << rig.alerts[0].text;
    EXPECT_EQ (test::savedState (editor.session), saved);
    EXPECT_EQ (editor.statusLine.getText(), "Opened show.vl");
    for (int i = 0; i < recordings.size(); ++i)
        EXPECT_EQ (bytes (editor.session.tracks[(size_t) i].audio->path), bytes (recordings[i].getFullPathName()));

    ASSERT_TRUE (rig.importAndWait (recordings));
    ASSERT_EQ (rig.alerts.size(), 1u);
    EXPECT_EQ (rig.alerts[0].title, "Carry on?");
    rig.answer (1);
    EXPECT_EQ (test::savedState (editor.session), autosaved);
    EXPECT_EQ (bytes (editor.sessionFile), bytes (file.getFullPathName()));
}

// An autosave still due from an edit, when another session was opened within its 0.8 s, was written
// from the session opened: the autosave of the same recordings then held that session instead of the
// edits the open had just kept in it, and "Continue" brought back the wrong state.
TEST (SaveAndSessions, regressionAnAutosaveDueFromTheSessionLeftWasWrittenFromTheOneOpened)
{
    EditorRig rig;
    openAndEdit (rig);
    auto& editor = rig.editor();
    const auto file = rig.home.folder().getChildFile ("scene.vl");
    ASSERT_TRUE (saveAs (rig, file));

    editor.session.edit.clips[3].struck = true;
    editor.retime();
    editor.pushUndo ("Mark bad take");
    const auto edited = test::savedState (editor.session);

    // The session file opened at once, before the edit's autosave is due; then longer than its wait.
    editor.openSession (file);
    ASSERT_TRUE (rig.waitForOpen());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1200);

    ASSERT_TRUE (rig.importAndWait (scene()));
    ASSERT_EQ (rig.alerts.size(), 1u);
    ASSERT_EQ (rig.alerts[0].title, "Carry on?");
    rig.answer (1);
    EXPECT_EQ (test::savedState (editor.session), edited);
}

TEST (SaveAndSessions, regressionSavingIntoAFolderThatIsGoneMakesNoFolder)
{
    // Saving used to make the session's folder again (on the system disk, for a drive no longer
    // mounted) and report "Saved", or fail saying "(File exists)".
    EditorRig rig;
    openAndEdit (rig);
    auto& editor = rig.editor();
    const auto folder = rig.home.folder().getChildFile ("Drive");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("Show.vl");
    ASSERT_TRUE (saveAs (rig, file));

    ASSERT_TRUE (folder.deleteRecursively());
    const auto sessions = editor.autosaveFile().getParentDirectory();
    ASSERT_TRUE (sessions.deleteRecursively());
    editor.session.edit.rules.maxPause = 1.1f;
    editor.pushUndo ("Change max pause");

    // Closing waits on the save, which fails: the window stays.
    int closes = 0;
    editor.askToSaveChanges ([&closes] { ++closes; });
    rig.answer (1);
    EXPECT_EQ (closes, 0);
    EXPECT_FALSE (folder.exists());
    EXPECT_EQ (editor.statusLine.getText(), "Couldn't save Show.vl (the folder " + folder.getFullPathName() + " isn't there)");
    EXPECT_TRUE (editor.titleMarkedUnsaved);
    EXPECT_TRUE (editor.titleLabel.getText().endsWith ("*"));
    SavedSession autosaved;
    ASSERT_EQ (readSessionFile (editor.autosaveFile(), autosaved), "") << "the autosave's folder is made";
    EXPECT_EQ (autosaved.edit.rules.maxPause, 1.1f);
    EXPECT_TRUE (autosaved.unsaved);

    // A path whose folder is a file, chosen in Save As: the same, and the file stays a file.
    const auto plain = rig.home.folder().getChildFile ("notes");
    ASSERT_TRUE (plain.replaceWithText ("x"));
    EXPECT_FALSE (saveAs (rig, plain.getChildFile ("Show.vl")));
    EXPECT_EQ (editor.statusLine.getText(), "Couldn't save Show.vl (" + plain.getFullPathName() + " isn't a folder)");
    EXPECT_TRUE (plain.existsAsFile());
    EXPECT_EQ (editor.sessionFile, file.getFullPathName()) << "the session keeps the file it has";
}

TEST (SaveAndSessions, saveAsAsksBeforeReplacingTheFileItReallyWrites)
{
    // The chooser only warns about the name typed; "Interview" is written as Interview.vl.
    EditorRig rig;
    openAndEdit (rig);
    const auto file = rig.home.folder().getChildFile ("Interview.vl");
    file.replaceWithText ("precious");

    for (const int answer : { 0, 1 })
    {
        bool told = false, saved = false;
        rig.editor().saveSession (true, [&] (bool ok) { told = true, saved = ok; });
        ASSERT_EQ (rig.fileRequests.size(), 1u);
        const auto folder = scene()[0].getParentDirectory();
        EXPECT_EQ (rig.fileRequests[0].start, folder.getChildFile (folder.getFileName() + ".vl"));
        auto request = std::move (rig.fileRequests[0]);
        rig.fileRequests.clear();
        request.onChosen ({ file.withFileExtension ("") });

        ASSERT_EQ (rig.alerts.size(), 1u);
        EXPECT_EQ (rig.alerts[0].title, "Replace Interview.vl?");
        rig.answer (answer);
        EXPECT_TRUE (told);
        EXPECT_EQ (saved, answer == 1);
        EXPECT_EQ (file.loadFileAsString() == "precious", answer == 0);
    }
}

TEST (SaveAndSessions, closingAsksOnlyAboutUnsavedChanges)
{
    EditorRig rig;
    openAndEdit (rig);
    auto& editor = rig.editor();
    int closes = 0;
    const auto close = [&closes] { ++closes; };

    editor.askToSaveChanges (close);
    ASSERT_EQ (rig.alerts.size(), 1u);
    EXPECT_EQ (rig.alerts[0].title, "Save changes?");
    EXPECT_EQ (rig.alerts[0].text, "Save the changes to Untitled before closing?");
    EXPECT_EQ (rig.alerts[0].buttons, juce::StringArray ({ "Save", "Don't Save", "Cancel" }));

    rig.answer (0); // Cancel
    EXPECT_EQ (closes, 0);

    editor.askToSaveChanges (close);
    rig.answer (1); // Save: no file yet, so the chooser; cancelling it keeps the window
    ASSERT_EQ (rig.fileRequests.size(), 1u);
    rig.fileRequests[0].onChosen ({});
    rig.fileRequests.clear();
    EXPECT_EQ (closes, 0);

    editor.askToSaveChanges (close);
    rig.answer (2); // Don't Save
    EXPECT_EQ (closes, 1);

    editor.askToSaveChanges (close);
    rig.answer (1);
    rig.fileRequests[0].onChosen ({ rig.home.folder().getChildFile ("Kept") });
    EXPECT_EQ (closes, 2);
    EXPECT_TRUE (rig.home.folder().getChildFile ("Kept.vl").existsAsFile());

    // Right after a save the window closes without a question.
    editor.askToSaveChanges (close);
    EXPECT_EQ (closes, 3);
    EXPECT_TRUE (rig.alerts.empty());
}
