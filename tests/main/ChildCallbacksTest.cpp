// Every child of the window reporting to the editor, and the editor's own handlers.

#include "MainTestKit.h"

#include "main/SettingsFiles.h"
#include "session/Settings.h"
#include "tests/support/TempHome.h"
#include "tests/support/ui/SmallSessions.h"
#include "tests/support/ui/SyntheticMouse.h"

#include <gtest/gtest.h>

namespace vl
{
namespace
{

// Checks that the editor fills in every callback of the timeline, the panels and the buttons it
// owns, so that none is left empty when a child later calls it.
TEST (ChildCallbacks, EveryCallbackIsConnected)
{
    test::TempHome home;
    auto editor = test::makeEditor();
    auto& e = *editor;
    auto& t = e.timeline;

    const bool timelineWired[] = { t.onDoubleClickAt != nullptr, t.onClickAt != nullptr, t.onSelectionChanged != nullptr,
                                   t.onToggleBadTake != nullptr, t.onClipMoved != nullptr, t.onTrackOffsetMoved != nullptr,
                                   t.onClipTrimmed != nullptr, t.onFadeLength != nullptr, t.onClipMenu != nullptr,
                                   t.onEmptyAreaMenu != nullptr, t.onTrackMenu != nullptr, t.onMuteClicked != nullptr,
                                   t.onSoloClicked != nullptr, t.onArmClicked != nullptr, t.onTrackPan != nullptr,
                                   t.onLoopChanged != nullptr, t.onFadeCurve != nullptr, t.onTrimKeepingFade != nullptr,
                                   t.onTrackVolume != nullptr, t.onAddMarker != nullptr, t.onMarkerMenu != nullptr,
                                   t.onMarkerDoubleClick != nullptr, t.onMarkerMoved != nullptr,
                                   t.onWarpMarkersChanged != nullptr, t.recordingPeaks != nullptr };
    // The index in the message counts from 0 in the order listed above, so 4 means onClipMoved.
    for (size_t i = 0; i < std::size (timelineWired); ++i)
        EXPECT_TRUE (timelineWired[i]) << "timeline callback " << i;

    auto& w = e.warpPanel;
    // These checks carry no index, so a failure only says that one of them is unset.
    for (bool wired : { w.onWarpToggled != nullptr, w.onTempoToggled != nullptr, w.onBpmChanged != nullptr,
                        w.onBarOneAtPlayhead != nullptr, w.onMarkersAtWords != nullptr, w.onWordsToGrid != nullptr,
                        w.onRemoveMarkers != nullptr, w.onRemoveAllWarping != nullptr, e.meterPanel.onReset != nullptr,
                        e.meterPanel.onTargetChanged != nullptr, e.toolsDock.onLayoutChanged != nullptr,
                        e.overview.onHeightChanged != nullptr, e.deviceWatcher.onChange != nullptr })
        EXPECT_TRUE (wired);

    // Each button is cast to juce::Button so that buttons of different types fit one list.
    for (juce::Button* b : { (juce::Button*) &e.backButton, (juce::Button*) &e.playButton, (juce::Button*) &e.stopButton,
                             (juce::Button*) &e.loopButton, (juce::Button*) &e.followButton,
                             (juce::Button*) &e.recordButton, (juce::Button*) &e.originalButton,
                             (juce::Button*) &e.timedButton, (juce::Button*) &e.timingSwitch,
                             (juce::Button*) &e.robotButton, (juce::Button*) &e.infoButton })
        EXPECT_NE (b->onClick, nullptr);
}

TEST (ChildCallbacks, MuteAndSoloAreHeardButAreNoEdits)
{
    test::TempHome home;
    auto editor = test::makeEditor();
    auto& e = *editor;
    test::showSession (e, test::smallInterview());

    // planVersion is read before each click and must grow after it, which shows the change reached
    // playback.
    int version = e.planVersion;
    e.timeline.onMuteClicked (1);
    EXPECT_TRUE (e.session.tracks[1].muted);
    EXPECT_GT (e.planVersion, version);  // a new plan: heard at once
    version = e.planVersion;
    e.timeline.onSoloClicked (0);
    EXPECT_TRUE (e.session.tracks[0].solo);
    EXPECT_GT (e.planVersion, version);

    // Mute and solo leave the history, the edit count and both unsaved flags as they were.
    EXPECT_EQ (e.history.entries.size(), 1u);
    EXPECT_EQ (e.session.edits, 0);
    EXPECT_FALSE (e.titleMarkedUnsaved);
    EXPECT_FALSE (e.editedSinceOpen);

    // Undo does not unmute, because the mute was never an undo step; a second click is the only
    // way back here.
    e.undo();
    EXPECT_TRUE (e.session.tracks[1].muted);  // undo does not bring the sound back
    e.timeline.onMuteClicked (1);
    EXPECT_FALSE (e.session.tracks[1].muted);
}

// While the last argument is false, as during a drag, the value applies but nothing is marked
// unsaved and no autosave is set. With true, as on release, both happen.
TEST (ChildCallbacks, HeaderVolumeAndPanMarkUnsavedOnRelease)
{
    test::TempHome home;
    auto editor = test::makeEditor();
    auto& e = *editor;
    test::showSession (e, test::smallInterview());

    e.timeline.onTrackVolume (0, -6.0f, false);
    e.timeline.onTrackPan (1, -0.5f, false);
    EXPECT_FLOAT_EQ (e.session.tracks[0].gain, -6.0f);
    EXPECT_FLOAT_EQ (e.session.tracks[1].pan, -0.5f);
    EXPECT_FALSE (e.titleMarkedUnsaved);
    // A zero autosaveDueTime stands for no autosave being due.
    EXPECT_EQ (e.autosaveDueTime, 0u);

    e.timeline.onTrackVolume (0, -7.5f, true);
    EXPECT_FLOAT_EQ (e.session.tracks[0].gain, -7.5f);
    EXPECT_TRUE (e.editedSinceOpen);
    EXPECT_TRUE (e.titleMarkedUnsaved);
    EXPECT_TRUE (e.titleLabel.getText().endsWith ("*"));
    EXPECT_NE (e.autosaveDueTime, 0u);

    // It is cleared by hand so that the next check proves the pan release alone sets an autosave.
    e.autosaveDueTime = 0;
    e.timeline.onTrackPan (1, 0.25f, true);
    EXPECT_FLOAT_EQ (e.session.tracks[1].pan, 0.25f);
    EXPECT_NE (e.autosaveDueTime, 0u);

    // Neither is an undo step or a counted edit.
    EXPECT_EQ (e.history.entries.size(), 1u);
    EXPECT_EQ (e.session.edits, 0);
}

// The two-track interview makes 2 the first index past the end, while -1 and 99 cover a negative
// index and one far off.
TEST (ChildCallbacks, RegressionTrackIndexOutOfRangeIsIgnored)
{
    // Only the track offset handler checked its index: mute, solo, volume and pan wrote past the
    // track list when a view reported a stale or wrong track.
    test::TempHome home;
    auto editor = test::makeEditor();
    auto& e = *editor;
    test::showSession (e, test::smallInterview());
    const auto before = e.session.tracks;
    const auto syncs = e.session.edit.syncs;

    for (int track : { -1, 2, 99 })
    {
        e.timeline.onMuteClicked (track);
        e.timeline.onSoloClicked (track);
        e.timeline.onTrackVolume (track, -3.0f, true);
        e.timeline.onTrackPan (track, 0.5f, true);
        // The offset handler is included so that all five are held to the same rule.
        e.timeline.onTrackOffsetMoved (track, 4800, true);
    }

    for (size_t i = 0; i < before.size(); ++i)
    {
        EXPECT_EQ (e.session.tracks[i].muted, before[i].muted);
        EXPECT_EQ (e.session.tracks[i].solo, before[i].solo);
        EXPECT_EQ (e.session.tracks[i].gain, before[i].gain);
        EXPECT_EQ (e.session.tracks[i].pan, before[i].pan);
        EXPECT_EQ (e.session.edit.syncs[i].offset, syncs[i].offset);
    }
    // Out-of-range calls mark nothing unsaved and push no undo step.
    EXPECT_FALSE (e.titleMarkedUnsaved);
    EXPECT_EQ (e.history.entries.size(), 1u);

    // Without any tracks at all.
    auto empty = test::makeEditor();
    empty->timeline.onMuteClicked (0);
    empty->timeline.onTrackVolume (0, -3.0f, true);
    EXPECT_FALSE (empty->titleMarkedUnsaved);
}

// A drag that is not yet released moves the offset and lays out again live but pushes nothing. The
// release pushes one step, and undo returns to 0, the offset before the drag, not to the interim
// 24000.
TEST (ChildCallbacks, DraggingATrackFollowsLiveAndPushesOneStep)
{
    test::TempHome home;
    auto editor = test::makeEditor();
    auto& e = *editor;
    test::showSession (e, test::smallInterview());
    // The starts are copied before the drag so the live layout can be seen to change.
    const auto layout = e.timedLayout.starts;

    e.timeline.onTrackOffsetMoved (1, 24000, false);
    EXPECT_EQ (e.session.edit.syncs[1].offset, 24000);
    EXPECT_NE (e.timedLayout.starts, layout);
    EXPECT_EQ (e.history.entries.size(), 1u);

    e.timeline.onTrackOffsetMoved (1, 48000, true);
    ASSERT_EQ (e.history.entries.size(), 2u);
    // The undo label names the moved track by its name, which is Ben for track 1 here.
    EXPECT_EQ (e.history.undoLabel(), "Move Ben");
    e.undo();
    EXPECT_EQ (e.session.edit.syncs[1].offset, 0);
}

// A click while playing sets the return mark, clamped to between 0 and the content length, and
// leaves the playback position alone.
TEST (ChildCallbacks, ClickWhilePlayingSetsTheReturnMark)
{
    test::TempHome home;
    auto editor = test::makeEditor();
    auto& e = *editor;

    // Without tracks a click does nothing.
    e.sessionSource.playing = true;
    // A returnPosition of -1 means no return mark is set.
    e.timeline.onClickAt (1000);
    EXPECT_EQ (e.returnPosition, -1);

    test::showSession (e, test::smallInterview());
    e.sessionSource.playing = true;
    e.sessionSource.position = 5000;
    e.timeline.onClickAt (96000);
    EXPECT_EQ (e.returnPosition, 96000);
    EXPECT_EQ (e.timeline.returnMark, 96000);
    EXPECT_EQ (e.sessionSource.position.load(), 5000);  // playback goes on from where it is

    // Beyond the end: the end.
    e.timeline.onClickAt (e.timeline.contentLength() + 100000);
    EXPECT_EQ (e.returnPosition, e.timeline.contentLength());
    // A negative click clamps to 0.
    e.timeline.onClickAt (-50);
    EXPECT_EQ (e.returnPosition, 0);
    e.sessionSource.playing = false;
}

// A loop set on the timeline reaches the playback source and the button, and the button then
// toggles the loop in both places.
TEST (ChildCallbacks, LoopReachesPlaybackAndTheButton)
{
    test::TempHome home;
    auto editor = test::makeEditor();
    auto& e = *editor;
    test::showSession (e, test::smallInterview());

    e.timeline.setLoop (48000, 96000, true);
    EXPECT_TRUE (e.sessionSource.looping.load());
    EXPECT_EQ (e.sessionSource.loopStart.load(), 48000);
    EXPECT_EQ (e.sessionSource.loopEnd.load(), 96000);
    EXPECT_TRUE (e.loopButton.getToggleState());

    e.loopButton.onClick();
    EXPECT_FALSE (e.timeline.loopOn);
    EXPECT_FALSE (e.sessionSource.looping.load());
    EXPECT_FALSE (e.loopButton.getToggleState());
    e.loopButton.onClick();
    EXPECT_TRUE (e.timeline.loopOn);
    EXPECT_TRUE (e.sessionSource.looping.load());

    // Switching on over an empty range leaves it off.
    e.timeline.setLoop (1000, 1000, false);
    // Start and end are equal, so the range is empty and the button cannot switch looping on.
    e.loopButton.onClick();
    EXPECT_FALSE (e.sessionSource.looping.load());
    EXPECT_FALSE (e.loopButton.getToggleState());
}

TEST (ChildCallbacks, PanelsDockAndOverview)
{
    test::TempHome home;
    // The settings folder is created first so that the view settings file can be written there and
    // read back.
    ASSERT_TRUE (settingsFolder().createDirectory());
    auto editor = test::makeEditor();
    auto& e = *editor;
    const auto view = settingsFolder().getChildFile ("view.txt");

    // Meter reset empties the playing readings.
    e.sessionSource.readings.integrated = -18.0f;
    e.sessionSource.readings.loudnessRange = 4.0f;
    e.meterPanel.onReset();
    EXPECT_TRUE (e.sessionSource.resetMeter.load());
    // After a reset, integrated loudness reads -100 and the loudness range reads 0.
    EXPECT_FLOAT_EQ (e.sessionSource.readings.integrated.load(), -100.0f);
    EXPECT_FLOAT_EQ (e.sessionSource.readings.loudnessRange.load(), 0.0f);

    e.recommendationDue = false;
    e.meterPanel.target = -14;
    e.meterPanel.onTargetChanged (-14);
    EXPECT_TRUE (e.recommendationDue);
    // A new meter target is written to the view file at once and also asks for a new
    // recommendation.
    EXPECT_EQ (parseViewSettings (view.loadFileAsString()).meterTarget, -14);

    e.recommendationDue = false;
    e.toolsDock.openTool (e.meterTab);
    EXPECT_TRUE (e.recommendationDue);
    EXPECT_EQ (parseViewSettings (view.loadFileAsString()).tools, e.toolsDock.stateLine());

    // The overview's edge: laid out live, saved at the end.
    const int timelineTop = e.timeline.getY();
    e.overview.setHeight (100, false);
    // With false, the timeline's top follows the new height at once while the file keeps its old
    // value; only the call with true saves it.
    EXPECT_EQ (e.timeline.getY(), timelineTop + 100 - 22);
    EXPECT_NE (parseViewSettings (view.loadFileAsString()).overviewHeight, 100);
    e.overview.setHeight (100, true);
    EXPECT_EQ (parseViewSettings (view.loadFileAsString()).overviewHeight, 100);

    e.recommendationDue = false;
    // A change of selection also asks for a new recommendation.
    e.timeline.onSelectionChanged();
    EXPECT_TRUE (e.recommendationDue);
}

TEST (ChildCallbacks, TimingSwitchAndInfoButton)
{
    test::TempHome home;
    auto editor = test::makeEditor();
    auto& e = *editor;
    test::showSession (e, test::smallInterview());

    // The state is set without notification and onClick is then called directly, so the handler
    // sees the state a real click would have left.
    e.timingSwitch.setToggleState (false, juce::dontSendNotification);
    e.timingSwitch.onClick();
    EXPECT_EQ (e.statusLine.getText(), "Timing off: the recordings as synced (the Original view).");
    e.timingSwitch.setToggleState (true, juce::dontSendNotification);
    e.timingSwitch.onClick();
    EXPECT_EQ (e.statusLine.getText(), "Timing on: the Timed view.");

    e.infoButton.setToggleState (false, juce::dontSendNotification);
    e.infoButton.onClick();
    // With info switched off, the button dims to about 0.4 and the status line is hidden;
    // switching it on restores full alpha and shows the line.
    EXPECT_NEAR (e.infoButton.getAlpha(), 0.4f, 0.01f);
    EXPECT_FALSE (e.statusLine.isVisible());
    e.infoButton.setToggleState (true, juce::dontSendNotification);
    e.infoButton.onClick();
    EXPECT_NEAR (e.infoButton.getAlpha(), 1.0f, 0.01f);
    EXPECT_TRUE (e.statusLine.isVisible());
}

// recordingPeaks looks a track id up in recordingTrackIds and returns the peaks at the same index.
// Track 2 is at index 0 and track 0 at index 1. Track 5 is at index 2, which has no peaks yet, and
// track 1 is not recording, so both give null.
TEST (ChildCallbacks, LiveTakePeaksByTrack)
{
    test::TempHome home;
    auto editor = test::makeEditor();
    auto& e = *editor;

    // Before any take is recording, every track gives null.
    EXPECT_EQ (e.timeline.recordingPeaks (0), nullptr);
    e.recordingTrackIds = { 2, 0, 5 };
    e.recordingPeaks = { { { -0.1f, 0.1f } }, { { -0.5f, 0.5f }, { -0.2f, 0.3f } } };  // the third not there yet
    EXPECT_EQ (e.timeline.recordingPeaks (0), &e.recordingPeaks[1]);
    EXPECT_EQ (e.timeline.recordingPeaks (2), &e.recordingPeaks[0]);
    EXPECT_EQ (e.timeline.recordingPeaks (5), nullptr);
    EXPECT_EQ (e.timeline.recordingPeaks (1), nullptr);
}

} // namespace
} // namespace vl
