/*
 * Tests the export dialog's text helpers, the preview built by describeExport, and the dialog
 * itself. The free functions in ExportTexts turn a format, a track count and folder paths into the
 * strings the dialog shows. describeExport turns an ExportChoice plus the recordings into a view:
 * a "Saved as" or warning line, a button text, an enabled flag and a warning flag. The
 * ExportDialog fixture builds dialogs over recordings named a, b, c… in "/x/Episode 5", drives
 * them by synthetic clicks or by direct calls to nameChanged and folderChosen, then reads back
 * labels, bounds and currentChoice. One test makes a real symbolic link in a temporary home.
 */
#include "tests/support/TempHome.h"
#include "tests/support/ui/Gui.h"
#include "tests/support/ui/SyntheticMouse.h"
#include "ui/ExportDialog.h"
#include "ui/ExportTexts.h"
#include "ui/Palette.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
namespace mouse = vl::test::mouse;
using vl::ExportChoice;
using vl::ExportFormat;
using vl::ExportRecordings;

// Each case pairs a format, braced as file-type index, sample rate, bit depth and a flag, with the
// per-track mode. The texts show index 0 is WAV, 1 AIFF and 2 FLAC. A rate or depth of 0 keeps
// each track's own value per track, or the session's value for the mix. 32 reads as float, and
// only a non-zero rate adds the resampling note.
TEST (ExportTexts, FormatSummaries)
{
    struct Case
    {
        ExportFormat format;
        bool perTrack;
        const char* text;
    };
    const Case cases[] = {
        { {}, true, "As recorded: each track's own rate and bit depth, the samples copied exactly." },
        { {}, false, "The mix: the session's rate, 24-bit WAV." },
        { { 2, 48000, 24, true }, true, "FLAC, 48.0 kHz, 24-bit (resampled where the rate differs)" },
        { { 1, 44100, 0, true },
          true,
          "AIFF, 44.1 kHz, each track's own bit depth (resampled where the rate differs)" },
        { { 1, 0, 0, true }, false, "AIFF, the session's rate, 24-bit" },
        { { 0, 0, 32, false }, true, "WAV, each track's own rate, 32-bit float" },
        { { 0, 88200, 16, true }, false, "WAV, 88.2 kHz, 16-bit (resampled where the rate differs)" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (vl::exportFormatSummary (c.format, c.perTrack), c.text);

    // With the mix (true) the text is plain "Export" whatever the count; otherwise only exactly 1
    // takes the singular, so 0 reads "Tracks".
    EXPECT_EQ (vl::exportButtonText (true, 3), "Export");
    EXPECT_EQ (vl::exportButtonText (false, 1), "Export 1 Track");
    EXPECT_EQ (vl::exportButtonText (false, 0), "Export 0 Tracks");
    EXPECT_EQ (vl::exportButtonText (false, 12), "Export 12 Tracks");
    // An empty track's label is its name, two spaces and "(empty)", the same text the dialog puts
    // on its disabled toggle.
    EXPECT_EQ (vl::exportTrackText ("Ben", true), "Ben  (empty)");
}

// The folder's name used to be the text after its last backslash: on this system the whole path.
TEST (ExportTexts, RegressionTheMixIsNamedAfterTheFolderThroughTheFileApi)
{
    // The name is the folder's last component, then "_mix", then the suffix; a trailing slash is
    // dropped, and an empty path or the root has no component, so "export" is used.
    EXPECT_EQ (vl::defaultMixName ("/x/Episode 5", "_vl"), "Episode 5_mix_vl");
    EXPECT_EQ (vl::defaultMixName ("/x/Episode 5/", "_vl"), "Episode 5_mix_vl");
    EXPECT_EQ (vl::defaultMixName ("/x/a\\b", ""), "a\\b_mix"); // a backslash is part of a Linux name
    EXPECT_EQ (vl::defaultMixName ("", "_vl"), "export_mix_vl");
    EXPECT_EQ (vl::defaultMixName ("/", "_vl"), "export_mix_vl");
    EXPECT_EQ (vl::folderName ("/x/Episode 5"), "Episode 5");
}

// Files are each name plus ".wav" directly in folder, added in the order of names so index i of
// names and files always match.
ExportRecordings recordingsIn (const juce::String& folder, juce::StringArray names)
{
    // Aggregate order is folder, names, files; files starts empty and is filled below.
    ExportRecordings r { folder, names, {} };
    for (const auto& name : names)
        r.files.add (folder + "/" + name + ".wav");
    return r;
}

// A per-track choice with every other member at its default; tracks holds one entry per recording,
// non-zero meaning ticked.
ExportChoice perTrack (std::vector<char> tracks)
{
    ExportChoice c;
    c.tracks = std::move (tracks);
    return c;
}

TEST (ExportTexts, PreviewNamesTheFiles)
{
    const auto r = recordingsIn ("/rec", { "a", "b", "c", "d", "e" });
    // Each output is the recording name, the default suffix "_vl" and the format's extension; with
    // five files only the first two are listed, then "..." and the count.
    auto view = vl::describeExport (perTrack ({ 1, 1, 1, 1, 1 }), false, r);
    EXPECT_EQ (view.savedAs, "Saved as a_vl.wav, b_vl.wav, ... (5 files)");
    EXPECT_EQ (view.exportButton, "Export 5 Tracks");
    EXPECT_TRUE (view.exportEnabled);
    EXPECT_FALSE (view.warning);

    auto choice = perTrack ({ 1, 0, 1, 0, 1 });
    choice.format.format = 2;
    // Making the names legal drops the colon but keeps the leading space, so " edit:2" gives "a
    // edit2.flac"; with three files all are listed and no count is shown.
    choice.suffix = " edit:2"; // not a legal file name as it stands
    EXPECT_EQ (vl::describeExport (choice, false, r).savedAs, "Saved as a edit2.flac, c edit2.flac, e edit2.flac");

    choice.mix = true;
    // The mix name is trimmed for its file, so "  Show 1  " gives "Show 1.flac", and the
    // where-line names the first recording's folder by its last component, "rec".
    choice.mixName = "  Show 1  ";
    view = vl::describeExport (choice, false, r);
    EXPECT_EQ (view.savedAs, "Saved as Show 1.flac");
    EXPECT_EQ (view.whereNextTo, "Next to the first recording (rec)");
    EXPECT_EQ (view.nameLabel, "File name");
    EXPECT_EQ (view.exportButton, "Export");
    // No folder was picked yet, so the placeholder shows even while "next to" is in use.
    EXPECT_EQ (view.folder, "(none picked yet)");
}

// What keeps Export disabled, and the red line that says why.
TEST (ExportTexts, RefusedChoices)
{
    // The third recording, "a_vl", is exactly what track a exports to with the default suffix.
    const auto r = recordingsIn ("/rec", { "a", "b", "a_vl" });
    // Asserts Export is disabled and returns the red line, or "(no warning)" when the view is
    // disabled silently.
    const auto refused = [&] (const ExportChoice& c, bool toFolder) {
        const auto view = vl::describeExport (c, toFolder, r);
        EXPECT_FALSE (view.exportEnabled);
        return view.warning ? view.savedAs : juce::String ("(no warning)");
    };

    auto c = perTrack ({ 1, 1, 0 });
    // A suffix of only spaces is refused next to the recordings with the "Add something" line,
    // even though the dialog test below shows such a suffix kept in the names ("a .wav").
    c.suffix = "  ";
    EXPECT_EQ (refused (c, false), "Add something to the names: these would write over the recordings.");
    // With toFolder true and a folder set, the same blank suffix is accepted.
    c.folder = "/elsewhere";
    EXPECT_TRUE (vl::describeExport (c, true, r).exportEnabled) << "in another folder the names may stay";

    c = perTrack ({ 0, 0, 0 });
    // An empty selection disables Export without any red line.
    EXPECT_EQ (refused (c, false), "(no warning)"); // nothing ticked
    c = perTrack ({ 1, 0, 0 });
    EXPECT_EQ (refused (c, true), "(no warning)"); // "This folder:" with none picked

    c.mix = true;
    // A mix name of only spaces is blank once trimmed, which has its own warning.
    c.mixName = " ";
    EXPECT_EQ (refused (c, false), "Give the file a name.");
}

// The preview used to say nothing when an output would be one of the recordings or two outputs
// would share one file; the export then skipped or overwrote them.
TEST (ExportTexts, RegressionOutputsThatAreRecordingsOrShareAFileAreRefused)
{
    const auto r = recordingsIn ("/rec", { "a", "b", "a_vl" });
    // Track a with the default suffix writes a_vl.wav, the third recording's file; the third track
    // is left unticked.
    auto c = perTrack ({ 1, 1, 0 });
    auto view = vl::describeExport (c, false, r);
    EXPECT_EQ (view.savedAs, "This would write over the recording a_vl.wav.");
    EXPECT_TRUE (view.warning);
    EXPECT_FALSE (view.exportEnabled);

    c.format.format = 1; // a_vl.aif is no recording
    EXPECT_TRUE (vl::describeExport (c, false, r).exportEnabled);

    // The mix named like a recording, in its folder.
    c = {};
    c.mix = true;
    // A mix named "b" in the default WAV format is b.wav, the second recording, in the recordings'
    // folder.
    c.mixName = "b";
    EXPECT_EQ (vl::describeExport (c, false, r).savedAs, "This would write over the recording b.wav.");
    c.folder = "/elsewhere";
    // In another folder the same mix name is accepted.
    EXPECT_TRUE (vl::describeExport (c, true, r).exportEnabled);

    // Two recordings of one name from two folders: fine beside each, not in one folder.
    ExportRecordings twins { "/day1", { "mic", "mic" }, { "/day1/mic.wav", "/day2/mic.wav" } };
    // Next to each recording the outputs land in /day1 and /day2, so the two mic_vl.wav files
    // don't meet.
    c = perTrack ({ 1, 1 });
    EXPECT_TRUE (vl::describeExport (c, false, twins).exportEnabled);
    // In /out both would be mic_vl.wav, which the preview names and refuses.
    c.folder = "/out";
    view = vl::describeExport (c, true, twins);
    EXPECT_EQ (view.savedAs, "Two tracks would both be saved as mic_vl.wav.");
    EXPECT_FALSE (view.exportEnabled);

    // Names the file system can't keep apart once made legal.
    ExportRecordings legal { "/rec", { "a:b", "ab" }, { "/rec/a:b.wav", "/rec/ab.wav" } };
    // "a:b" loses its colon and becomes "ab", so both tracks map to ab_vl.wav in /out; c still has
    // both ticked and folder /out.
    EXPECT_EQ (vl::describeExport (c, true, legal).savedAs, "Two tracks would both be saved as ab_vl.wav.");
}

// Files are compared as the file system sees them: a folder reached through a link is the same folder.
TEST (ExportTexts, ALinkedFolderIsTheRecordingsFolder)
{
    vl::test::TempHome home;
    const auto recordings = home.folder().getChildFile ("rec");
    ASSERT_TRUE (recordings.createDirectory());
    // Only a_vl.wav is written to disk; it is the recording the export would overwrite.
    ASSERT_TRUE (recordings.getChildFile ("a_vl.wav").replaceWithText ("x"));
    const auto link = home.folder().getChildFile ("link");
    // link points at the recordings folder; symlink returns 0 on success.
    ASSERT_EQ (::symlink (recordings.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

    const ExportRecordings r { recordings.getFullPathName(),
                              { "a", "a_vl" },
                              { recordings.getChildFile ("a.wav").getFullPathName(),
                                recordings.getChildFile ("a_vl.wav").getFullPathName() } };
    auto c = perTrack ({ 1, 0 });
    // The output folder is the link's path, which differs as text from the recordings' folder, yet
    // the preview still finds a_vl.wav behind it.
    c.folder = link.getFullPathName();
    EXPECT_EQ (vl::describeExport (c, true, r).savedAs, "This would write over the recording a_vl.wav.");
}

//==============================================================================
class ExportDialog : public ::testing::Test
{
protected:
    vl::test::ScopedGui gui;

    // Builds names "Speaker 1".."Speaker N", recordings "a","b",… and their .wav files in
    // "/x/Episode 5"; a shorter empty vector leaves the remaining tracks non-empty, as the first
    // dialog test relies on.
    static std::unique_ptr<vl::ExportDialog> make (int tracks, ExportChoice choice = {}, std::vector<char> empty = {})
    {
        juce::StringArray names, recordings, files;
        for (int i = 0; i < tracks; ++i)
        {
            names.add ("Speaker " + juce::String (i + 1));
            // Letters run from 'a'; the tests here use at most 20 tracks, so they stay within the
            // alphabet.
            recordings.add (juce::String::charToString ((juce::juce_wchar) ('a' + i)));
            files.add ("/x/Episode 5/" + recordings[i] + ".wav");
        }
        return std::make_unique<vl::ExportDialog> (names, empty, std::move (choice), "/x/Episode 5", recordings, files);
    }

    // Only the component's own click interception is returned; the children flag is ignored.
    static bool takesClicks (juce::Component& c)
    {
        bool self = false, children = false;
        c.getInterceptsMouseClicks (self, children);
        return self;
    }

    // setText sends no notification, so nameChanged is called directly to make the dialog react as
    // it would to an edit.
    static void typeName (vl::ExportDialog& d, const juce::String& text)
    {
        d.nameEditor.setText (text, false);
        d.nameChanged();
    }
};

TEST_F (ExportDialog, AnEmptyTrackCannotBeTicked)
{
    // Three tracks, the second flagged empty.
    auto d = make (3, {}, { 0, 1 });
    auto& empty = *d->trackToggles[1];
    EXPECT_EQ (empty.getButtonText(), "Speaker 2  (empty)");
    EXPECT_FALSE (empty.isEnabled());
    EXPECT_FALSE (empty.getToggleState());
    EXPECT_EQ (d->trackToggles[2]->getButtonText(), "Speaker 3");

    // After "None" the count is 0 and Export is disabled; ticking the third gives "1 Track" and
    // enables it.
    mouse::click (d->noneButton);
    EXPECT_EQ (d->exportButton.getButtonText(), "Export 0 Tracks");
    EXPECT_FALSE (d->exportButton.isEnabled());
    mouse::click (*d->trackToggles[2]);
    EXPECT_EQ (d->exportButton.getButtonText(), "Export 1 Track");
    EXPECT_TRUE (d->exportButton.isEnabled());
    // "All" ticks every track but the empty one, giving {1,0,1}.
    mouse::click (d->allButton);
    EXPECT_FALSE (empty.getToggleState());
    EXPECT_EQ (d->currentChoice().tracks, (std::vector<char> { 1, 0, 1 }));
}

TEST_F (ExportDialog, OpensOnTheRememberedChoice)
{
    ExportChoice remembered;
    remembered.tracks = { 1, 0 };
    remembered.mono = true;
    remembered.format = { 1, 22050, 16, false }; // a rate the dialog doesn't offer
    remembered.suffix = "_edit";
    auto d = make (2, remembered);

    EXPECT_TRUE (d->perTrackRadio.getToggleState());
    EXPECT_EQ (d->nameEditor.getText(), "_edit");
    EXPECT_EQ (d->nameLabel.getText(), "Add to each name");
    // 22050 isn't offered, so the box falls back to "As recorded" and the choice read back has
    // rate 0.
    EXPECT_EQ (d->sampleRateBox.getText(), "As recorded");
    // The mix name is derived from the folder and the remembered suffix: "Episode 5" + "_mix" +
    // "_edit".
    EXPECT_EQ (d->choice.mixName, "Episode 5_mix_edit");
    EXPECT_TRUE (d->nextToRadio.getToggleState());
    EXPECT_EQ (d->getWidth(), 560);
    // Two tracks add 2 × 26 px to the 530 px base height.
    EXPECT_EQ (d->getHeight(), 530 + 2 * 26);

    const auto c = d->currentChoice();
    EXPECT_FALSE (c.mix);
    EXPECT_EQ (c.tracks, (std::vector<char> { 1, 0 }));
    EXPECT_TRUE (c.mono);
    EXPECT_EQ (c.format, (ExportFormat { 1, 0, 16, false }));
    EXPECT_EQ (c.suffix, "_edit");
    // "Next to" is selected, so no folder is handed over.
    EXPECT_TRUE (c.folder.isEmpty());
}

TEST_F (ExportDialog, MixModeAndTheNameRow)
{
    auto d = make (3);
    // Switching to mix replaces the editor text with the mix name built from "Episode 5" and the
    // default suffix.
    mouse::click (d->mixRadio);
    EXPECT_EQ (d->nameLabel.getText(), "File name");
    EXPECT_EQ (d->nameEditor.getText(), "Episode 5_mix_vl");
    EXPECT_EQ (d->exportButton.getButtonText(), "Export");
    EXPECT_EQ (d->nextToRadio.getButtonText(), "Next to the first recording (Episode 5)");
    EXPECT_EQ (d->summaryLabel.getText(), "The mix: the session's rate, 24-bit WAV.");
    // The track and channel sections are disabled while the mix is chosen.
    for (auto* c :
         std::initializer_list<juce::Component*> { &d->tracksHeader, &d->allButton, &d->channelsHeader, &d->monoRadio })
        EXPECT_FALSE (c->isEnabled());
    // Track toggles are faded to 0.4 and stop taking clicks, but keep their ticks.
    EXPECT_FLOAT_EQ (d->trackToggles[0]->getAlpha(), 0.4f);
    EXPECT_FALSE (takesClicks (*d->trackToggles[0]));
    EXPECT_TRUE (d->trackToggles[0]->getToggleState()) << "keeps its tick";

    // A blank name gives the warning in palette red and disables Export.
    typeName (*d, "   ");
    EXPECT_EQ (d->savedAsLabel.getText(), "Give the file a name.");
    EXPECT_EQ (d->savedAsLabel.findColour (juce::Label::textColourId), vl::ui::palette::red);
    EXPECT_FALSE (d->exportButton.isEnabled());
    // The trailing space is trimmed in the file name, and the label goes back to the dim colour.
    typeName (*d, "Show ");
    EXPECT_EQ (d->savedAsLabel.getText(), "Saved as Show.wav");
    EXPECT_EQ (d->savedAsLabel.findColour (juce::Label::textColourId), vl::ui::palette::dim);

    // The suffix and the mix name are kept apart, untrimmed.
    mouse::click (d->perTrackRadio);
    // Back per track, the editor shows the suffix again, held apart from the mix name.
    EXPECT_EQ (d->nameEditor.getText(), "_vl");
    EXPECT_TRUE (takesClicks (*d->trackToggles[0]));
    typeName (*d, " ");
    EXPECT_EQ (d->savedAsLabel.getText(), "Add something to the names: these would write over the recordings.");
    EXPECT_FALSE (d->exportButton.isEnabled());
    // Picking a folder also selects "to folder"; there the one-space suffix is allowed and appears
    // in the names as "a .wav".
    d->folderChosen (juce::File ("/out"));
    EXPECT_TRUE (d->toFolderRadio.getToggleState());
    EXPECT_EQ (d->savedAsLabel.getText(), "Saved as a .wav, b .wav, c .wav");
    EXPECT_TRUE (d->exportButton.isEnabled());

    // Both texts come back exactly as typed, spaces included.
    const auto c = d->currentChoice();
    EXPECT_EQ (c.suffix, " ");
    EXPECT_EQ (c.mixName, "Show ");
    EXPECT_EQ (c.folder, "/out");
}

TEST_F (ExportDialog, FolderChoice)
{
    auto d = make (2);
    // "To folder" with none picked shows the placeholder and disables Export.
    mouse::click (d->toFolderRadio);
    EXPECT_EQ (d->folderLabel.getText(), "(none picked yet)");
    EXPECT_FALSE (d->exportButton.isEnabled());

    // A cancelled chooser passes a default juce::File; the radio stays on and Export stays off.
    d->folderChosen (juce::File()); // cancelled
    EXPECT_TRUE (d->toFolderRadio.getToggleState());
    EXPECT_FALSE (d->exportButton.isEnabled());

    d->folderChosen (juce::File ("/out/show"));
    EXPECT_EQ (d->folderLabel.getText(), "/out/show");
    EXPECT_TRUE (d->exportButton.isEnabled());

    // The picked folder stays on the label, but currentChoice hands it over only while "to folder"
    // is selected.
    mouse::click (d->nextToRadio);
    EXPECT_EQ (d->folderLabel.getText(), "/out/show") << "remembered while not used";
    EXPECT_TRUE (d->currentChoice().folder.isEmpty());
    d->folderChosen (juce::File());
    EXPECT_TRUE (d->nextToRadio.getToggleState()) << "a cancelled chooser changes nothing";
}

TEST_F (ExportDialog, FormatControls)
{
    auto d = make (2);
    // Item 4 is 32-bit float, as the summary shows, and dithering is disabled there.
    d->bitDepthBox.setSelectedId (4, juce::sendNotificationSync);
    EXPECT_FALSE (d->ditherToggle.isEnabled());
    EXPECT_EQ (d->summaryLabel.getText(), "WAV, each track's own rate, 32-bit float");

    // Item 3 is FLAC, which offers no 32-bit item, so the depth falls back to 24-bit and dithering
    // is enabled again.
    d->fileTypeBox.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (d->bitDepthBox.getText(), "24-bit");
    EXPECT_TRUE (d->ditherToggle.isEnabled());
    EXPECT_FALSE (d->bitDepthBox.isItemEnabled (4));
    // Rate item 3 is 48 kHz.
    d->sampleRateBox.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (d->summaryLabel.getText(), "FLAC, 48.0 kHz, 24-bit (resampled where the rate differs)");
    EXPECT_EQ (d->savedAsLabel.getText(), "Saved as a_vl.flac, b_vl.flac");
    // Combo ids are one above the format index: file type id 3 is format 2.
    EXPECT_EQ (d->currentFormat(), (ExportFormat { 2, 48000, 24, true }));

    // WAV (id 1) makes the 32-bit item available again.
    d->fileTypeBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_TRUE (d->bitDepthBox.isItemEnabled (4));
}

TEST_F (ExportDialog, ExportHandsOverTheChoiceOnceAndCancelNothing)
{
    auto d = make (2);
    int calls = 0;
    ExportChoice received;
    // Counts calls and keeps a copy of the last choice.
    d->onExport = [&] (const ExportChoice& c) {
        ++calls;
        received = c;
    };

    // Cancel never reaches onExport.
    mouse::click (d->cancelButton);
    EXPECT_EQ (calls, 0);

    // Unticking the first of two gives {0,1}, and one Export click gives exactly one call.
    mouse::click (*d->trackToggles[0]);
    mouse::click (d->exportButton);
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (received.tracks, (std::vector<char> { 0, 1 }));
    EXPECT_EQ (received.suffix, "_vl");
}

TEST_F (ExportDialog, Layout)
{
    // Twelve tracks make the dialog 530 + 8 × 26 px tall and put the toggles in two columns of
    // six.
    auto d = make (12);
    ASSERT_EQ (d->getHeight(), 530 + 8 * 26);
    const auto first = d->trackToggles[0]->getBounds();
    // Column width is half of 560 px less 40 px of margins and a 16 px indent: (560 − 56) / 2 =
    // 252; the first toggle's x of 36 is that indent past a 20 px margin.
    const int w = 560 - 40 - 16;
    // The first toggle's top is 16 + 20 + 26 + 26 + 10 + 24 = 122.
    EXPECT_EQ (first, juce::Rectangle<int> (36, 16 + 20 + 26 + 26 + 10 + 24, w / 2, 26));
    // Six rows share the 208 px area: 208 / 6 is 34 in integer division.
    EXPECT_EQ (d->trackToggles[1]->getY() - first.getY(), 34); // 208 / 6
    // Index 6 starts the second column, 252 px to the right of the first.
    EXPECT_EQ (d->trackToggles[6]->getBounds(), first.translated (w / 2, 0));
    // Index 11 is the sixth row of column two: 122 + 5 × 34 = 292.
    EXPECT_EQ (d->trackToggles[11]->getY(), first.getY() + 5 * 34);

    // Export sits 20 px from the right edge, 44 px above the bottom and 30 px tall; its width is
    // read from the button because it grows with the text.
    EXPECT_EQ (d->exportButton.getBounds(), juce::Rectangle<int> (560 - 20 - d->exportButton.getWidth(),
                                                                  d->getHeight() - 44, d->exportButton.getWidth(), 30));
    // Cancel ends 10 px left of Export.
    EXPECT_EQ (d->cancelButton.getRight(), d->exportButton.getX() - 10);

    auto small = make (2);
    // With two tracks the button has its base width of 110 px.
    EXPECT_EQ (small->exportButton.getBounds(),
               juce::Rectangle<int> (560 - 20 - 110, small->getHeight() - 44, 110, 30));
    // Two tracks stay in one column at a 26 px pitch.
    EXPECT_EQ (small->trackToggles[1]->getBounds(), small->trackToggles[0]->getBounds().translated (0, 26));
}

// "Export 12 Tracks" used to be cut to "Export 12 Tra..." in the 110 px button.
TEST_F (ExportDialog, RegressionTheExportButtonFitsItsCount)
{
    auto d = make (12);
    const auto text = d->exportButton.getButtonText();
    EXPECT_EQ (text, "Export 12 Tracks");
    // The text must fit the button with 8 px to spare, measured in a 15 px font.
    EXPECT_GE ((float) d->exportButton.getWidth() - 8.0f, juce::Font (15.0f).getStringWidthFloat (text));
}

// More than sixteen tracks get more columns rather than rows over the sections below.
TEST_F (ExportDialog, ManyTracksStayInTheirArea)
{
    // With twenty tracks every toggle must stay at or below the first row, above the channels
    // header and within the 20 px right margin.
    auto d = make (20);
    const int areaTop = d->trackToggles[0]->getY();
    for (const auto& toggle : d->trackToggles)
    {
        EXPECT_LT (toggle->getBottom(), d->channelsHeader.getY());
        EXPECT_LE (toggle->getRight(), 560 - 20);
        EXPECT_GE (toggle->getY(), areaTop);
    }
}

} // namespace
