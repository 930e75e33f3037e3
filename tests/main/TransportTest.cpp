#include "tests/main/EditorScene.h"

#include "session/TimeMaps.h"
#include "tests/audio/FakeDevice.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

namespace
{

using vl::test::EditorScene;
using vl::test::spokenSession;

constexpr int64_t second = 48000;

// The editor is built with audio and given a fake output (this machine has no sound card): the
// transport commands act, and the audio thread's side is played by the test.
struct Transport : ::testing::Test
{
    Transport() { vl::test::openFakeOutput (editor.deviceManager); }

    EditorScene scene { spokenSession(), true };
    MainComponent& editor = *scene.editor;
    vl::SessionSource& source = editor.sessionSource;

    int64_t content() const { return editor.timeline.contentLength(); }

    /** What the audio thread does while playing: the position moves on. */
    void playFor (int64_t samples)
    {
        source.position.store (source.position.load() + samples);
        source.playedSinceSeek.store (source.playedSinceSeek.load() + samples);
    }
};

TEST_F (Transport, SeeksAreClampedToTheContent)
{
    editor.seekTo (-5);
    EXPECT_EQ (source.position.load(), 0);
    editor.seekTo (content() + 10 * second);
    EXPECT_EQ (source.position.load(), content());
    EXPECT_EQ (editor.timeline.playhead, content());
    editor.seekTo (3 * second);
    EXPECT_EQ (source.position.load(), 3 * second);
    EXPECT_EQ (editor.timeline.playhead, 3 * second);
}

TEST_F (Transport, PlayStopAndPause)
{
    // Space at the end of the content starts from 0.
    editor.seekTo (content());
    editor.togglePlay();
    EXPECT_TRUE (source.playing.load());
    EXPECT_EQ (source.position.load(), 0);
    EXPECT_EQ (source.stopPosition.load(), -1);

    // Stop returns to where play was pressed.
    editor.stopTransport();
    editor.seekTo (2 * second);
    editor.togglePlay();
    playFor (second);
    editor.stopTransport();
    EXPECT_FALSE (source.playing.load());
    EXPECT_EQ (source.position.load(), 2 * second);

    // Space pauses where it is, and Stop after that does nothing.
    editor.togglePlay();
    playFor (second);
    editor.togglePlay();
    EXPECT_FALSE (source.playing.load());
    EXPECT_EQ (source.position.load(), 3 * second);
    editor.stopTransport();
    EXPECT_EQ (source.position.load(), 3 * second);
}

TEST_F (Transport, TheReturnMarkTakesStopAndSpaceBackAndGoes)
{
    // A click on the timeline while playing leaves these two set.
    auto clickWhilePlaying = [this] (int64_t at)
    {
        editor.returnPosition = at;
        editor.timeline.returnMark = at;
    };

    editor.seekTo (second);
    editor.togglePlay();
    clickWhilePlaying (4 * second);
    playFor (second);
    editor.stopTransport();
    EXPECT_EQ (source.position.load(), 4 * second);
    EXPECT_EQ (editor.timeline.returnMark, -1);
    EXPECT_EQ (editor.returnPosition, -1);

    editor.togglePlay();
    clickWhilePlaying (second / 2);
    editor.togglePlay();
    EXPECT_FALSE (source.playing.load());
    EXPECT_EQ (source.position.load(), second / 2);
    EXPECT_EQ (editor.timeline.returnMark, -1);

    // Any seek ends it.
    clickWhilePlaying (second);
    editor.seekTo (2 * second);
    EXPECT_EQ (editor.returnPosition, -1);
    EXPECT_EQ (editor.timeline.returnMark, -1);
}

TEST_F (Transport, NothingPlaysWithoutTracksOrWithoutAudio)
{
    EditorScene headless { spokenSession(), false };
    headless.editor->togglePlay();
    EXPECT_FALSE (headless.editor->sessionSource.playing.load());

    EditorScene empty { {}, true };
    empty.editor->togglePlay();
    empty.editor->toggleLoop();
    EXPECT_FALSE (empty.editor->sessionSource.playing.load());
    EXPECT_FALSE (empty.editor->timeline.loopOn);
    EXPECT_EQ (empty.editor->sessionSource.position.load(), 0);
}

TEST (TransportWithoutADevice, regressionPlayWithNoOutputSaysSoAndShowsStopped)
{
    // Play used to light the pause icon and turn the time teal while nothing moved, saying nothing.
    EditorScene scene { spokenSession(), true };
    auto& editor = *scene.editor;
    ASSERT_EQ (editor.deviceManager.getCurrentAudioDevice(), nullptr) << "this machine has a sound card";
    editor.seekTo (48000);

    editor.togglePlay();
    editor.timerCallback();
    EXPECT_FALSE (editor.sessionSource.playing.load());
    EXPECT_EQ (editor.statusLine.getText(), "No audio output. Options > Audio Setup chooses one.");
    EXPECT_FALSE (editor.playButton.showOn) << "the play icon, not pause";
    EXPECT_FALSE (editor.timeDisplay.playing);
    EXPECT_EQ (editor.sessionSource.position.load(), 48000);

    // Return on a selected line says the same.
    editor.statusLine.setText ({}, juce::dontSendNotification);
    editor.timeline.selectedClipIds = { editor.session.edit.clips[0].id };
    editor.playSelectedLine();
    EXPECT_FALSE (editor.sessionSource.playing.load());
    EXPECT_EQ (editor.statusLine.getText(), "No audio output. Options > Audio Setup chooses one.");

    // With a device it plays.
    vl::test::openFakeOutput (editor.deviceManager);
    editor.togglePlay();
    EXPECT_TRUE (editor.sessionSource.playing.load());
    editor.timerCallback();
    EXPECT_TRUE (editor.playButton.showOn);
}

TEST_F (Transport, SwitchingViewsCarriesThePlayheadAndTheLoop)
{
    const auto& s = editor.session;
    ASSERT_TRUE (editor.timeline.isTimedView());
    ASSERT_LT (content(), s.originalLength()) << "the rules shorten the pauses";

    // In the Original view, inside speaker 2's first line, with a loop around it, playing.
    editor.setTimedView (false);
    const int64_t at = 3 * second + second / 2;
    editor.seekTo (at);
    editor.timeline.setLoop (3 * second, 4 * second, true);
    editor.togglePlay();

    editor.setTimedView (true);
    const auto expected = vl::originalToTimed (s.edit.clips, s.edit.syncs, editor.timedLayout, at);
    EXPECT_NE (expected, at);
    EXPECT_EQ (source.position.load(), expected);
    EXPECT_EQ (editor.timeline.playhead, expected);
    EXPECT_TRUE (source.playing.load()) << "keeps playing from the mapped position";
    EXPECT_EQ (editor.timeline.loopStart, vl::originalToTimed (s.edit.clips, s.edit.syncs, editor.timedLayout, 3 * second));
    EXPECT_EQ (editor.timeline.loopEnd, vl::originalToTimed (s.edit.clips, s.edit.syncs, editor.timedLayout, 4 * second));
    EXPECT_TRUE (editor.timeline.loopOn);

    // A loop over the whole Original length becomes one over the whole Timed length.
    editor.setTimedView (false);
    editor.loopWholeTimeline (true);
    EXPECT_EQ (editor.timeline.loopEnd, s.originalLength());
    editor.setTimedView (true);
    EXPECT_EQ (editor.timeline.loopStart, 0);
    EXPECT_EQ (editor.timeline.loopEnd, content());
    EXPECT_TRUE (editor.timeline.loopOn);

    // Switching to the view already shown changes nothing.
    const int plans = editor.planVersion;
    editor.setTimedView (true);
    EXPECT_EQ (editor.planVersion, plans);
}

TEST_F (Transport, PlaysTheSelectedLineWithAirAroundIt)
{
    auto& clips = editor.session.edit.clips;
    const auto& line = clips[2];
    editor.timeline.selectedClipIds = { clips[3].id, line.id };  // the first in clip order plays

    editor.playSelectedLine();
    const auto start = scene.lineStart (line.id);
    EXPECT_TRUE (source.playing.load());
    EXPECT_EQ (source.position.load(), std::max<int64_t> (0, start - second / 2));
    EXPECT_EQ (source.stopPosition.load(), start + line.audioEnd - line.start + (int64_t) (0.3 * second));
    EXPECT_EQ (editor.playStartPosition, source.position.load());

    // A line left out of the Timed view cannot be played there.
    source.playing.store (false);
    clips[2].struck = true;
    editor.retime();
    editor.playSelectedLine();
    EXPECT_FALSE (source.playing.load());
    EXPECT_TRUE (editor.statusLine.getText().contains ("(Tab)"));
}

TEST_F (Transport, CtrlLLoopsTheSelectedLinesAndAgainTurnsItOff)
{
    auto& tl = editor.timeline;
    const auto& clips = editor.session.edit.clips;

    // Nothing selected and no loop: the whole timeline.
    editor.toggleLoop();
    EXPECT_TRUE (tl.loopOn);
    EXPECT_EQ (tl.loopStart, 0);
    EXPECT_EQ (tl.loopEnd, content());
    editor.toggleLoop();
    EXPECT_FALSE (tl.loopOn) << "with nothing selected, the loop is switched over its range";

    // Two lines: from the left edge of the first to the right edge of the last, the playhead taken in.
    tl.selectedClipIds = { clips[0].id, clips[2].id };
    editor.seekTo (content());
    editor.toggleLoop();
    const auto left = scene.lineStart (clips[0].id) + clips[0].audioStart - clips[0].start;
    const auto right = scene.lineStart (clips[2].id) + clips[2].audioEnd - clips[2].start;
    EXPECT_TRUE (tl.loopOn);
    EXPECT_EQ (tl.loopStart, left);
    EXPECT_EQ (tl.loopEnd, right);
    EXPECT_EQ (source.position.load(), left);
    EXPECT_TRUE (editor.statusLine.getText().startsWith ("Looping "));

    editor.toggleLoop();
    EXPECT_FALSE (tl.loopOn);
    EXPECT_EQ (tl.loopStart, left);

    // A time selection loops every time.
    tl.selectionStart = second;
    tl.selectionEnd = 2 * second;
    tl.selectionFirstLane = tl.selectionLastLane = 0;
    editor.toggleLoop();
    editor.toggleLoop();
    EXPECT_TRUE (tl.loopOn);
    EXPECT_EQ (tl.loopStart, second);
    EXPECT_EQ (tl.loopEnd, 2 * second);
}

TEST_F (Transport, TheTimeDisplayAndThePlayheadFollowTheSource)
{
    editor.seekTo (second);
    playFor (second);  // stopped: the tick puts the playhead where the source is
    editor.timerCallback();
    EXPECT_EQ (editor.timeline.playhead, 2 * second);
    EXPECT_EQ (editor.playheadSmoothing.basePosition, -1.0);

    // Playing, the tick leaves the playhead to the display-rate smoothing.
    editor.togglePlay();
    playFor (second);
    editor.timerCallback();
    EXPECT_EQ (editor.timeline.playhead, 2 * second);
    EXPECT_TRUE (editor.playButton.showOn);
    editor.smoothPlayhead();
    EXPECT_EQ (editor.timeline.playhead, 3 * second - 480) << "the fake device's 480-sample buffer is still to be heard";

    editor.togglePlay();
    editor.timerCallback();
    EXPECT_FALSE (editor.playButton.showOn);
}

TEST_F (Transport, EditingTimeCountsOnlyWhileSomeoneWorks)
{
    const auto now = juce::Time::getMillisecondCounter();
    auto tickAfter = [this] (uint32_t previous, uint32_t activity)
    {
        editor.lastTimerTick = previous;
        editor.lastActivityTime = activity;
        const auto before = editor.session.workSeconds;
        editor.timerCallback();
        return editor.session.workSeconds - before;
    };

    EXPECT_NEAR (tickAfter (now - 500, now), 0.5, 0.1) << "a key pressed just now";
    EXPECT_EQ (tickAfter (now - 500, now - 40000), 0.0) << "idle for 40 s, not playing";
    EXPECT_NEAR (tickAfter (now - 20000, now), 1.0, 1e-9) << "a stall counts at most 1 s";
    EXPECT_EQ (tickAfter (0, now), 0.0) << "the first tick";

    editor.togglePlay();
    EXPECT_NEAR (tickAfter (now - 300, now - 40000), 0.3, 0.1) << "playing counts without the keyboard";
}

TEST_F (Transport, MetersDecayPauseAndStopAtSixteenTracks)
{
    EditorScene big { spokenSession (17), true };
    auto& e = *big.editor;
    for (auto& slot : e.sessionSource.trackPeakSlots)
        slot.store (0.5f);
    e.sessionSource.outputPeaks[0].store (0.25f);

    e.timerCallback();
    ASSERT_EQ (e.trackLevels.size(), 17u);
    EXPECT_FLOAT_EQ (e.trackLevels[0], 0.5f);
    EXPECT_FLOAT_EQ (e.trackPeaks[15], 0.5f);
    EXPECT_EQ (e.trackLevels[16], 0.0f) << "the 17th track has no peak slot";
    EXPECT_EQ (e.timeline.meterLevels, e.trackLevels);
    EXPECT_FLOAT_EQ (e.masterLevels.levelL, 0.25f);
    EXPECT_EQ (e.sessionSource.trackPeakSlots[0].load(), 0.0f) << "taken";

    e.timerCallback();
    EXPECT_FLOAT_EQ (e.trackLevels[0], 0.5f * 0.89f);
    EXPECT_FLOAT_EQ (e.trackPeaks[0], 0.5f) << "held";

    // Paused metering reads 0 everywhere and holds no peak.
    e.meteringPaused = true;
    e.sessionSource.trackPeakSlots[3].store (0.9f);
    e.sessionSource.outputPeaks[1].store (0.9f);
    e.timerCallback();
    for (size_t j = 0; j < 17; ++j)
        EXPECT_EQ (e.trackLevels[j] + e.trackPeaks[j], 0.0f) << j;
    EXPECT_EQ (e.masterLevels.peakR, 0.0f);
    EXPECT_EQ (e.sessionSource.trackPeakSlots[3].load(), 0.0f) << "still taken, so nothing piles up";
}

// Used to go wrong: the 16 ms tick built its meter vectors anew every time, and the Meter tool made
// the texts of all its readings whenever only its level bars moved.
TEST_F (Transport, RegressionATickAllocatesNothingOnceTheTrackCountIsKnown)
{
    editor.toolsDock.openTool (editor.meterTab);
    editor.togglePlay();
    for (int i = 0; i < 3; ++i)
    {
        source.trackPeakSlots[0].store (0.5f);
        playFor (800);
        editor.timerCallback();
    }

    // Meters moving (lanes and the Meter tool's bars) while the clock shows the same hundredths;
    // the clock's text is made only when it changes.
    source.trackPeakSlots[1].store (0.7f);
    source.outputPeaks[0].store (0.7f);
    vl::test::AllocationCounter counter;
    editor.timerCallback();
    counter.stop();
    EXPECT_EQ (counter.allocations(), 0);
    EXPECT_EQ (counter.frees(), 0);
}

TEST_F (Transport, ANewPlanFollowsEveryRetimeAndTheView)
{
    const int before = editor.planVersion;
    editor.recommendationDue = false;
    editor.retime();
    EXPECT_EQ (editor.planVersion, before + 1);
    EXPECT_TRUE (editor.recommendationDue);
    EXPECT_EQ (source.getTotalLength(), content());

    editor.setTimedView (false);
    EXPECT_EQ (source.getTotalLength(), editor.session.originalLength());
}

// No sound card here: the device's thread is played by a fake device calling the editor's
// playback callback, as a real one would.
TEST_F (Transport, PlaysTheSessionThroughTheDeviceCallback)
{
    auto& clips = editor.session.edit.clips;
    editor.seekTo (scene.lineStart (clips[0].id));
    editor.togglePlay();

    std::vector<float> heard;
    struct Tap : juce::AudioIODeviceCallback
    {
        vl::PlaybackCallback& player;
        std::vector<float>& heard;
        Tap (vl::PlaybackCallback& p, std::vector<float>& h) : player (p), heard (h) {}
        void audioDeviceAboutToStart (juce::AudioIODevice* d) override { player.audioDeviceAboutToStart (d); }
        void audioDeviceStopped() override {}
        void audioDeviceIOCallbackWithContext (const float* const* in, int ni, float* const* out, int no, int n,
                                               const juce::AudioIODeviceCallbackContext& c) override
        {
            player.audioDeviceIOCallbackWithContext (in, ni, out, no, n, c);
            for (int i = 0; i < n; ++i)
                heard.push_back (out[0][i]);
        }
    } tap { editor.player, heard };

    heard.reserve (48000);
    vl::test::FakeDevice device (0, {}, 2, 48000.0, 480);
    device.run (tap, 50);
    device.join();

    // Half a second of the first line, at the session's rate and level; the source moved on.
    float peak = 0.0f;
    for (auto s : heard)
        peak = std::max (peak, std::abs (s));
    EXPECT_NEAR (peak, 0.1f * std::sqrt (0.5f) * 1.0f, 0.03f) << "the line, panned centre";
    EXPECT_EQ (source.position.load(), scene.lineStart (clips[0].id) + 50 * 480);
    editor.timerCallback();
    EXPECT_GT (editor.trackLevels[0], 0.0f);
    EXPECT_EQ (editor.trackLevels[1], 0.0f) << "the other speaker is silent there";

    // Stopped, the device hears silence.
    editor.stopTransport();
    heard.clear();
    device.run (tap, 5);
    device.join();
    EXPECT_TRUE (std::all_of (heard.begin(), heard.end(), [] (float s) { return s == 0.0f; }));
}

} // namespace
