/*
 * Builds the Warp panel's help texts and runs the panel itself. The constructor wires two power
 * switches, a tempo slider and five action buttons to the public std::function members. The owner
 * pushes a State through setState, which stores it, enables the controls and mirrors the switches
 * and the tempo; paint later reads that stored state to choose its notes. resized stacks the rows
 * from the top within the panel's height and records the text rectangles that paint draws into, so
 * the notes appear only after a layout pass. Tempo edits flow back through onBpmChanged, which
 * reports final as false while a drag is in progress.
 */
#include "ui/WarpPanel.h"

#include "ui/Drawing.h"
#include "ui/PanelKit.h"
#include "ui/Palette.h"

#include <cmath>

namespace vl::ui
{
namespace
{
constexpr double defaultBpm = 120.0;

// Picks the singular suffix only when count is exactly 1: counted (0, " marker", " markers") gives
// "0 markers" and counted (1, ...) gives "1 marker"; negative counts also take the plural.
juce::String counted (int count, const char* one, const char* many)
{
    return juce::String (count) + (count == 1 ? one : many);
}

// Divisions that truncate toward zero, as C++ does, named so the layout reads as written.
int half (int value)
{
    // With warpSlot at 40, half (40 - 38) is 1 and centres the 38-wide switch; a 33-wide slot
    // gives half (-5) = -2, so the switch starts slightly left of its slot.
    return value / 2;
}
} // namespace

juce::String warpNote (bool warpOn)
{
    return warpOn ? "Double-click the strip under a clip's bar for a marker, then drag it: the sound either side "
                    "stretches or squeezes to fit, its pitch kept. The grey ticks are where words start: Ctrl+drag "
                    "one and only that word moves."
                  : "Off: every clip plays as recorded. Switch it on to move words inside a clip, to tidy the "
                    "speech or fit it to music.";
}

juce::String tempoNote (bool tempoOn, const juce::String& barOneText)
{
    if (! tempoOn)
        return "Off: plain time (milliseconds). On: bars and beats, for words on the beat.";
    return "Bar 1 at " + barOneText +
           ". The grid and the ruler are in bars and beats: right-click the ruler for the grid.";
}

juce::String selectedClipsNote (int selectedClips, int selectedMarkers, bool gridOn)
{
    // For 2 clips and 1 marker this yields "2 clips, 1 marker."
    juce::String note = selectedClips != 0 ? counted (selectedClips, " clip, ", " clips, ") +
                                                 counted (selectedMarkers, " marker.", " markers.")
                                           : juce::String ("None selected: click a clip's bar (Shift-click for more).");
    // The reminder is added only when clips are selected and the grid is off, the same case in
    // which setState disables the Words to Grid button.
    if (selectedClips > 0 && ! gridOn)
        note << " Words to Grid needs the grid on (Ctrl+4).";
    return note;
}

juce::String markersInShowNote (int markersInShow)
{
    return counted (markersInShow, " marker", " markers") + " in the show";
}

//==============================================================================
WarpPanel::WarpPanel()
{
    setOpaque (true);
    setUpPanelHeader (*this, header, "Warp");

    // The callback member is read when the switch is clicked, not here, so handlers the owner
    // assigns after construction are still called.
    addSwitch (warpSwitch,
               "Warp on / off. On: the clips' warp markers show (the strip under each clip's bar) and are heard. "
               "Off: every clip plays as recorded, its markers kept for later.",
               &WarpPanel::onWarpToggled);

    tempoLabel.setText ("Tempo", juce::dontSendNotification);
    tempoLabel.setFont (juce::Font (17.0f));
    tempoLabel.setColour (juce::Label::textColourId, palette::text);
    addAndMakeVisible (tempoLabel);

    addSwitch (tempoSwitch,
               "Tempo on / off. On: the grid and the ruler in bars and beats (for timing words to music). Off: "
               "plain time, in milliseconds.",
               &WarpPanel::onTempoToggled);

    // The look reads "valueFont" when it makes the text box, which the style change below does.
    bpmSlider.getProperties().set ("valueFont", 16);
    bpmSlider.setSliderStyle (juce::Slider::LinearBar);
    bpmSlider.setTextBoxIsEditable (false);
    bpmSlider.setRange (40.0, 240.0, 0.1);
    bpmSlider.setNumDecimalPlacesToDisplay (1);
    bpmSlider.setTextValueSuffix (" BPM");
    // Both the starting value and the double-click target are defaultBpm, which matches the "120"
    // in the tooltip; drags move through 40 to 240 BPM in 0.1 steps.
    bpmSlider.setValue (defaultBpm, juce::dontSendNotification);
    bpmSlider.setSliderSnapsToMousePosition (false);
    bpmSlider.setDoubleClickReturnValue (true, defaultBpm);
    bpmSlider.setMouseCursor (juce::MouseCursor::NormalCursor);
    bpmSlider.setColour (juce::Slider::trackColourId, palette::accent.withAlpha ((juce::uint8) 0x73));
    bpmSlider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    bpmSlider.setWantsKeyboardFocus (false);
    bpmSlider.setTooltip (
        "The music's tempo, in beats a minute: drag left or right (Shift: finer), double-click for 120.");
    // While the pointer holds the slider, each change is reported with final false; setState
    // writes the value without notification, so owner updates are not echoed back here.
    bpmSlider.onValueChange = [this]
    {
        if (onBpmChanged)
            onBpmChanged (bpmSlider.getValue(), ! bpmHeld());
    };
    // The drag's last onValueChange still reported final as false, so the end of the drag reports
    // the settled value once more with final true.
    bpmSlider.onDragEnd = [this]
    {
        if (onBpmChanged)
            onBpmChanged (bpmSlider.getValue(), true);
    };
    addAndMakeVisible (bpmSlider);

    addActionButton (barOneButton,
                     "Bar 1 starts where the playhead is: put the playhead on the music's first downbeat, then click.",
                     &WarpPanel::onBarOneAtPlayhead);
    addActionButton (markersAtWordsButton,
                     "A warp marker at every word's start in the selected clips (nothing moves until you drag one).",
                     &WarpPanel::onMarkersAtWords);
    addActionButton (wordsToGridButton,
                     "Pull the selected clips' markers onto the nearest grid lines (markers at the words first, if a "
                     "clip has none). Turn the grid on first: right-click the ruler, or Ctrl+4.",
                     &WarpPanel::onWordsToGrid);
    addActionButton (removeMarkersButton, "Remove the selected clips' warp markers: they play as recorded again.",
                     &WarpPanel::onRemoveMarkers);
    addActionButton (removeAllButton, "Remove every warp marker in the show.", &WarpPanel::onRemoveAllWarping);
}

WarpPanel::~WarpPanel() = default;

void WarpPanel::addActionButton (juce::TextButton& button, const juce::String& tooltip,
                                 std::function<void()> WarpPanel::*callback)
{
    button.setWantsKeyboardFocus (false);
    button.setTooltip (tooltip);
    button.onClick = [this, callback]
    {
        // An empty std::function is skipped, so clicking a button whose callback the owner never
        // set does nothing.
        if (auto& call = this->*callback)
            call();
    };
    addAndMakeVisible (button);
}

void WarpPanel::addSwitch (PowerSwitch& powerSwitch, const juce::String& tooltip,
                           std::function<void (bool)> WarpPanel::*callback)
{
    powerSwitch.setTooltip (tooltip);
    // The switch is a member of this panel and lives as long as it does, so capturing it by
    // reference is fine for the lifetime of onClick; its toggle state is read at click time.
    powerSwitch.onClick = [this, &powerSwitch, callback]
    {
        if (auto& call = this->*callback)
            call (powerSwitch.getToggleState());
    };
    addAndMakeVisible (powerSwitch);
}

// A value counts as held when the mouse button is down on the slider or a thumb is being dragged.
bool WarpPanel::bpmHeld() const
{
    // A drag the slider is handling counts too: the pointer of a made-up drag is not down.
    return bpmSlider.isMouseButtonDown() || bpmSlider.getThumbBeingDragged() >= 0;
}

void WarpPanel::setState (const State& newState)
{
    state = newState;
    // Both flags are forced false when the panel is disabled, so the switches show off and every
    // dependent control is disabled.
    const bool warp = state.enabled && state.warpOn;
    const bool tempo = state.enabled && state.tempoOn;
    const bool selection = warp && state.selectedClips > 0;

    warpSwitch.setEnabled (state.enabled);
    warpSwitch.setToggleState (warp, juce::dontSendNotification);
    tempoSwitch.setEnabled (state.enabled);
    tempoSwitch.setToggleState (tempo, juce::dontSendNotification);

    bpmSlider.setEnabled (tempo);
    // A held value is left alone so an owner update cannot move the thumb under the user; a NaN or
    // infinite bpm leaves the slider unchanged.
    if (! bpmHeld() && std::isfinite (state.bpm))
        bpmSlider.setValue (state.bpm, juce::dontSendNotification);

    barOneButton.setEnabled (tempo);
    markersAtWordsButton.setEnabled (selection);
    wordsToGridButton.setEnabled (selection && state.gridOn);
    removeMarkersButton.setEnabled (warp && state.selectedMarkers > 0);
    removeAllButton.setEnabled (warp && state.markersInShow > 0);
    repaint();
}

//==============================================================================
void WarpPanel::resized()
{
    // Subtracts a 16-pixel margin on each side and clamps the content width at zero.
    const int w = std::max (0, getWidth() - 32);
    int y = 0;
    int left = std::max (0, getHeight());
    // Each row gets up to n pixels of the height that is left; for a 100-pixel panel, take (10),
    // take (36) and take (8) leave 46, so warpNoteArea is 46 tall and every later row is zero
    // height.
    const auto take = [&] (int n)
    {
        const int taken = std::min (n, left);
        const juce::Rectangle<int> row (16, y, w, taken);
        y += taken;
        left -= taken;
        return row;
    };

    take (10);
    const auto headerRow = take (36);
    const int hh = headerRow.getHeight();
    const int headerWidth = panelHeaderWidth (header, w);
    header.setBounds (16, headerRow.getY(), headerWidth, hh);
    // The switch slot holds at most 40 pixels after the header and may shrink to zero or below in
    // a narrow panel.
    const int warpSlot = std::min (w - headerWidth, 40);
    warpSwitch.setBounds (16 + headerWidth + half (warpSlot - 38), headerRow.getY() + half (hh - 30), 38, 30);

    take (8);
    warpNoteArea = take (80);
    take (8);
    tempoTitleArea = take (38);

    const auto tempoRow = take (42);
    const int labelWidth = std::min (w, 64);
    tempoLabel.setBounds (16, tempoRow.getY(), labelWidth, tempoRow.getHeight());
    int x = 16 + labelWidth;
    int rest = w - labelWidth;
    const int controlY = tempoRow.getY() + half (tempoRow.getHeight() - 30);
    // Returns the current x and advances by at most the remaining width, so controls past the
    // right edge collapse onto it.
    const auto place = [&] (int width)
    {
        const int used = std::min (rest, width);
        const int at = x;
        x += used;
        rest -= used;
        return at;
    };
    const int switchSlot = std::min (rest, 44);
    tempoSwitch.setBounds (place (44) + half (switchSlot - 38), controlY, 38, 30);
    place (10);
    const int sliderWidth = std::min (rest, 140);
    bpmSlider.setBounds (place (140), controlY, sliderWidth, 30);
    place (10);
    const int barOneWidth = std::min (rest, 140);
    barOneButton.setBounds (place (140), controlY, barOneWidth, 30);

    tempoNoteArea = take (44);
    take (8);
    clipsTitleArea = take (38);
    clipsNoteArea = take (44);

    const auto buttonRow = take (34);
    const int buttonY = buttonRow.getY() + half (buttonRow.getHeight() - 30);
    // Two 8-pixel gaps are reserved: with w = 400, third is 128, the buttons start at 16, 152 and
    // 288, and Remove Markers gets 400 - 256 - 16 = 128, ending at 16 + w.
    const int third = std::max (0, (w - 16) / 3);
    x = 16;
    rest = w;
    markersAtWordsButton.setBounds (place (third), buttonY, third, 30);
    place (8);
    wordsToGridButton.setBounds (place (third), buttonY, third, 30);
    place (8);
    removeMarkersButton.setBounds (x, buttonY, std::max (0, w - 2 * third - 16), 30);

    take (18);
    const auto lastRow = take (34);
    // Right-aligned when there is room; otherwise centred with its full 160 width, so w = 100
    // gives x = 16 + half (-60) = -14.
    const int removeAllX = w >= 160 ? 16 + w - 160 : 16 + half (w - 160);
    removeAllButton.setBounds (removeAllX, lastRow.getY() + half (lastRow.getHeight() - 30), 160, 30);
    // The count sits to the left of the Remove All button and has zero width once w is under 160.
    showNoteArea = { 16, lastRow.getY(), std::max (0, w - 160), lastRow.getHeight() };
}

//==============================================================================
void WarpPanel::paint (juce::Graphics& g)
{
    // The note rectangles are empty until resized has run, so only the background and frame are
    // drawn before then.
    g.fillAll (palette::bg);
    g.setColour (palette::line);
    drawOpenFrame (g, getLocalBounds());

    drawNote (g, warpNoteArea, warpNote (state.warpOn));
    drawSection (g, tempoTitleArea, "TEMPO");
    drawNote (g, tempoNoteArea, tempoNote (state.tempoOn, state.barOneText));
    drawSection (g, clipsTitleArea, "THE SELECTED CLIPS");
    drawNote (g, clipsNoteArea, selectedClipsNote (state.selectedClips, state.selectedMarkers, state.gridOn));

    g.setFont (juce::Font (15.0f));
    g.setColour (palette::dim);
    // The final true lets drawText shorten the count with an ellipsis when showNoteArea is too
    // narrow.
    g.drawText (markersInShowNote (state.markersInShow), showNoteArea, juce::Justification::centredLeft, true);
}

void WarpPanel::drawNote (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text) const
{
    g.setFont (juce::Font (15.0f));
    g.setColour (palette::dim);
    // Wraps the text onto at most four lines, and a minimum scale of 1.0 keeps the glyphs from
    // being squeezed horizontally to fit.
    g.drawFittedText (text, area, juce::Justification::topLeft, 4, 1.0f);
}

void WarpPanel::drawSection (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title) const
{
    // The one-pixel separator disappears when the area has zero height; the title goes 10 pixels
    // below it in a 22-pixel band and may overflow the area without an ellipsis.
    const int separator = std::min (1, area.getHeight());
    g.setColour (palette::line);
    g.fillRect (area.withHeight (separator));

    g.setFont (juce::Font (15.0f, juce::Font::bold));
    g.setColour (lightGrey);
    g.drawText (title, juce::Rectangle<int> (area.getX(), area.getY() + separator + 10, area.getWidth(), 22),
                juce::Justification::centredLeft, false);
}

} // namespace vl::ui
