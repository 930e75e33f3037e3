/*
 * Builds the main window's content and lays it out, paints its dividers and the overlay over the
 * timeline, and keeps the controls in step with the session. The constructor creates the children
 * in a fixed order: transport, view buttons, rule rows, the tools dock and its tools, the
 * timeline, the saved settings, the info strip and finally the audio device chain. Then
 * updateControls sets the buttons' state and the timer starts. resized places everything from the
 * current width and height. The dock area it computes is stored in toolsDock, which
 * paintOverChildren reads back. updateControls and the file-drag handlers change state that the
 * painting and the controls show.
 */
#include "main/MainComponent.h"

#include "main/MainLayout.h"
#include "main/MainTexts.h"
#include "session/Settings.h"
#include "ui/Palette.h"

#include <cmath>

namespace
{
// Colours beside the palette.
const juce::Colour secondaryText { 0xffc5cacf };
} // namespace

MainComponent::MainComponent (bool withAudioToUse)
    : withAudio (withAudioToUse)
{
    // 1. The activity listener hears every press, drag and wheel in the window.
    setOpaque (true);
    // Every press, drag or wheel stamps lastActivityTime through this pointer; that member is
    // declared before activity, so it exists when the pointer is taken.
    activity.stamp = &lastActivityTime;
    // The true flag delivers events from every nested child too, so activity anywhere in the
    // window is heard, not just on this component's own background.
    addMouseListener (&activity, true);
    // focusKeeper stays registered with the desktop until the destructor removes it; it hands the
    // keyboard back to this editor when the window takes focus for itself.
    juce::Desktop::getInstance().addFocusChangeListener (&focusKeeper);
    addAndMakeVisible (menuBar);

    // 2. Transport buttons.
    backButton.setIcon ("skip-back.svg", true);
    stopButton.setIcon ("square.svg", true);
    recordButton.setIcon ("circle.svg", true);
    playButton.setIcons ("play.svg", "pause.svg", true);
    loopButton.setIcon ("repeat.svg", false);
    followButton.setIcon ("follow.svg", false);
    playButton.setOnColour (vl::ui::palette::accent);
    loopButton.setOnColour (vl::ui::palette::accent);
    followButton.setOnColour (vl::ui::palette::accent);
    recordButton.setOnColour (vl::ui::palette::red);
    followButton.setToggleState (true, juce::dontSendNotification);
    backButton.setTooltip ("Back to the start (Home)");
    playButton.setTooltip ("Play / pause (Space)");
    stopButton.setTooltip ("Stop and go back to where you pressed play");
    loopButton.setTooltip ("Loop on / off (Ctrl+L): playback goes round the loop brace under the time ruler");
    followButton.setTooltip ("Follow the playhead on / off (Ctrl+Shift+F): on, the view pages along while playing; off, "
                             "it stays put");
    recordButton.setTooltip ("Record (Ctrl+R): records into the armed tracks (the circle beside M and S), each from its "
                             "input. Stop ends it and the recording replaces those tracks' audio. Nothing plays through "
                             "the speakers while recording.");
    // The callbacks are connected after the icons and colours are set, and before the buttons are
    // added and shown.
    connectButtonCallbacks();
    for (auto* button : { &backButton, &playButton, &stopButton, &recordButton, &loopButton, &followButton })
        addAndMakeVisible (*button);

    // 3. The timeline's first callbacks, the device watcher, the time display.
    connectTimelineFirstCallbacks();
    // Any change of the device manager, such as a device or rate chosen in the setup, is written
    // out at once, so the next start can restore it.
    deviceWatcher.onChange = [this] { saveAudioSetup(); };
    addAndMakeVisible (timeDisplay);

    // 4. The Original and Timed buttons show the view; updateControls sets their state.
    for (auto* button : { &originalButton, &timedButton })
    {
        // These buttons only switch the view; updateControls sets their toggle state from the
        // timeline. They never take the keyboard, so Tab and the other shortcuts keep reaching the
        // editor.
        button->setClickingTogglesState (false);
        button->setWantsKeyboardFocus (false);
        button->setMouseClickGrabsKeyboardFocus (false);
    }
    originalButton.setColour (juce::TextButton::buttonOnColourId, secondaryText);
    timedButton.setColour (juce::TextButton::buttonOnColourId, vl::ui::palette::accent);
    addAndMakeVisible (originalButton);
    addAndMakeVisible (timedButton);
    originalButton.setTooltip ("The recordings as synced, every line where it was spoken (Tab switches)");
    timedButton.setTooltip ("Timed: the result, the lines where the timing rules put them (Tab switches)");

    // 5. Title and detail.
    for (auto* label : { &titleLabel, &detailLabel })
    {
        label->setBorderSize ({ 0, 4, 0, 4 });
        // A horizontal scale of 1 keeps the label from squeezing its text; resized instead sizes
        // the label from labelWidth, or hides the detail line.
        label->setMinimumHorizontalScale (1.0f);
        addAndMakeVisible (*label);
    }
    titleLabel.setFont (juce::Font (17.0f, juce::Font::bold));
    detailLabel.setFont (juce::Font (15.0f, juce::Font::plain));
    detailLabel.setColour (juce::Label::textColourId, secondaryText);
    updateTitle();

    // 6. The rule rows and the volume row.
    using Rules = vl::TimingRules;
    addSecondsSlider (maxPauseRow, "Max pause", 0.1, 2.0,
                      "Max pause: the same speaker carrying on, longer pauses become this",
                      [this] (float v) { session.edit.rules.maxPause = v; });
    addSecondsSlider (replyMinRow, "Reply gap from", 0.0, 1.0,
                      "Reply gap: the other speaker answering, never closer than this",
                      [this] (float v) { onReplyMinChanged (v); });
    addSecondsSlider (replyMaxRow, "Reply gap to", 0.0, 2.0, "The other speaker answering: never further apart than this",
                      [this] (float v) { onReplyMaxChanged (v); });
    addSecondsSlider (overlapRow, "Fix overlaps up to", 0.0, 1.0,
                      "Fix overlaps up to: someone stepping on the end of a line by less than this (often just the "
                      "call's delay) becomes a normal reply. Longer overlaps (laughs, interruptions) stay as recorded.",
                      [this] (float v) { session.edit.rules.fixOverlap = v; });
    addSecondsSlider (fadeRow, "Fades", 0.0, 0.2,
                      "A fade at the start and end of every line, this long (0: none). Each clip can have its own: "
                      "drag the small squares in its corners, under its top bar.",
                      [this] (float v) { session.edit.rules.fade = v; });
    // The fade row is set again after addSecondsSlider: steps of 1 ms, no seconds suffix, and its
    // text shown and parsed as milliseconds. updateText makes the new formatter show at once.
    fadeRow.slider.setRange (0.0, 0.2, 0.001);
    fadeRow.slider.setTextValueSuffix ({});
    fadeRow.slider.textFromValueFunction = [] (double v) { return vl::formatMilliseconds (v); };
    fadeRow.slider.valueFromTextFunction = [] (const juce::String& text) { return parseMilliseconds (text); };
    fadeRow.slider.setDoubleClickReturnValue (true, 0.0);
    fadeRow.slider.updateText();
    // A double click restores each rule to the value of a default-constructed TimingRules; the
    // fade instead returns to 0, which means no fade.
    maxPauseRow.slider.setDoubleClickReturnValue (true, Rules().maxPause);
    replyMinRow.slider.setDoubleClickReturnValue (true, Rules().minReply);
    replyMaxRow.slider.setDoubleClickReturnValue (true, Rules().maxReply);
    overlapRow.slider.setDoubleClickReturnValue (true, Rules().fixOverlap);
    setUpVolumeRow();

    // 7. The timing switch and the robot.
    timingSwitch.setTooltip ("Timing on / off. On: the Timed view, every line placed by the rules. Off: timing off "
                             "completely, the recordings as synced (the Original view), the rules dimmed. Switch it "
                             "while it plays to compare (Tab too).");
    robotButton.setIcons ("bot.svg", "bot.svg", false);
    robotButton.setClickingTogglesState (false);
    robotButton.setOnColour (vl::ui::palette::accent);

    // 8. The Timing panel takes the rule rows and both buttons as its children.
    timingPanel.setControls (std::vector<std::pair<juce::Label*, juce::Slider*>> {
                                 { &maxPauseRow.label, &maxPauseRow.slider },
                                 { &replyMinRow.label, &replyMinRow.slider },
                                 { &replyMaxRow.label, &replyMaxRow.slider },
                                 { &overlapRow.label, &overlapRow.slider },
                                 { &fadeRow.label, &fadeRow.slider } },
                             &robotButton, &timingSwitch);
    // The meter panel's callbacks are connected before the tools are added to the dock.
    connectMeterPanelCallbacks();

    // 9. The tools, in the order whose ids view.txt stores.
    timingTab = toolsDock.addTool ("Timing",
                                   "Timing: the rules that place every line (pauses, replies, overlaps, fades), the "
                                   "robot's recommendation, and what the rules did.",
                                   timingPanel);
    meterTab = toolsDock.addTool ("Meter",
                                  "Meter: loudness as EBU R128 measures it (integrated, short-term, momentary LUFS), "
                                  "true peak (dBTP) and loudness range, for what's playing and for the whole timed show.",
                                  meterPanel);
    connectWarpPanelCallbacks();
    warpTab = toolsDock.addTool ("Warp",
                                 "Warp: move words inside a clip (their pitch kept), to tidy the speech or fit it to "
                                 "music; with a tempo, the grid in bars and beats. Off until you switch it on.",
                                 warpPanel);

    // 10. The timeline and the overview strip. In the window, a paint that would compose a whole
    // session's lines at once spreads them over the next frames and keeps each under half a frame.
    addAndMakeVisible (timeline);
    // Only the window gets a compose budget; the headless editor composes every line in a single
    // paint.
    if (withAudio)
        timeline.setComposeBudget (3.0);
    addAndMakeVisible (overview);

    // 11, 12. Settings, then the dock as it was left.
    juce::String toolsState;
    // readSettingsFiles fills toolsState with the dock's saved layout. When it stays empty, for
    // example on the first run, the Timing tool opens by default.
    readSettingsFiles (toolsState);
    if (toolsState.isNotEmpty())
        toolsDock.restoreState (toolsState);
    else
        toolsDock.openTool (timingTab);
    // These callbacks are connected after the dock's state is restored, so restoring it triggers
    // none of them.
    connectDockAndOverviewCallbacks();

    // 13. The rest of the timeline's callbacks.
    connectTimelineCallbacks();

    // 14. The status and hover lines share the info strip.
    for (auto* label : { &statusLine, &hoverLine })
    {
        label->setColour (juce::Label::textColourId, secondaryText);
        label->setFont (juce::Font (16.0f, juce::Font::plain));
    }
    addAndMakeVisible (statusLine);
    // The hover line starts hidden; it shares the status line's bounds, and resized shows the
    // status line only while the hover line is hidden.
    addChildComponent (hoverLine);

    // 15. The info button.
    infoButton.setIcons ("info.svg", "info.svg", false);
    infoButton.setClickingTogglesState (true);
    infoButton.setOnColour (vl::ui::palette::text);
    infoButton.setToggleState (true, juce::dontSendNotification);
    infoButton.setTooltip ("Info: point at anything and what it does is shown here. Click to turn the info line off "
                           "(and on again).");
    // With this pointer set, getTipFor can answer for the timeline; until then it answers nothing.
    meterTips.timeline = &timeline;
    addAndMakeVisible (infoButton);

    // 16. The audio device chain.
    if (withAudio)
    {
        std::unique_ptr<juce::XmlElement> savedSetup;
        const auto setupFile = vl::settingsFolder().getChildFile ("audio-setup.xml");
        // A missing setup file leaves savedSetup null, and initialise then picks the default
        // devices.
        if (setupFile.existsAsFile())
            savedSetup = juce::parseXML (setupFile);

        // Without a usable device this still returns; nothing is heard or recorded then.
        deviceManager.initialise (0, 2, savedSetup.get(), true, {}, nullptr);

        // The player and the recorder are both device callbacks, so each gets every audio block:
        // one fills the outputs, the other reads the inputs.
        deviceManager.addAudioCallback (&player);
        deviceManager.addAudioCallback (&recorder);
        deviceManager.addChangeListener (&deviceWatcher);
    }

    // 17, 18.
    updateControls();
    // setSize comes last: the resized call it triggers finds every child already built and the
    // info strip's state already known.
    updateInfoLine();
    setWantsKeyboardFocus (true);
    setSize (1400, 820);
    // A 16 ms timer gives roughly 60 ticks per second.
    startTimer (16);
}

//==============================================================================
juce::String MainComponent::MeterTips::getTipFor (juce::Component& component)
{
    // Only the timeline gets a pop-up tip; every other component returns an empty string, and that
    // shows nothing.
    if (timeline == nullptr || &component != timeline)
        return {};

    // The tip comes from the mouse position relative to the timeline itself, not to this
    // component.
    return timeline->meterTooltipAt (timeline->getMouseXYRelative());
}

void MainComponent::scheduleAutosave()
{
    // Every call pushes the due time 800 ms past the latest edit, so a burst of edits leads to one
    // autosave after it ends.
    autosaveDueTime = juce::Time::getMillisecondCounter() + 800;
}

int MainComponent::labelWidth (juce::Label& label)
{
    const auto border = label.getBorderSize();
    const auto font = label.getLookAndFeel().getLabelFont (label);
    // Example: borders 4 and 4 with text 100.3 px wide give 4 + 101 + 4 + 2 = 111; rounding up
    // keeps the last glyph from being cut off.
    return border.getLeft() + (int) std::ceil (font.getStringWidthFloat (label.getText())) + border.getRight() + 2;
}

//==============================================================================
void MainComponent::resized()
{
    const int W = getWidth(), H = getHeight();

    // 1, 2. Menu bar and transport row; the body is the rest.
    const int menuH = juce::jmin (H, 24);
    menuBar.setBounds (0, 0, W, menuH);
    const int rowH = juce::jmin (H - menuH, 46);
    auto body = juce::Rectangle<int> (0, menuH + rowH, W, juce::jmax (0, H - menuH - rowH));

    // 3. The dock's tab strip.
    toolsDock.layoutTabs (10 + juce::jmax (0, W - 20), menuH + rowH / 2);

    // 4 - 6. The transport group.
    const int titleW = labelWidth (titleLabel);
    const int detailW = detailLabel.getText().isEmpty() ? 0 : labelWidth (detailLabel) + 4;
    // The group's left edge depends on the window width, the title's width and the tab strip;
    // everything below is placed at fixed offsets from it, ending at x + 547.
    const int x = vl::transportGroupLeft (W, titleW, toolsDock.tabStripWidth());
    const int y24 = menuH + (rowH - 24) / 2;

    originalButton.setBounds (x, y24, 70, 24);
    timedButton.setBounds (x + 71, y24, 60, 24);
    timeDisplay.setBounds (x + 147, menuH + (rowH - 28) / 2, 116, 28);
    backButton.setBounds (x + 275, y24, 30, 24);
    playButton.setBounds (x + 306, y24, 30, 24);
    stopButton.setBounds (x + 337, y24, 30, 24);
    recordButton.setBounds (x + 368, y24, 30, 24);
    loopButton.setBounds (x + 408, y24, 30, 24);
    followButton.setBounds (x + 439, y24, 30, 24);
    volumeRow.label.setBounds (x + 483, y24, 26, 24);
    volumeRow.slider.setBounds (x + 513, menuH + (rowH - 34) / 2, 34, 34);

    // 7. Title and detail, left of the group.
    const juce::Rectangle<int> titleArea (10, menuH, juce::jmax (0, x - 32), rowH);
    const int titleShown = juce::jmin (titleW + 4, titleArea.getWidth());
    titleLabel.setBounds (titleArea.withWidth (titleShown));
    // The detail shows only when it fits whole next to the title. Example: title 200, detail 150
    // and an area of 300 give 204 + 150 = 354 > 300, so the detail is hidden rather than cut off.
    const bool detailFits = detailW > 0 && titleW + 4 + detailW <= titleArea.getWidth();
    detailLabel.setVisible (detailFits);
    if (detailFits)
        detailLabel.setBounds (titleArea.getX() + titleShown, menuH,
                               juce::jmin (detailW, titleArea.getWidth() - titleShown), rowH);

    // 8. The info strip.
    infoButton.setVisible (infoLineShown);
    // The status line hides when the info strip is off, when the info button is toggled off, or
    // while the hover line covers it.
    statusLine.setVisible (infoLineShown && infoButton.getToggleState() && ! hoverLine.isVisible());
    if (infoLineShown)
    {
        // The strip takes the bottom 30 px of the body, or less in a very short window, before the
        // overview and timeline get what remains.
        auto strip = body.removeFromBottom (juce::jmin (30, body.getHeight())).reduced (8, 2);
        infoButton.setBounds (strip.removeFromLeft (28).withSizeKeepingCentre (26, 26));
        strip.removeFromLeft (8);
        statusLine.setBounds (strip);
        hoverLine.setBounds (strip);
    }
    else
    {
        hoverLine.setVisible (false);
    }

    // 9, 10. Overview and timeline.
    overview.setVisible (overviewShown);
    if (overviewShown)
        overview.setBounds (body.removeFromTop (juce::jmin (overview.height, body.getHeight())));
    timeline.setBounds (body);

    // 11. The dock covers the right of the timeline and overview.
    juce::Rectangle<int> dockArea;
    if (toolsDock.open)
    {
        // At W = 1400, 2W/3 is 933, so the dock is 430 wide unless the tab strip is wider, and it
        // then sits at x = 960. The 2W/3 cap keeps a narrow window's timeline from vanishing.
        const int dockW = juce::jmin (2 * W / 3, juce::jmax (toolsDock.tabStripWidth(), 430));
        const int top = overviewShown ? overview.getY() : timeline.getY();
        dockArea = { W - dockW - 10, top, dockW, timeline.getBottom() - top };
    }
    // An empty area is passed when the dock is closed; it is stored in toolsDock.area, which
    // paintOverChildren reads.
    toolsDock.layoutContent (dockArea);

    // Fits, follow and scrolling into view measure with what the dock and its margin leave showing.
    timeline.setCoveredWidth (dockArea.isEmpty() ? 0 : timeline.getRight() - dockArea.getX());
}

//==============================================================================
void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (vl::ui::palette::bg);
    g.setColour (vl::ui::palette::line);
    // With the full menu and row heights (24 + 46), y = 69 is the last pixel of the transport row.
    // The second line sits on top of the 30 px info strip.
    g.fillRect (0, 69, getWidth(), 1);
    if (infoLineShown)
        g.fillRect (0, getHeight() - 30, getWidth(), 1);
}

void MainComponent::paintOverChildren (juce::Graphics& g)
{
    const auto dockArea = toolsDock.area;

    if (! dockArea.isEmpty())
    {
        g.setColour (vl::ui::palette::bg);
        // This fills the 10 px margin right of the dock with the background over the children, so
        // the timeline doesn't show through beside the dock.
        g.fillRect (juce::Rectangle<int>::leftTopRightBottom (dockArea.getRight(), dockArea.getY(), getWidth(),
                                                              dockArea.getBottom()));
    }
    toolsDock.paintJoin (g);

    auto r = timeline.getBounds();
    // The overlay covers only the part of the timeline the dock leaves showing; jmax keeps the
    // right edge from passing the left edge.
    if (! dockArea.isEmpty())
        r.setRight (juce::jmax (r.getX(), dockArea.getX()));

    const bool hasTracks = ! session.tracks.empty();
    // With tracks loaded and no work under way there is no overlay. Without tracks, the drop
    // prompt always shows.
    if (hasTracks && progress < 0.0f)
        return;

    // While work runs over a loaded session, an alpha of 191 of 255 dims the timeline but leaves
    // it visible. With no tracks, the background is fully opaque.
    g.setColour (vl::ui::palette::bg.withAlpha ((juce::uint8) (hasTracks ? 191 : 255)));
    g.fillRect (r);

    // The box is up to 760 px wide with 20 px kept on each side, and 190 tall, centred in the
    // visible part of the timeline.
    const int bw = juce::jmax (0, juce::jmin (r.getWidth() - 40, 760));
    const auto box = juce::Rectangle<int> (bw, 190).withCentre (r.getCentre());
    const int bx = box.getX(), by = box.getY();

    juce::Path outline, dashed;
    outline.addRoundedRectangle (box.toFloat(), 6.0f);
    const float dashes[] = { 6.0f, 5.0f };
    juce::PathStrokeType (1.2f).createDashedStroke (dashed, outline, dashes, 2);
    // The outline turns to the accent colour while files are dragged over the window.
    g.setColour (fileDragOver ? vl::ui::palette::accent : vl::ui::palette::outline);
    g.fillPath (dashed);

    g.setColour (vl::ui::palette::text);
    g.setFont (juce::Font (19.0f, juce::Font::bold));

    if (progress >= 0.0f)
    {
        g.drawText (vl::overlayTexts::working, bx, by + 30, bw, 65, juce::Justification::centred);
        g.setFont (juce::Font (16.0f, juce::Font::plain));
        g.setColour (secondaryText);
        g.drawText (progressText, bx, by + 95, bw, 30, juce::Justification::centred);

        const juce::Rectangle<int> bar (bx + 80, by + 125, juce::jmax (0, bw - 160), 8);
        g.setColour (vl::ui::palette::track);
        g.fillRect (bar);
        // Progress is clamped to 0..1. Example: a 760 box gives a 600 px bar, and 0.25 fills 150
        // px. The done >= 1 check skips filling a zero-width rectangle.
        const int done = (int) ((float) bar.getWidth() * juce::jlimit (0.0f, 1.0f, progress));
        if (done >= 1)
        {
            g.setColour (vl::ui::palette::accent);
            g.fillRect (bar.withWidth (done));
        }
    }
    else
    {
        g.drawText (vl::overlayTexts::dropHere, bx, by + 24, bw, 71, juce::Justification::centred);
        g.setFont (juce::Font (16.0f, juce::Font::plain));
        g.setColour (secondaryText);
        g.drawFittedText (vl::overlayTexts::help, bx + 16, by + 95, juce::jmax (0, bw - 32), 90,
                          juce::Justification::centred, 4);
    }
}

//==============================================================================
void MainComponent::updateControls()
{
    const bool hasTracks = ! session.tracks.empty();
    const bool timed = timeline.isTimedView();
    const auto& rules = session.edit.rules;

    // Values are set without notification, so mirroring the rules here neither runs the setters
    // nor pushes undo steps.
    maxPauseRow.slider.setValue (rules.maxPause, juce::dontSendNotification);
    replyMinRow.slider.setValue (rules.minReply, juce::dontSendNotification);
    replyMaxRow.slider.setValue (rules.maxReply, juce::dontSendNotification);
    overlapRow.slider.setValue (rules.fixOverlap, juce::dontSendNotification);
    fadeRow.slider.setValue (rules.fade, juce::dontSendNotification);

    // The record button stays enabled while recording, so the take can be stopped; otherwise it
    // needs tracks to arm. Without audio it is always disabled.
    recordButton.setEnabled (withAudio && (recorder.isRecording() || hasTracks));

    for (auto* row : { &maxPauseRow, &replyMinRow, &replyMaxRow, &overlapRow, &fadeRow })
    {
        // The rules only act in the Timed view, so off that view or without tracks the sliders are
        // disabled and their labels dimmed to 45%.
        row->slider.setEnabled (hasTracks && timed);
        row->label.setAlpha (hasTracks && timed ? 1.0f : 0.45f);
    }

    timingSwitch.setEnabled (hasTracks);
    timingSwitch.setToggleState (hasTracks && timed, juce::dontSendNotification);

    for (auto* button : { &backButton, &playButton, &stopButton, &loopButton, &followButton })
        button->setEnabled (hasTracks && withAudio);

    originalButton.setEnabled (hasTracks);
    timedButton.setEnabled (hasTracks);
    // The view buttons' toggle state follows the timeline even when they are disabled for lack of
    // tracks.
    originalButton.setToggleState (! timed, juce::dontSendNotification);
    timedButton.setToggleState (timed, juce::dontSendNotification);
}

//==============================================================================
void MainComponent::fileDragEnter (const juce::StringArray&, int, int)
{
    // paintOverChildren reads this flag to colour the drop box's outline; the repaint shows the
    // change at once.
    fileDragOver = true;
    repaint();
}

void MainComponent::fileDragExit (const juce::StringArray&)
{
    fileDragOver = false;
    repaint();
}
