// The export dialog as its window shows it, driven into its main states.

#include "tests/tools/gallery/Gallery.h"
#include "ui/ExportDialog.h"

namespace
{
// Tracks of one episode; the third is empty.
std::unique_ptr<juce::Component> exportDialog (int tracks, std::function<void (vl::ExportDialog&)> pose)
{
    // Every file path is built under this folder, so the recordings share one folder.
    const juce::String folder = "/home/anna/Episode 5";
    juce::StringArray names, recordings, files;
    std::vector<char> empty;
    for (int i = 0; i < tracks; ++i)
    {
        // The first three tracks get fixed names, later ones Guest followed by their index, so
        // twelve tracks give Guest 3 to Guest 11.
        const juce::String name = i < 3 ? juce::StringArray { "Anna", "Ben", "speaker 3" }[i] : "Guest " + juce::String (i);
        names.add (name);
        recordings.add (name + " mic");
        files.add (folder + "/" + name + " mic.wav");
        // One flag per track; only index 2 is marked empty.
        empty.push_back (i == 2 ? 1 : 0);
    }
    // Starts from a default ExportChoice; pose then changes the controls.
    auto dialog = std::make_unique<vl::ExportDialog> (names, empty, vl::ExportChoice {}, folder, recordings, files);
    pose (*dialog);
    return dialog;
}

// setText with false sends no change message, so nameChanged is called directly to make the dialog
// react to the new name.
void typeName (vl::ExportDialog& d, const juce::String& text)
{
    d.nameEditor.setText (text, false);
    d.nameChanged();
}

const vl::gallery::Pictures exportDialogPictures {
    { "ExportDialog", "tracks", [] { return exportDialog (3, [] (auto&) {}); } },
    { "ExportDialog", "mix",
      [] {
          return exportDialog (3, [] (auto& d) {
              // These setters notify nobody; folderChosen below is then called directly, as it
              // would be after a folder is picked.
              d.mixRadio.setToggleState (true, juce::dontSendNotification);
              d.fileTypeBox.setSelectedId (3, juce::dontSendNotification);
              d.sampleRateBox.setSelectedId (3, juce::dontSendNotification);
              d.folderChosen (juce::File ("/home/anna/Exports"));
          });
      } },
    { "ExportDialog", "no-suffix", [] { return exportDialog (3, [] (auto& d) { typeName (d, "  "); }); } },
    { "ExportDialog", "over-a-recording",  // no suffix, into the recordings' own folder
      [] {
          return exportDialog (3, [] (auto& d) {
              typeName (d, "");
              // Choosing the recordings' own folder with an empty suffix makes the export land
              // over the recordings.
              d.folderChosen (juce::File (d.firstRecordingFolder));
          });
      } },
    { "ExportDialog", "float-mono-no-folder",
      [] {
          return exportDialog (3, [] (auto& d) {
              d.monoRadio.setToggleState (true, juce::dontSendNotification);
              d.bitDepthBox.setSelectedId (4, juce::dontSendNotification);
              d.toFolderRadio.setToggleState (true, juce::dontSendNotification);
              // The toggles and box above were set without notification, so refresh is called to
              // show their effect.
              d.refresh();
          });
      } },
    { "ExportDialog", "twelve-tracks", [] { return exportDialog (12, [] (auto&) {}); } },
};
} // namespace
