/*
 * Runs the transport from the message thread. Each timer tick accrues editing time, moves the
 * playhead when stopped, steps the per-track and master meters, and fires loudness, recommendation
 * and autosave work once it is due. While playing, smoothPlayhead moves the playhead instead.
 * Play, stop, seek, play-a-line, loop and view switching reach the audio thread only through
 * sessionSource's atomics and setPlan; refreshPlayback rebuilds the plan after edits. Each start
 * stores position and stopPosition before playing is set true.
 */
#include "main/MainComponent.h"

#include "main/MainTexts.h"
#include "main/TransportMath.h"
#include "session/RenderPlan.h"
#include "session/TimeMaps.h"

#include <algorithm>
#include <cmath>

// Transport, the timer and the playhead. The audio thread is reached only through the playback
// source's atomics and its plan pointer.

namespace
{
double rateOf (const vl::Session& session)
{
    // A zero or negative rate falls back to 48000, so the divisions by the rate below stay finite.
    return session.sampleRate > 0.0 ? session.sampleRate : 48000.0;
}

/** True when a device is open that plays through at least one output. Otherwise playing would
    move nothing and sound nothing: the status line says how to choose a device instead. */
bool outputReady (MainComponent& editor)
{
    auto* device = editor.deviceManager.getCurrentAudioDevice();
    // This needs an open device whose set of active output channels is not empty.
    if (device != nullptr && device->isOpen() && ! device->getActiveOutputChannels().isZero())
        return true;

    editor.statusLine.setText (vl::noAudioOutputText, juce::dontSendNotification);
    return false;
}

void showOn (vl::ui::IconButton& button, bool on)
{
    // The button repaints only when its flag changes, so calling this on every tick costs nothing
    // when the state is steady.
    if (button.showOn != on)
    {
        button.showOn = on;
        button.repaint();
    }
}
} // namespace

void MainComponent::timerCallback()
{
    overview.refreshIfViewChanged();

    // One millisecond reading serves every check of this tick except the autosave check.
    const auto now = juce::Time::getMillisecondCounter();
    const bool hasTracks = ! session.tracks.empty();
    const bool playing = sessionSource.playing.load();
    const bool recording = recorder.isRecording();

    // Editing time: playing, or a key or the mouse used in the last 30 s. Recording alone is not.
    if (hasTracks && (playing || vl::isRecentActivity (now, lastActivityTime)))
        session.workSeconds += vl::editingSecondsForTick (now, lastTimerTick);
    // This is updated on every tick, whether or not time was counted.
    lastTimerTick = now;

    // While playing only smoothPlayhead moves the timeline's playhead.
    if (hasTracks)
    {
        if (! playing && ! recording)
        {
            // -1 marks the smoothing as having no base, ready for the next play.
            playheadSmoothing.basePosition = -1.0;
            timeline.setPlayhead (sessionSource.position.load(), false);
        }
        updateTimeDisplay();
    }

    showOn (playButton, playing);
    showOn (recordButton, recording);
    // Record stays enabled while recording so it can be stopped; otherwise it needs audio and at
    // least one track.
    const bool recordEnabled = withAudio && (recording || hasTracks);
    if (recordButton.isEnabled() != recordEnabled)
        recordButton.setEnabled (recordEnabled);

    if (recording)
        updateWhileRecording();

    // Lane meters. The vectors change size only with the track count, so a tick allocates nothing.
    const size_t n = session.tracks.size();
    // The vectors are resized only when the track count changes; new entries start at zero.
    if (trackLevels.size() != n)
    {
        for (auto* v : { &trackLevels, &trackPeaks, &trackSecondMax, &trackLastSecondMax })
            v->resize (n, 0.0f);
        trackHoldTimes.resize (n, 0);
    }
    for (size_t j = 0; j < n; ++j)
    {
        // Taken even while paused, so the audio thread's maxima never pile up.
        const float v = j < (size_t) vl::SessionSource::maxTrackPeaks ? sessionSource.takeTrackPeak ((int) j) : 0.0f;
        if (meteringPaused)
            trackLevels[j] = trackPeaks[j] = 0.0f;
        else
            vl::stepMeter (trackLevels[j], trackPeaks[j], trackHoldTimes[j], v, now);
        trackSecondMax[j] = std::max (trackSecondMax[j], trackLevels[j]);
    }
    // Once a second while playing, the maxima of that second become the meter tips and a new
    // second starts, for example trackSecondEnd = now + 1000.
    if (playing && vl::hasReached (now, trackSecondEnd))
    {
        std::copy (trackSecondMax.begin(), trackSecondMax.end(), trackLastSecondMax.begin());
        std::fill (trackSecondMax.begin(), trackSecondMax.end(), 0.0f);
        trackSecondEnd = now + 1000;
    }
    timeline.setMeterLevels (trackLevels, trackPeaks);
    // The vector is assigned only when it differs.
    if (timeline.meterPeakTips != trackLastSecondMax)
        timeline.meterPeakTips = trackLastSecondMax;

    // The master meter of the Meter tool.
    auto& m = masterLevels;
    // Both output channels are taken on every tick, paused or not.
    const float takenL = sessionSource.takeOutputPeak (0), takenR = sessionSource.takeOutputPeak (1);
    if (meteringPaused)
    {
        m.levelL = m.levelR = m.peakL = m.peakR = 0.0f;
    }
    else
    {
        vl::stepMeter (m.levelL, m.peakL, m.holdL, takenL, now);
        vl::stepMeter (m.levelR, m.peakR, m.holdR, takenR, now);
    }

    // The meter panel is fed only while its tab is showing.
    if (toolsDock.open && toolsDock.selected == meterTab)
    {
        vl::ui::MeterPanel::Playing shown;
        shown.readings = sessionSource.getReadings();
        shown.levelL = m.levelL;
        shown.levelR = m.levelR;
        shown.peakL = m.peakL;
        shown.peakR = m.peakR;
        meterPanel.setPlaying (shown);  // repaints only what changed
    }

    if (recommendationDue)
        updateRecommendedTiming();

    if (loudnessDueTime != 0 && vl::hasReached (now, loudnessDueTime))
        startLoudnessJob();

    updateHoverHelp();

    // A due time of 0 means no autosave is pending; it is cleared before autosave runs, so each
    // scheduling saves once.
    if (autosaveDueTime != 0 && vl::hasReached (juce::Time::getMillisecondCounter(), autosaveDueTime))
    {
        autosaveDueTime = 0;
        autosave();
    }

    sessionSource.releaseRetiredPlans();
}

void MainComponent::smoothPlayhead()
{
    if (! sessionSource.playing.load() || session.tracks.empty())
        return;

    const double rate = rateOf (session);
    double delay = 0.0;
    // Without audio or a device, the delay is 0; otherwise the buffer size and output latency are
    // converted into session-rate samples.
    if (withAudio)
        if (auto* device = deviceManager.getCurrentAudioDevice())
            delay = vl::outputDelaySamples (device->getCurrentBufferSizeSamples(), device->getOutputLatencyInSamples(),
                                            device->getCurrentSampleRate(), rate);

    // Never estimated further back than what was played since the last seek.
    const double played = (double) sessionSource.playedSinceSeek.load();
    // Worked example: position 48000, delay 2400 and 1000 samples played since the seek give a
    // target of 48000 - 1000 = 47000, floored at 0.
    const double target = std::max (0.0, (double) sessionSource.position.load() - std::min (played, delay));

    auto& s = playheadSmoothing;
    const double shown = vl::nextPlayheadFrame ({ s.basePosition, s.baseTime, s.lastShown }, target,
                                                juce::Time::getMillisecondCounterHiRes(), rate);
    // The smoothed frame is rounded to the nearest sample.
    timeline.setPlayhead ((int64_t) std::llround (shown), true);
}

void MainComponent::updateTimeDisplay()
{
    if (session.tracks.empty())
    {
        // With no tracks, the display shows time 0 with length -1 and not playing.
        timeDisplay.setTime (0.0, -1.0, false);
        return;
    }

    const double rate = rateOf (session);
    timeDisplay.setTime ((double) sessionSource.position.load() / rate, (double) timeline.contentLength() / rate,
                         sessionSource.playing.load());
}

void MainComponent::refreshPlayback()
{
    // Every rebuild bumps planVersion, and the next timer tick calls updateRecommendedTiming.
    ++planVersion;
    recommendationDue = true;
    // An empty session gets no plan (nullptr).
    sessionSource.setPlan (session.tracks.empty() ? nullptr
                                                  : vl::buildRenderPlan (session, timedLayout, timeline.isTimedView(),
                                                                        playbackWarpQuality));
}

void MainComponent::seekTo (int64_t position)
{
    // Any seek clears the stored return position and removes its mark from the timeline.
    returnPosition = -1;
    if (timeline.returnMark != -1)
    {
        timeline.returnMark = -1;
        timeline.repaint();
    }

    // The position is clamped to the timeline's content before both the source and the playhead
    // get it.
    const auto clamped = vl::clampToContent (position, timeline.contentLength());
    sessionSource.position.store (clamped);
    timeline.setPlayhead (clamped, false);
    timeline.userScrolled = false;
    updateTimeDisplay();
}

void MainComponent::stopTransport()
{
    if (recorder.isRecording())
    {
        // During recording, stop ends the recording and leaves the play position alone.
        stopRecording (false);
        return;
    }

    if (sessionSource.playing.load())
    {
        sessionSource.playing.store (false);
        // Stopping jumps back to the return position if one is set, or else to where playing
        // began.
        seekTo (returnPosition >= 0 ? returnPosition : playStartPosition);
    }
}

void MainComponent::togglePlay()
{
    if (recorder.isRecording())
    {
        stopRecording (false);
        return;
    }

    if (session.tracks.empty() || ! withAudio)
        return;

    if (sessionSource.playing.load())
    {
        sessionSource.playing.store (false);
        // Unlike stopTransport, a pause here stays where it is unless a return position is set.
        if (returnPosition >= 0)
            seekTo (returnPosition);
        return;
    }

    // seekTo clears returnPosition, so it is used only once.
    if (returnPosition >= 0)
        seekTo (returnPosition);

    if (! outputReady (*this))
        return;

    if (auto* device = deviceManager.getCurrentAudioDevice())
    {
        deviceRate = device->getCurrentSampleRate();
        // The ratio is the session rate over the device rate, with the device rate floored at 1; a
        // 48000 Hz session on a 44100 Hz device gives about 1.088.
        player.setRatio (session.sampleRate / std::max (deviceRate, 1.0));
    }

    // Playing from the end starts over.
    auto position = sessionSource.position.load();
    // A position at or past the content length starts from 0.
    if (position >= timeline.contentLength())
        position = 0;

    playStartPosition = position;
    timeline.userScrolled = false;
    // The per-second meter maxima restart, so the tips show only the new playing.
    std::fill (trackSecondMax.begin(), trackSecondMax.end(), 0.0f);
    trackSecondEnd = juce::Time::getMillisecondCounter() + 1000;

    // The audio thread starts only once everything is set: playing is stored last.
    sessionSource.position.store (position);
    // -1 means play with no stop point, unlike playSelectedLine.
    sessionSource.stopPosition.store (-1);
    sessionSource.playing.store (true);
}

void MainComponent::setTimedView (bool timed)
{
    // When there is nothing to switch, only the controls are refreshed.
    if (session.tracks.empty() || timeline.isTimedView() == timed)
    {
        updateControls();
        return;
    }

    const auto& clips = session.edit.clips;
    const auto& syncs = session.edit.syncs;
    // Maps one position between the Original and the Timed view through timedLayout, in the
    // direction of the switch.
    const auto map = [&] (int64_t p)
    {
        return timed ? vl::originalToTimed (clips, syncs, timedLayout, p) : vl::timedToOriginal (clips, syncs, timedLayout, p);
    };

    const auto position = map (sessionSource.position.load());
    const auto loopStart = map (timeline.loopStart), loopEnd = map (timeline.loopEnd);
    const bool hadLoopRange = timeline.loopStart < timeline.loopEnd;
    const bool loopOn = timeline.loopOn;
    // A loop spanning 0 to wholeLoopLength is rebuilt for the new view's length rather than
    // mapped.
    const bool wholeLoop = timeline.loopStart == 0 && timeline.loopEnd == wholeLoopLength;

    const bool wasPlaying = sessionSource.playing.load();
    // The audio thread is stopped while the view and the plan change, and is restarted below if it
    // was playing.
    sessionSource.playing.store (false);

    timeline.setTimedView (timed);
    if (wholeLoop)
        loopWholeTimeline (loopOn);  // covers the new view's whole length
    else if (hadLoopRange)
        timeline.setLoop (loopStart, std::max (loopEnd, loopStart + 1), loopOn);

    refreshPlayback();

    sessionSource.position.store (std::max<int64_t> (position, 0));
    timeline.setPlayhead (position, false);
    timeline.ensureVisible (position);

    // The restart follows togglePlay's order: position and stopPosition are stored before playing.
    if (wasPlaying)
    {
        sessionSource.position.store (position);
        sessionSource.stopPosition.store (-1);
        sessionSource.playing.store (true);
    }

    updateControls();
    updateInfoLine();
    updateTimeDisplay();
}

void MainComponent::playSelectedLine()
{
    if (timeline.selectedClipIds.empty() || ! withAudio)
        return;

    const auto& clips = session.edit.clips;
    // This is the first selected clip in edit order, which is not necessarily the earliest in
    // time.
    const auto first = std::find_if (clips.begin(), clips.end(),
                                     [this] (const vl::Clip& c) { return timeline.selectedClipIds.count (c.id) != 0; });
    if (first == clips.end())
        return;

    const auto lineStart = timeline.clipTimelineStart ((int) (first - clips.begin()));
    // A negative start means the clip has no place in the Timed view.
    if (lineStart < 0)
    {
        statusLine.setText ("That take is left out of the Timed view: switch to Original (Tab) to hear it.",
                            juce::dontSendNotification);
        return;
    }

    if (! outputReady (*this))
        return;

    const double rate = rateOf (session);
    if (auto* device = deviceManager.getCurrentAudioDevice())
        player.setRatio (session.sampleRate / std::max (device->getCurrentSampleRate(), 1.0));

    // Half a second of air before the line, 0.3 s after the end of its audio.
    const auto start = std::max<int64_t> (0, lineStart - (int64_t) (0.5 * rate));
    playStartPosition = start;
    sessionSource.position.store (start);
    sessionSource.stopPosition.store (lineStart + (first->audioEnd - first->start) + (int64_t) (0.3 * rate));
    sessionSource.playing.store (true);
}

void MainComponent::toggleLoop()
{
    if (session.tracks.empty())
        return;

    int64_t a = 0, b = 0;
    bool found = false, fromClips = false;

    // A time range over at least one lane wins over selected clips.
    if (timeline.selectionStart < timeline.selectionEnd && timeline.selectionLastLane >= timeline.selectionFirstLane)
    {
        a = timeline.selectionStart;
        b = timeline.selectionEnd;
        found = true;
    }
    else
    {
        const auto& clips = session.edit.clips;
        for (size_t i = 0; i < clips.size(); ++i)
        {
            const auto& c = clips[i];
            // Struck clips and clips that are not selected add nothing to the range.
            if (c.struck || timeline.selectedClipIds.count (c.id) == 0)
                continue;

            const auto x = timeline.clipTimelineStart ((int) i);
            if (x < 0)
                continue;

            // The loop covers only the audio span; with x = 1000, start = 100, audioStart = 150
            // and audioEnd = 650, it runs from 1050 to 1550.
            const auto left = x + c.audioStart - c.start, right = left + c.audioEnd - c.audioStart;
            a = found ? std::min (a, left) : left;
            b = found ? std::max (b, right) : right;
            found = fromClips = true;
        }
    }

    // With nothing to loop, a missing range becomes the whole timeline; otherwise the existing
    // range is toggled.
    if (! found || a >= b)
    {
        if (timeline.loopStart >= timeline.loopEnd)
            loopWholeTimeline (true);
        else
            timeline.setLoop (timeline.loopStart, timeline.loopEnd, ! timeline.loopOn);
        return;
    }

    // Asking again for the same clip range while it loops turns the loop off.
    if (fromClips && timeline.loopOn && timeline.loopStart == a && timeline.loopEnd == b)
    {
        timeline.setLoop (a, b, false);
        return;
    }

    // The start is floored at 0, and the loop is switched on only when the range is not empty.
    const auto start = std::max<int64_t> (a, 0), end = std::max (start, b);
    timeline.setLoop (start, end, start < end);  // repaints and copies the range to the source

    const auto position = sessionSource.position.load();
    // A playhead outside the new range jumps to its start.
    if (position < a || position >= b)
        seekTo (a);

    // The length is shown in seconds with two decimals.
    statusLine.setText ("Looping " + juce::String ((double) (b - a) / rateOf (session), 2)
                            + " s. Ctrl+L again turns it off.",
                        juce::dontSendNotification);
}
