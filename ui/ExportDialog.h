#pragma once

#include "audio/ExportFormat.h"
#include "ui/ExportTexts.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace vl
{

/** The export dialog's content: one file per track or one stereo mix, which tracks, channels, format,
    names and folder. It shows where the files will go and what they will be called, refuses a choice
    that would write over a recording, and hands the finished choice to onExport when the user presses
    Export. It exports nothing itself. Its owner shows it in a dialog window that owns it. Message
    thread only. */
class ExportDialog : public juce::Component
{
public:
    /** trackNames and emptyTracks (1 = no recording; missing entries are not empty) go per track, as do
        recordingNames (file names without extension) and recordingFiles (full paths, "" for none).
        Without recordingFiles the dialog can't tell where per-track files next to their recordings
        land, and checks only what it can. */
    ExportDialog (juce::StringArray trackNames, std::vector<char> emptyTracks, ExportChoice initialChoice,
                  juce::String firstRecordingFolder, juce::StringArray recordingNames,
                  juce::StringArray recordingFiles = {});
    ~ExportDialog() override;

    /** Called once, after Export ended the window's modal state. */
    std::function<void (const ExportChoice&)> onExport;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Brings every text and enabled state in line with the controls. */
    void refresh();
    void setAllTracks (bool on);
    void chooseFolder();
    void folderChosen (const juce::FileChooser& finishedChooser);
    /** A folder from the chooser; File() when the user cancelled. */
    void folderChosen (const juce::File& result);
    /** The name editor's text went into the mix name or the suffix. */
    void nameChanged();
    ExportFormat currentFormat() const;
    ExportChoice currentChoice() const;
    /** Ends the window's modal state (1 for Export, 0 for Cancel) and, for Export, calls onExport. */
    void finish (bool ok);

    ExportChoice choice; // keeps folder, suffix and mixName current; the rest is read from the controls
    juce::String firstRecordingFolder;

    juce::Label title, tracksHeader, channelsHeader, formatHeader, whereHeader, folderLabel;
    juce::Label fileTypeLabel, sampleRateLabel, bitDepthLabel, summaryLabel, nameHeader, nameLabel, savedAsLabel;
    juce::TextEditor nameEditor;
    juce::StringArray recordingNames;
    int shownNameMode = -1; // 0 per track, 1 mix: what the name row was last set up for

    juce::ComboBox fileTypeBox, sampleRateBox, bitDepthBox;

    juce::ToggleButton ditherToggle;
    juce::ToggleButton perTrackRadio, mixRadio;
    std::vector<std::unique_ptr<juce::ToggleButton>> trackToggles;
    juce::TextButton allButton, noneButton;
    juce::ToggleButton asRecordedRadio, monoRadio;
    juce::ToggleButton nextToRadio, toFolderRadio;
    juce::TextButton chooseButton, cancelButton, exportButton;

    std::unique_ptr<juce::FileChooser> chooser;
    juce::StringArray recordingFiles;

private:
    void addSectionHeader (juce::Label& label, const juce::String& text);
    void addRowLabel (juce::Label& label, const juce::String& text);
    void layOutTracks (juce::Rectangle<int> area, int x, int w);
    int exportButtonWidth() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExportDialog)
};

} // namespace vl
