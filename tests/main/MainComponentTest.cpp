/*
 * Tests the main window: where the layout puts each control, which view settings files are read at
 * start and written later, the drop overlay's accent and which controls follow the session. Each
 * test that makes an editor first creates a test::TempHome. Under it the settings folder does not
 * exist at first, so the settings tests create it before writing or reading files. The layout
 * tests compare exact pixel bounds for the default 1400 by 820 window. They reuse
 * transportGroupLeft so the expected x of the transport group follows the title and the dock's tab
 * strip.
 */
#include "MainTestKit.h"

#include "main/MainLayout.h"
#include "main/SettingsFiles.h"
#include "session/Settings.h"
#include "tests/support/TempHome.h"
#include "tests/support/ui/Pictures.h"
#include "tests/support/ui/SmallSessions.h"
#include "ui/Palette.h"

#include <gtest/gtest.h>

namespace vl
{
namespace
{

using Bounds = juce::Rectangle<int>;

TEST (MainLayout, TransportGroupPlacement)
{
    const struct
    {
        int width, titleWidth, tabs, left;
        const char* why;
    } cases[] = {
        { 1400, 80, 300, 427, "centred in a wide window" },
        { 1400, 40, 300, 427, "a short title changes nothing" },
        { 1400, 600, 300, 427, "a long title: still centred while there is room" },
        { 1260, 600, 600, 122, "a long title and no room: 122" },
        { 1400, 80, 450, 361, "pushed left of wide tabs" },
        { 1260, 80, 600, 116, "tabs wider than the room: stays at the title's edge" },
        { 700, 20, 100, 56, "a narrow window with a short title: title width + 36" },
    };

    // In a wide window the group sits at 1400 / 2 - 273 = 427. In the narrow 700 px case it sits
    // 36 px right of a 20 px title, at 56.
    for (const auto& c : cases)
        EXPECT_EQ (transportGroupLeft (c.width, c.titleWidth, c.tabs), c.left) << c.why;
}

TEST (MainComponentLayout, DefaultSize)
{
    test::TempHome home;
    auto editor = test::makeEditor();
    auto& e = *editor;

    // The editor starts at 1400 by 820 with the menu bar across the top 24 px.
    ASSERT_EQ (e.getBounds(), Bounds (0, 0, 1400, 820));
    EXPECT_EQ (e.menuBar.getBounds(), Bounds (0, 0, 1400, 24));

    // The group sits where the layout puts it for this title and these tabs.
    const int x = transportGroupLeft (1400, MainComponent::labelWidth (e.titleLabel), e.toolsDock.tabStripWidth());
    // With this title and these tabs the group is centred: 700 - 273 = 427.
    EXPECT_EQ (x, 1400 / 2 - 273);
    EXPECT_EQ (e.originalButton.getBounds(), Bounds (x, 35, 70, 24));
    EXPECT_EQ (e.timedButton.getBounds(), Bounds (x + 71, 35, 60, 24));
    EXPECT_EQ (e.timeDisplay.getBounds(), Bounds (x + 147, 33, 116, 28));
    EXPECT_EQ (e.backButton.getBounds(), Bounds (x + 275, 35, 30, 24));
    EXPECT_EQ (e.recordButton.getBounds(), Bounds (x + 368, 35, 30, 24));
    EXPECT_EQ (e.followButton.getBounds(), Bounds (x + 439, 35, 30, 24));
    EXPECT_EQ (e.volumeRow.label.getBounds(), Bounds (x + 483, 35, 26, 24));
    EXPECT_EQ (e.volumeRow.slider.getBounds(), Bounds (x + 513, 30, 34, 34));

    // Title at the left; the empty session shows no detail.
    EXPECT_EQ (e.titleLabel.getText(), "No session");
    EXPECT_EQ (e.titleLabel.getX(), 10);
    EXPECT_FALSE (e.detailLabel.isVisible());

    // Body: overview, timeline, info strip.
    EXPECT_EQ (e.overview.getBounds(), Bounds (0, 70, 1400, 22));
    // The timeline fills 92..790. The info strip starts 2 px lower, at 792.
    EXPECT_EQ (e.timeline.getBounds(), Bounds (0, 92, 1400, 698));
    EXPECT_EQ (e.infoButton.getBounds(), Bounds (9, 792, 26, 26));
    EXPECT_EQ (e.statusLine.getBounds(), Bounds (44, 792, 1348, 26));
    EXPECT_TRUE (e.statusLine.isVisible());
    EXPECT_FALSE (e.hoverLine.isVisible());
    EXPECT_EQ (e.statusLine.getText(), "No session open.");

    // The Timing tool is open over the right of the timeline and overview.
    ASSERT_TRUE (e.toolsDock.open);
    EXPECT_EQ (e.toolsDock.selected, e.timingTab);
    // 2 * 1400 / 3 = 933 caps the dock, which is at least 430 or the tab strip's width. It sits 10
    // px in from the right, from y 70 down to the timeline's bottom at 790.
    const int dockWidth = juce::jmin (2 * 1400 / 3, juce::jmax (e.toolsDock.tabStripWidth(), 430));
    EXPECT_EQ (e.toolsDock.area, Bounds (1400 - dockWidth - 10, 70, dockWidth, 720));
    EXPECT_EQ (e.timingPanel.getBounds(), e.toolsDock.area);
}

// The dock lies over the right of the timeline and overview; the fitted view used to spread the show
// over the whole width, so its end lay under the dock.
TEST (MainComponentLayout, RegressionTheFittedShowEndsLeftOfTheDock)
{
    test::TempHome home;
    auto editor = test::makeEditor();
    auto& e = *editor;
    test::showSession (e, test::smallInterview());
    ASSERT_TRUE (e.toolsDock.open);
    e.timeline.zoomToFit();

    const int dockLeft = e.toolsDock.area.getX();
    // The lanes end exactly at the dock's left edge.
    EXPECT_EQ (e.timeline.headerWidth + e.timeline.visibleLanesWidth(), dockLeft);
    const double end = e.timeline.sampleToX (e.timeline.contentLength());
    // The fitted show ends between 20 and 10 px left of the dock. The small epsilon allows for
    // rounding in sampleToX.
    EXPECT_LE (end, dockLeft - 10 + 1e-6);
    EXPECT_GT (end, dockLeft - 20);
    const auto box = e.overview.boxBounds();
    EXPECT_LE (box.getRight(), (float) dockLeft);

    // Closing the dock fits the show to the whole width; opening it again, to what it leaves.
    e.toolsDock.setOpen (false);
    // With the dock closed, the lanes take the whole width after the header.
    EXPECT_EQ (e.timeline.visibleLanesWidth(), e.timeline.getWidth() - e.timeline.headerWidth);
    EXPECT_GT (e.timeline.sampleToX (e.timeline.contentLength()), e.timeline.getWidth() - 20);
    e.toolsDock.setOpen (true);
    EXPECT_LE (e.timeline.sampleToX (e.timeline.contentLength()), e.toolsDock.area.getX() - 10 + 1e-6);
}

TEST (MainComponentLayout, InfoLineAndOverviewToggles)
{
    test::TempHome home;
    auto editor = test::makeEditor();
    auto& e = *editor;

    e.setInfoLineShown (false);
    EXPECT_FALSE (e.infoButton.isVisible());
    EXPECT_FALSE (e.statusLine.isVisible());
    // The 30 px freed by the info strip go to the timeline: 698 + 30 = 728, down to the window's
    // bottom at 820.
    EXPECT_EQ (e.timeline.getBounds(), Bounds (0, 92, 1400, 728));  // 30 px taller

    e.setOverviewShown (false, false);
    EXPECT_FALSE (e.overview.isVisible());
    // Without the overview the timeline and the dock both start at y 70, under the transport row.
    EXPECT_EQ (e.timeline.getBounds(), Bounds (0, 70, 1400, 750));
    EXPECT_EQ (e.toolsDock.area.getY(), 70);

    // The info button off hides the status line but keeps the strip.
    e.setInfoLineShown (true);
    e.infoButton.setToggleState (false, juce::dontSendNotification);
    e.updateHoverHelp();
    e.resized();
    EXPECT_TRUE (e.infoButton.isVisible());
    EXPECT_FALSE (e.statusLine.isVisible());
    EXPECT_FALSE (e.hoverLine.isVisible());
    // With the strip kept, the timeline is again 30 px short of the 750 it had: 720.
    EXPECT_EQ (e.timeline.getHeight(), 720);
}

TEST (MainComponentLayout, ALongTitleKeepsTheGroupClearAndHidesTheDetail)
{
    test::TempHome home;
    auto editor = test::makeEditor();
    auto& e = *editor;
    test::showSession (e, test::smallInterview());

    EXPECT_EQ (e.titleLabel.getText(), "Untitled");
    EXPECT_TRUE (e.detailLabel.isVisible());
    EXPECT_EQ (e.detailLabel.getX(), e.titleLabel.getRight());

    e.titleLabel.setText (juce::String::repeatedString ("A very long session title ", 8), juce::dontSendNotification);
    e.resized();
    const int x = transportGroupLeft (1400, MainComponent::labelWidth (e.titleLabel), e.toolsDock.tabStripWidth());
    // 122 is the group's x when a long title leaves no room to centre it.
    EXPECT_GE (x, 122);
    EXPECT_EQ (e.originalButton.getX(), x);
    // The title keeps 22 px clear of the group: 10 + (x - 32) = x - 22.
    EXPECT_EQ (e.titleLabel.getBounds(), Bounds (10, 24, x - 32, 46));  // clipped, never over the group
    EXPECT_FALSE (e.detailLabel.isVisible());
}

//==============================================================================
TEST (MainComponentSettings, ViewFileIsReadAtStart)
{
    test::TempHome home;
    ASSERT_TRUE (settingsFolder().createDirectory());
    // The file uses CRLF line endings. Its overview height of 999 is out of range, and "tools 1 -1
    // 2" gives an open dock with the list selected and tab 2 open.
    ASSERT_TRUE (settingsFolder().getChildFile ("view.txt")
                     .replaceWithText ("overview 999\r\noverviewShown 0\r\nwaveDb 0\r\nmeteringPaused 1\r\n"
                                       "tools 1 -1 2\r\nmeterTarget -20\r\n"));
    ASSERT_TRUE (settingsFolder().getChildFile ("export-format.txt").replaceWithText ("2 96000 24 0\n"));
    ASSERT_TRUE (settingsFolder().getChildFile ("export-name.txt").replaceWithText (""));

    auto editor = test::makeEditor();
    auto& e = *editor;

    // The out-of-range height of 999 is held at 240.
    EXPECT_EQ (e.overview.height, 240);
    EXPECT_FALSE (e.overviewShown);
    EXPECT_FALSE (e.overview.isVisible());
    EXPECT_FALSE (e.timeline.waveformInDb);
    EXPECT_TRUE (e.meteringPaused);
    EXPECT_EQ (e.meterPanel.target, -20);
    // The target box has no entry for -20, so it shows nothing while the panel keeps the target.
    EXPECT_EQ (e.meterPanel.targetBox.getSelectedId(), 0);  // no entry for -20
    EXPECT_TRUE (e.toolsDock.open);
    EXPECT_LT (e.toolsDock.selected, 0);  // the list
    EXPECT_EQ (e.toolsDock.openTabs, std::vector<int> { 2 });
    EXPECT_EQ (e.exportChoice.format, (ExportFormat { 2, 96000, 24, false }));
    // An empty export-name file gives an empty suffix.
    EXPECT_EQ (e.exportChoice.suffix, "");
}

TEST (MainComponentSettings, ViewFileWrittenOnlyWhenTheFolderExists)
{
    test::TempHome home;
    auto editor = test::makeEditor();
    auto& e = *editor;
    const auto view = settingsFolder().getChildFile ("view.txt");

    // A fresh start writes nothing at all.
    EXPECT_FALSE (settingsFolder().exists());
    // A view change before the folder exists must not create it.
    e.setOverviewShown (false, true);
    EXPECT_FALSE (settingsFolder().exists());

    ASSERT_TRUE (settingsFolder().createDirectory());
    e.toolsDock.openTool (e.warpTab);  // a dock change saves
    ASSERT_TRUE (view.existsAsFile());
    const auto saved = parseViewSettings (view.loadFileAsString());
    EXPECT_FALSE (saved.overviewShown);
    EXPECT_EQ (saved.tools, e.toolsDock.stateLine());

    // Box ids are the target plus 100, so id 77 stands for -23.
    e.meterPanel.targetBox.setSelectedId (-23 + 100, juce::sendNotificationSync);
    EXPECT_EQ (parseViewSettings (view.loadFileAsString()).meterTarget, -23);

    e.togglePauseMetering();
    EXPECT_TRUE (parseViewSettings (view.loadFileAsString()).meteringPaused);
    EXPECT_TRUE (e.statusLine.getText().startsWith ("Metering paused"));

    // A second editor comes back as this one was left.
    auto again = test::makeEditor();
    EXPECT_FALSE (again->overviewShown);
    EXPECT_EQ (again->toolsDock.stateLine(), e.toolsDock.stateLine());
    EXPECT_EQ (again->meterPanel.target, -23);
}

TEST (MainComponentSettings, RecentListIsLeftAloneWithoutAudio)
{
    test::TempHome home;
    auto editor = test::makeEditor();
    test::showSession (*editor, test::smallInterview());
    // A session with no audio is never written to recent.txt.
    editor->addToRecent();
    EXPECT_FALSE (settingsFolder().getChildFile ("recent.txt").exists());
}

TEST (MainComponentSettings, FollowToggle)
{
    test::TempHome home;
    auto editor = test::makeEditor();
    auto& e = *editor;
    ASSERT_TRUE (e.followButton.getToggleState());

    e.toggleFollowPlayhead();
    EXPECT_FALSE (e.timeline.followPlayhead);
    EXPECT_FALSE (e.followButton.getToggleState());
    EXPECT_EQ (e.statusLine.getText(), "Not following the playhead: the view stays where you put it.");

    // Turning follow back on clears the flag that records a manual scroll.
    e.timeline.userScrolled = true;
    e.toggleFollowPlayhead();
    EXPECT_TRUE (e.timeline.followPlayhead);
    EXPECT_FALSE (e.timeline.userScrolled);
    EXPECT_TRUE (e.followButton.getToggleState());
    EXPECT_EQ (e.statusLine.getText(), "Following the playhead.");
}

//==============================================================================
TEST (MainComponentLook, EmptyWindowOverlayFollowsTheDrag)
{
    test::TempHome home;
    auto editor = test::makeEditor();
    auto& e = *editor;

    // Teal pixels: the accent, drawn with or without smoothing.
    const auto accentPixels = [&]
    {
        const auto image = test::paintComponent (e, juce::Colours::black);
        int count = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                // A pixel counts as accent when its green and its blue each exceed its red by more
                // than 60.
                count += c.getGreen() > c.getRed() + 60 && c.getBlue() > c.getRed() + 60 ? 1 : 0;
            }
        return count;
    };
    const int before = accentPixels();

    e.fileDragEnter ({ "/a.wav" }, 10, 10);
    EXPECT_TRUE (e.fileDragOver);
    // Dragging a file over the window turns the dashed outline to the accent: at least 500 more
    // accent pixels.
    EXPECT_GT (accentPixels(), before + 500);  // the dashed outline turns to the accent

    e.fileDragExit ({ "/a.wav" });
    // Leaving the window restores exactly the pixels drawn before the drag.
    EXPECT_EQ (accentPixels(), before);
}

TEST (MainComponentControls, FollowTheSessionAndTheView)
{
    test::TempHome home;
    auto editor = test::makeEditor();
    auto& e = *editor;

    // With no session open, every one of these controls is disabled.
    for (auto* c : std::initializer_list<juce::Component*> { &e.maxPauseRow.slider, &e.fadeRow.slider, &e.timingSwitch,
                                                             &e.originalButton, &e.timedButton, &e.playButton,
                                                             &e.recordButton })
        EXPECT_FALSE (c->isEnabled());
    EXPECT_NEAR (e.maxPauseRow.label.getAlpha(), 0.45f, 0.01f);  // stored as a byte

    auto session = test::smallInterview();
    session.edit.rules.maxPause = 0.8f;
    test::showSession (e, std::move (session));

    // The slider takes its value from the session's rules once the session is shown.
    EXPECT_DOUBLE_EQ (e.maxPauseRow.slider.getValue(), 0.8);
    EXPECT_TRUE (e.maxPauseRow.slider.isEnabled());
    EXPECT_NEAR (e.maxPauseRow.label.getAlpha(), 1.0f, 0.01f);
    EXPECT_TRUE (e.timingSwitch.getToggleState());
    EXPECT_TRUE (e.timedButton.getToggleState());
    EXPECT_FALSE (e.originalButton.getToggleState());

    // Without audio the transport stays off even with tracks.
    EXPECT_FALSE (e.playButton.isEnabled());
    EXPECT_FALSE (e.recordButton.isEnabled());
    // The fade slider's values are in seconds, so 0.08 reads as 80 ms, and zero reads "off". The
    // volume slider reads "off" at -60.
    EXPECT_EQ (e.fadeRow.slider.getTextFromValue (0.0), "off");
    EXPECT_EQ (e.fadeRow.slider.getTextFromValue (0.08), "80 ms");
    EXPECT_EQ (e.volumeRow.slider.getTextFromValue (-60.0), "off");
}

} // namespace
} // namespace vl
