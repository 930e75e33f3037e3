/*
 * Builds the export dialog from the track list and the last ExportChoice, and reads its controls
 * back into a new choice. Most control changes run refresh, which fades the per-track controls in
 * mix mode, limits bit depths by file type, swaps the name field between suffix and mix name, and
 * takes all shown texts from describeExport. The dialog's own choice keeps only the names and the
 * chosen folder; everything else lives in the controls until currentChoice collects it. finish
 * copies the result and the callback before leaving the modal state.
 */
#include "ui/ExportDialog.h"

#include "ui/Look.h"
#include "ui/Palette.h"

#include <cmath>

namespace vl
{
namespace
{
namespace palette = ui::palette;

const juce::Colour rowLabelText { 0xffc5cacf };

// Entry 0 of each table is the "As recorded" item; combo id i+1 shows entry i, so a table index is
// the id minus one.
const int sampleRates[] = { 0, 44100, 48000, 88200, 96000 };
const int bitDepths[] = { 0, 16, 24, 32 };
// Combo id of the 32-bit float item, which refresh disables unless the file type is WAV.
constexpr int float32Id = 4;
// Track rows per column before the list wraps into more columns; also caps the height added to the
// dialog.
constexpr int maxTrackRows = 8;

// The combo boxes' look, shared by every export dialog and kept until the process ends.
ui::Look& plainLook()
{
    static ui::Look look (true);
    return look;
}

// Maps a table value to its combo id. The loop starts at 1, so 0 and any unknown value both fall
// back to id 1. For example, 48000 is index 2 in sampleRates, giving id 3.
int idOf (const int* values, int count, int value)
{
    for (int i = 1; i < count; ++i)
        if (values[i] == value)
            return i + 1;
    return 1;
}

void setTextLabel (juce::Label& label, float height, juce::Colour colour)
{
    label.setFont (juce::Font (height));
    label.setColour (juce::Label::textColourId, colour);
    // A minimum scale of 1.0 stops the label from squeezing long text narrower.
    label.setMinimumHorizontalScale (1.0f);
}
} // namespace

ExportDialog::ExportDialog (juce::StringArray trackNames, std::vector<char> emptyTracks, ExportChoice initialChoice,
                            juce::String firstFolder, juce::StringArray names, juce::StringArray files)
    : choice (std::move (initialChoice)), firstRecordingFolder (std::move (firstFolder)),
      recordingNames (std::move (names)), recordingFiles (std::move (files))
{
    addSectionHeader (title, "EXPORT");

    perTrackRadio.setButtonText ("Individual tracks (one file per track)");
    mixRadio.setButtonText ("One stereo track (everyone together, panned as set on each track)");
    for (auto* radio : { &perTrackRadio, &mixRadio })
    {
        radio->setRadioGroupId (1);
        // Switching between per-track and mix runs refresh, which fades the track list and swaps
        // the name field.
        radio->onClick = [this] { refresh(); };
        addAndMakeVisible (radio);
    }
    (choice.mix ? mixRadio : perTrackRadio).setToggleState (true, juce::dontSendNotification);

    addSectionHeader (tracksHeader, "TRACKS");
    allButton.setButtonText ("All");
    allButton.setTooltip ("Tick every track");
    allButton.onClick = [this] { setAllTracks (true); };
    noneButton.setButtonText ("None");
    noneButton.setTooltip ("Untick every track");
    noneButton.onClick = [this] { setAllTracks (false); };
    for (auto* button : { &allButton, &noneButton })
    {
        button->setColour (juce::TextButton::textColourOffId, palette::text);
        addAndMakeVisible (button);
    }

    for (int i = 0; i < trackNames.size(); ++i)
    {
        // emptyTracks may be shorter than trackNames; a missing entry counts as not empty.
        const bool empty = i < (int) emptyTracks.size() && emptyTracks[(size_t) i] != 0;
        auto toggle = std::make_unique<juce::ToggleButton> (exportTrackText (trackNames[i], empty));
        toggle->onClick = [this] { refresh(); };
        // Empty tracks stay unticked and disabled. Other tracks are ticked when the saved tick
        // list is empty or marks them.
        if (empty)
            toggle->setEnabled (false);
        else
            toggle->setToggleState (choice.tracks.empty() ||
                                        (i < (int) choice.tracks.size() && choice.tracks[(size_t) i] != 0),
                                    juce::dontSendNotification);
        addAndMakeVisible (*toggle);
        trackToggles.push_back (std::move (toggle));
    }

    addSectionHeader (channelsHeader, "CHANNELS");
    asRecordedRadio.setButtonText ("As recorded (same channels)");
    monoRadio.setButtonText ("Mono");
    for (auto* radio : { &asRecordedRadio, &monoRadio })
    {
        radio->setRadioGroupId (2);
        addAndMakeVisible (radio);
    }
    (choice.mono ? monoRadio : asRecordedRadio).setToggleState (true, juce::dontSendNotification);

    addSectionHeader (formatHeader, "FORMAT");
    addRowLabel (fileTypeLabel, "File type");
    addRowLabel (sampleRateLabel, "Sample rate");
    addRowLabel (bitDepthLabel, "Bit depth");

    fileTypeBox.addItemList ({ "WAV", "AIFF", "FLAC" }, 1);
    sampleRateBox.addItemList ({ "As recorded", "44.1 kHz", "48 kHz", "88.2 kHz", "96 kHz" }, 1);
    bitDepthBox.addItemList ({ "As recorded", "16-bit", "24-bit", "32-bit float" }, 1);
    // A stored format outside 0..2 is clamped to the nearest type before it is mapped to ids 1..3.
    fileTypeBox.setSelectedId (juce::jlimit (0, 2, choice.format.format) + 1, juce::dontSendNotification);
    sampleRateBox.setSelectedId (idOf (sampleRates, 5, choice.format.sampleRate), juce::dontSendNotification);
    bitDepthBox.setSelectedId (idOf (bitDepths, 4, choice.format.bitDepth), juce::dontSendNotification);
    for (auto* box : { &fileTypeBox, &sampleRateBox, &bitDepthBox })
    {
        box->setLookAndFeel (&plainLook());
        box->onChange = [this] { refresh(); };
        addAndMakeVisible (box);
    }

    ditherToggle.setButtonText ("Dither when the bit depth goes down (TPDF)");
    ditherToggle.setTooltip ("TPDF dither, whenever the samples are rounded to fewer bits (or resampled into whole "
                             "numbers): low noise in place of distortion on quiet sounds. Never added when the "
                             "samples are copied as they are.");
    ditherToggle.setToggleState (choice.format.dither, juce::dontSendNotification);
    addAndMakeVisible (ditherToggle);

    setTextLabel (summaryLabel, 13.0f, palette::dim);
    addAndMakeVisible (summaryLabel);

    addSectionHeader (nameHeader, "NAME");
    setTextLabel (nameLabel, 13.0f, rowLabelText);
    addAndMakeVisible (nameLabel);
    nameEditor.setFont (juce::Font (15.0f));
    nameEditor.setIndents (6, 4);
    nameEditor.setInputRestrictions (120);
    nameEditor.onTextChange = [this] { nameChanged(); };
    addAndMakeVisible (nameEditor);
    setTextLabel (savedAsLabel, 13.0f, palette::dim);
    addAndMakeVisible (savedAsLabel);

    // Filled in here so that switching to the mix shows a proposed name rather than an empty
    // field.
    if (choice.mixName.isEmpty())
        choice.mixName = defaultMixName (firstRecordingFolder, choice.suffix);

    addSectionHeader (whereHeader, "WHERE");
    toFolderRadio.setButtonText ("This folder:");
    for (auto* radio : { &nextToRadio, &toFolderRadio })
    {
        radio->setRadioGroupId (3);
        radio->onClick = [this] { refresh(); };
        addAndMakeVisible (radio);
    }
    (choice.folder.isNotEmpty() ? toFolderRadio : nextToRadio).setToggleState (true, juce::dontSendNotification);

    setTextLabel (folderLabel, 13.0f, palette::dim);
    addAndMakeVisible (folderLabel);

    chooseButton.setButtonText ("Choose...");
    chooseButton.onClick = [this] { chooseFolder(); };
    cancelButton.setButtonText ("Cancel");
    cancelButton.onClick = [this] { finish (false); };
    exportButton.setButtonText ("Export");
    exportButton.onClick = [this] { finish (true); };
    for (auto* button : { &chooseButton, &cancelButton, &exportButton })
        addAndMakeVisible (button);

    // 530 px plus 26 per track row, capped at eight rows: 3 tracks make 608 px, 20 tracks make 738
    // px.
    setSize (560, 530 + 26 * juce::jmin ((int) trackToggles.size(), maxTrackRows));
    // Fills every text from describeExport before the dialog is first shown.
    refresh();
}

ExportDialog::~ExportDialog()
{
    for (auto* box : { &fileTypeBox, &sampleRateBox, &bitDepthBox })
        box->setLookAndFeel (nullptr);
    chooser.reset();
}

void ExportDialog::addSectionHeader (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (juce::Font (13.0f, juce::Font::bold));
    label.setColour (juce::Label::textColourId, palette::dim);
    addAndMakeVisible (label);
}

void ExportDialog::addRowLabel (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (juce::Font (13.0f));
    label.setColour (juce::Label::textColourId, rowLabelText);
    addAndMakeVisible (label);
}

void ExportDialog::paint (juce::Graphics& g)
{
    g.fillAll (palette::bg);
}

//==============================================================================
ExportFormat ExportDialog::currentFormat() const
{
    auto f = choice.format;
    // Subtracting one from the id gives the table index. The clamps turn an empty selection (id 0)
    // into index 0: WAV, or "As recorded".
    f.format = juce::jmax (0, fileTypeBox.getSelectedId() - 1);
    f.sampleRate = sampleRates[juce::jlimit (0, 4, sampleRateBox.getSelectedId() - 1)];
    f.bitDepth = bitDepths[juce::jlimit (0, 3, bitDepthBox.getSelectedId() - 1)];
    f.dither = ditherToggle.getToggleState();
    return f;
}

ExportChoice ExportDialog::currentChoice() const
{
    ExportChoice c;
    c.mix = mixRadio.getToggleState();
    for (const auto& toggle : trackToggles)
        c.tracks.push_back (toggle->getToggleState() ? 1 : 0);
    c.mono = monoRadio.getToggleState();
    // The folder is kept only while its radio is on; an empty folder brings the dialog back with
    // nextToRadio chosen.
    c.folder = toFolderRadio.getToggleState() ? choice.folder : juce::String();
    c.format = currentFormat();
    // Suffix and mix name come from choice, which nameChanged keeps current, not from the editor.
    c.suffix = choice.suffix;
    c.mixName = choice.mixName;
    return c;
}

void ExportDialog::refresh()
{
    const bool perTrack = perTrackRadio.getToggleState();

    for (const auto& toggle : trackToggles)
    {
        toggle->setAlpha (perTrack ? 1.0f : 0.4f);
        // Mix mode fades the toggles and blocks their clicks instead of disabling them, so each
        // keeps its tick and an empty track stays disabled.
        toggle->setInterceptsMouseClicks (perTrack, perTrack);
    }
    for (juce::Component* c : std::initializer_list<juce::Component*> { &tracksHeader, &allButton, &noneButton,
                                                                       &channelsHeader, &asRecordedRadio, &monoRadio })
        c->setEnabled (perTrack);

    const bool wav = currentFormat().format == 0;
    bitDepthBox.setItemEnabled (float32Id, wav);
    // Leaving WAV while 32-bit float is chosen moves the selection to 24-bit, id 3.
    if (! wav && bitDepthBox.getSelectedId() == float32Id)
        bitDepthBox.setSelectedId (3, juce::dontSendNotification);

    const int mode = perTrack ? 0 : 1;
    // The editor's text is reset only when the mode changes, so typing (which reaches refresh
    // through nameChanged) never rewrites the editor under the cursor. resized follows because the
    // editor is 300 px wide for the mix name and 120 px for the suffix.
    if (mode != shownNameMode)
    {
        shownNameMode = mode;
        nameEditor.setText (perTrack ? choice.suffix : choice.mixName, false);
        resized();
    }

    auto shown = currentChoice();
    // currentChoice drops the folder when its radio is off; the view gets it back so the folder
    // label can still show it.
    shown.folder = choice.folder;
    const auto view = describeExport (shown, toFolderRadio.getToggleState(),
                                      { firstRecordingFolder, recordingNames, recordingFiles });

    exportButton.setButtonText (view.exportButton);
    exportButton.setEnabled (view.exportEnabled);
    // A new export text can change the width the button needs, so layout reruns only when that
    // width differs.
    if (exportButton.getWidth() != exportButtonWidth())
        resized();
    nextToRadio.setButtonText (view.whereNextTo);
    folderLabel.setText (view.folder, juce::dontSendNotification);
    ditherToggle.setEnabled (view.ditherEnabled);
    summaryLabel.setText (view.summary, juce::dontSendNotification);
    nameLabel.setText (view.nameLabel, juce::dontSendNotification);
    savedAsLabel.setText (view.savedAs, juce::dontSendNotification);
    savedAsLabel.setColour (juce::Label::textColourId, view.warning ? palette::red : palette::dim);
}

void ExportDialog::nameChanged()
{
    (mixRadio.getToggleState() ? choice.mixName : choice.suffix) = nameEditor.getText();
    refresh();
}

void ExportDialog::setAllTracks (bool on)
{
    // Disabled (empty) tracks are skipped, so All never ticks them.
    for (const auto& toggle : trackToggles)
        if (toggle->isEnabled())
            toggle->setToggleState (on, juce::dontSendNotification);
    // With no notification the toggles' onClick never runs, so refresh is called once here.
    refresh();
}

void ExportDialog::chooseFolder()
{
    // Browsing starts at the chosen folder, or else at the first recording's folder.
    const auto& start = choice.folder.isNotEmpty() ? choice.folder : firstRecordingFolder;
    chooser = std::make_unique<juce::FileChooser> ("Export to", fileFromPath (start), juce::String());

    // The SafePointer makes a result that arrives after the dialog is deleted do nothing.
    juce::Component::SafePointer<ExportDialog> dialog (this);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                          [dialog] (const juce::FileChooser& finished) {
                              if (dialog != nullptr)
                                  dialog->folderChosen (finished);
                          });
}

void ExportDialog::folderChosen (const juce::FileChooser& finishedChooser)
{
    folderChosen (finishedChooser.getResult());
}

void ExportDialog::folderChosen (const juce::File& result)
{
    // A default File means nothing was chosen; the folder and the radio stay as they were.
    if (result == juce::File())
        return;

    choice.folder = result.getFullPathName();
    toFolderRadio.setToggleState (true, juce::dontSendNotification);
    refresh();
}

void ExportDialog::finish (bool ok)
{
    // Ending the modal state may delete this dialog: nothing of it is used afterwards.
    const auto result = currentChoice();
    // The callback is copied as well, since onExport goes away with the dialog.
    const auto callback = onExport;

    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState (ok ? 1 : 0);

    // Cancel still closes the window, with result 0, but calls nothing.
    if (ok && callback)
        callback (result);
}

//==============================================================================
void ExportDialog::resized()
{
    auto inner = getLocalBounds().withTrimmedLeft (20).withTrimmedRight (20).withTrimmedTop (16);
    // Rows from take are indented 16 px; only the title uses inner's full width.
    const int x = inner.getX() + 16;
    const int w = inner.getWidth() - 16;

    // Rows are taken off the top of what is left; column bounds use the content's x and width.
    const auto take = [&] (int height) {
        const auto r = inner.removeFromTop (height);
        return juce::Rectangle<int> (x, r.getY(), w, r.getHeight());
    };

    title.setBounds (inner.removeFromTop (20));
    perTrackRadio.setBounds (take (26));
    mixRadio.setBounds (take (26));
    take (10);

    auto tracksRow = take (24);
    noneButton.setBounds (tracksRow.removeFromRight (48));
    tracksRow.removeFromRight (6);
    allButton.setBounds (tracksRow.removeFromRight (40));
    tracksHeader.setBounds (tracksRow);

    const int n = (int) trackToggles.size();
    // The track block is 26 px per row up to eight rows, matching the height added in the
    // constructor.
    layOutTracks (take (26 * juce::jmin (n, maxTrackRows)), x, w);

    take (10);
    channelsHeader.setBounds (take (20));
    auto channels = take (26);
    asRecordedRadio.setBounds (channels.removeFromLeft (juce::jmin (w, 260)));
    monoRadio.setBounds (channels);

    take (10);
    formatHeader.setBounds (take (20));
    // Three equal columns with 12 px gaps: at the default width w is 504, so each column is 160
    // px.
    const int column = (w - 24) / 3;
    const auto labels = take (18);
    const auto combos = take (28);
    juce::Label* rowLabels[] = { &fileTypeLabel, &sampleRateLabel, &bitDepthLabel };
    juce::ComboBox* boxes[] = { &fileTypeBox, &sampleRateBox, &bitDepthBox };
    for (int i = 0; i < 3; ++i)
    {
        const int cx = x + i * (column + 12);
        rowLabels[i]->setBounds (cx, labels.getY(), column, labels.getHeight());
        boxes[i]->setBounds (cx, combos.getY() + 1, column, juce::jmin (26, combos.getHeight()));
    }

    take (4);
    ditherToggle.setBounds (take (26));
    summaryLabel.setBounds (take (18));

    take (10);
    nameHeader.setBounds (take (20));
    auto nameRow = take (28);
    nameLabel.setBounds (nameRow.removeFromLeft (juce::jmin (w, 130)));
    // The mix name gets a wider editor than the suffix; the mode comes from the last refresh.
    const int editorWidth = juce::jmin (nameRow.getWidth(), shownNameMode == 1 ? 300 : 120);
    nameEditor.setBounds (nameRow.getX(), nameRow.getY() + 1, editorWidth, juce::jmin (26, nameRow.getHeight()));
    savedAsLabel.setBounds (take (20));

    take (10);
    whereHeader.setBounds (take (20));
    nextToRadio.setBounds (take (26));
    auto folderRow = take (26);
    chooseButton.setBounds (folderRow.removeFromRight (110).reduced (0, 2));
    toFolderRadio.setBounds (folderRow.removeFromLeft (juce::jmin (folderRow.getWidth(), 130)));
    folderLabel.setBounds (folderRow.withTrimmedRight (juce::jmin (8, folderRow.getWidth())));

    const int W = getWidth(), H = getHeight();
    const int exportWidth = exportButtonWidth();
    // The buttons are placed from the component's own size, not from inner, so they stay at the
    // bottom right whatever the rows above take.
    exportButton.setBounds (W - 20 - exportWidth, H - 44, exportWidth, 30);
    cancelButton.setBounds (W - 20 - exportWidth - 10 - 110, H - 44, 110, 30);
}

int ExportDialog::exportButtonWidth() const
{
    // 110 px, wider when the count of tracks needs it ("Export 12 Tracks"); the look keeps 4 px
    // free on either side of a button's text.
    const auto textWidth = juce::Font (15.0f).getStringWidthFloat (exportButton.getButtonText());
    // Text 120.3 px wide needs 131 px; any text under 100 px keeps the 110 px minimum.
    return juce::jmax (110, (int) std::ceil (textWidth) + 10);
}

void ExportDialog::layOutTracks (juce::Rectangle<int> area, int x, int w)
{
    const int n = (int) trackToggles.size();
    if (n == 0)
        return;

    // One column up to eight tracks, then as many as keep eight rows or fewer.
    const int columns = n <= maxTrackRows ? 1 : juce::jmax (2, (n + maxTrackRows - 1) / maxTrackRows);
    const int rows = (n + columns - 1) / columns;
    const int columnWidth = w / columns;
    // Spreads the area over the rows actually used: with 9 tracks the 208 px area holds 5 rows, 41
    // px apart.
    const int spacing = area.getHeight() / juce::jmax (1, juce::jmin (juce::jmin (n, maxTrackRows), rows));

    for (int i = 0; i < n; ++i)
        trackToggles[(size_t) i]->setBounds (x + (i / rows) * columnWidth, area.getY() + (i % rows) * spacing,
                                             columnWidth, 26);
}

} // namespace vl
