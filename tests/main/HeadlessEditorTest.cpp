// The editor of a headless run: no framework window ever opens. Alerts are answered at once with
// their last button and said through onUnshownAlert, file choosers are cancelled, and the export and
// naming dialogs stay shut.

#include "main/MainComponent.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/TempHome.h"
#include "tests/support/ui/Gui.h"

#include <gtest/gtest.h>

using namespace vl;

namespace
{

struct UnshownAlert
{
    juce::String line;
    bool failure;
};

/** A headless editor on a fresh HOME that keeps what its alerts said. */
struct HeadlessEditor
{
    HeadlessEditor()
    {
        editor.headless = true;
        editor.setSize (1400, 820);
        editor.onUnshownAlert = [this] (const juce::String& line, bool failure) { said.push_back ({ line, failure }); };
    }

    /** Nothing opened on the desktop, and nothing is modal. */
    bool noWindow() const
    {
        return juce::Desktop::getInstance().getNumComponents() == windowsBefore
            && juce::Component::getCurrentlyModalComponent() == nullptr && editor.fileChooser == nullptr;
    }

    test::TempHome home;
    test::ScopedGui gui;
    int windowsBefore = juce::Desktop::getInstance().getNumComponents();
    MainComponent editor { false };
    std::vector<UnshownAlert> said;
};

juce::File writeTwoSecondTone (const juce::File& file)
{
    EXPECT_TRUE (test::writeAudioFile (file, { test::sine (96000, 220.0, 48000.0, 0.3f) }, 48000.0, 16));
    return file;
}

// Every alert of the headless editor used to be the framework's window: without a display the run
// crashed at once, with one the window outlived the editor. Now each is answered and said.
TEST (HeadlessEditor, RegressionAlertsAreAnsweredAtOnceAndSaid)
{
    HeadlessEditor h;
    auto& editor = h.editor;
    const auto folder = h.home.folder();

    const auto text = folder.getChildFile ("text.wav");
    text.replaceWithText ("not audio");
    EXPECT_FALSE (editor.openFiles ({ text }));
    ASSERT_EQ (h.said.size(), 1u);
    EXPECT_TRUE (h.said[0].failure);
    EXPECT_EQ (h.said[0].line, "Couldn't open: Couldn't read these files as audio. text.wav: it isn't audio Velmora reads "
                               "(WAV, AIFF, FLAC, MP3 or Ogg Vorbis).");

    const auto other = folder.getChildFile ("other.vl");
    other.replaceWithText ("{\"app\": \"something else\"}");
    EXPECT_FALSE (editor.openFiles ({ other }));
    ASSERT_EQ (h.said.size(), 2u);
    EXPECT_TRUE (h.said[1].failure);
    EXPECT_EQ (h.said[1].line, "Couldn't open: other.vl: This isn't a Velmora session.");

    // A recording cut short opens with silence in place: a warning, not a failure.
    const auto full = folder.getChildFile ("full.flac");
    ASSERT_TRUE (test::writeAudioFile (full, { test::sine (240000, 220.0, 48000.0, 0.3f) }, 48000.0, 16));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (full.loadFileAsData (bytes));
    const auto cut = folder.getChildFile ("cut.flac");
    ASSERT_TRUE (cut.replaceWithData (bytes.getData(), bytes.getSize() / 3));
    EXPECT_TRUE (editor.openFiles ({ cut }));
    ASSERT_EQ (h.said.size(), 3u);
    EXPECT_FALSE (h.said[2].failure);
    EXPECT_TRUE (h.said[2].line.startsWith ("Opened, with some things mended: cut.flac ")) << h.said[2].line;

    // A question gets its last answer, the one that changes nothing.
    editor.markUnsaved();
    bool closed = false;
    editor.askToSaveChanges ([&closed] { closed = true; });
    EXPECT_FALSE (closed);
    ASSERT_EQ (h.said.size(), 4u);
    EXPECT_FALSE (h.said[3].failure);
    EXPECT_EQ (h.said[3].line, "Save changes? Save the changes to Untitled before closing? (answered Cancel)");
    EXPECT_TRUE (editor.titleMarkedUnsaved);

    EXPECT_TRUE (h.noWindow());
}

// The keys and commands that open a chooser or a dialog used to open the framework's window in the
// headless editor. Now the chooser is cancelled at once and the dialogs stay shut.
TEST (HeadlessEditor, RegressionChoosersAreCancelledAndDialogsStayShut)
{
    HeadlessEditor h;
    auto& editor = h.editor;
    const auto recording = writeTwoSecondTone (h.home.folder().getChildFile ("tone.wav"));
    ASSERT_TRUE (editor.openFiles ({ recording }));
    const auto tracks = editor.session.tracks.size();

    const std::pair<const char*, std::function<void()>> actions[] = {
        { "open tracks", [&] { editor.chooseTracksToOpen(); } },
        { "open a session", [&] { editor.chooseSessionToOpen(); } },
        { "import into a track", [&] { editor.importAudioIntoTrack (0); } },
        { "Ctrl+Shift+E",
          [&] {
              const juce::ModifierKeys ctrlShift (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier);
              editor.keyPressed (juce::KeyPress ('e', ctrlShift, 0));
          } },
        { "export dialog", [&] { editor.showExportDialog(); } },
        { "About", [&] { editor.showAbout(); } },
        { "shortcut sheet", [&] { editor.showShortcutSheet(); } },
        { "how-to", [&] { editor.showHowToUse(); } },
        { "audio setup", [&] { editor.showAudioSetup(); } },
        { "track menu", [&] { editor.showTrackMenu (0); } },
        { "empty-area menu", [&] { editor.showEmptyAreaMenu(); } },
    };
    for (const auto& [what, action] : actions)
    {
        action();
        EXPECT_TRUE (h.noWindow()) << what;
        EXPECT_EQ (editor.session.tracks.size(), tracks) << what;
    }

    // Save and Save As answer at once that nothing was saved.
    for (const bool saveAs : { false, true })
    {
        int answers = 0;
        bool saved = true;
        editor.saveSession (saveAs, [&] (bool ok)
        {
            ++answers;
            saved = ok;
        });
        EXPECT_EQ (answers, 1);
        EXPECT_FALSE (saved);
        EXPECT_TRUE (editor.sessionFile.isEmpty());
    }

    // A marker that would ask for its name keeps its default one.
    editor.addMarker (0, -1, {}, true);
    ASSERT_EQ (editor.session.edit.markers.size(), 1u);
    EXPECT_EQ (editor.session.edit.markers[0].name, "Marker 1");
    editor.editMarkerNote (editor.session.edit.markers[0].id);
    EXPECT_TRUE (h.noWindow());
    EXPECT_TRUE (h.said.empty()) << "nothing here is a failure or a warning";
}

} // namespace
