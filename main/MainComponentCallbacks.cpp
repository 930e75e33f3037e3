/*
 * Connects the child components' callbacks (transport buttons, timeline, meter panel, warp panel,
 * tools dock and overview) to the editor's methods, and holds the short handlers that need no file
 * of their own. Track mute, solo, pan and volume change the session's track in place and refresh
 * playback at once, but never push an undo step. Only a final pan or volume value marks the
 * session unsaved and schedules an autosave. A click on the timeline seeks while stopped, but
 * while playing it only moves the return mark. A track offset drag re-times at every step and
 * records undo only on its final step.
 */
#include "main/MainComponent.h"

#include <algorithm>

// The children's callbacks, connected to the editor's own methods.

namespace
{
/** Every handler that takes a track index checks it: a stale index from a view is ignored. */
bool isTrackIndex (const vl::Session& session, int track)
{
    // The index is cast to int before comparing, so an empty track list rejects every index. With
    // three tracks only 0, 1 and 2 pass; -1 and 3 are ignored.
    return track >= 0 && track < (int) session.tracks.size();
}

/** Mute and solo: heard at once; not an edit, so no undo step and no unsaved mark. */
void flipTrackFlag (MainComponent& e, int track, bool vl::Track::*flag)
{
    if (! isTrackIndex (e.session, track))
        return;

    // The member pointer picks muted or solo, so one helper serves both buttons.
    auto& value = e.session.tracks[(size_t) track].*flag;
    value = ! value;
    // Refreshed on every flip so the change is heard while playing.
    e.refreshPlayback();
    e.timeline.repaint();
}

/** After a header's volume or pan changed: heard at once; a final value marks the session unsaved. */
void trackMixChanged (MainComponent& e, bool final)
{
    // Runs for every drag step, not just the final one, so a slider drag is heard as it moves.
    e.refreshPlayback();
    e.timeline.repaint();

    // Track gain and pan are saved with the session but are not undoable.
    if (! final)
        return;

    e.editedSinceOpen = true;
    // The title is rebuilt only on the first unsaved change; later final values just schedule the
    // autosave.
    if (! e.titleMarkedUnsaved)
    {
        e.titleMarkedUnsaved = true;
        e.updateTitle();
    }
    e.scheduleAutosave();
}
} // namespace

void MainComponent::connectButtonCallbacks()
{
    backButton.onClick = [this] { seekTo (0); };
    playButton.onClick = [this] { togglePlay(); };
    stopButton.onClick = [this] { stopTransport(); };
    // Keeps the current loop range and flips only whether the loop is on.
    loopButton.onClick = [this] { timeline.setLoop (timeline.loopStart, timeline.loopEnd, ! timeline.loopOn); };
    followButton.onClick = [this] { toggleFollowPlayhead(); };
    // The same button starts recording when idle and stops it when recording.
    recordButton.onClick = [this]
    {
        if (recorder.isRecording())
            stopRecording (false);
        else
            startRecording (false);
    };
    originalButton.onClick = [this] { setTimedView (false); };
    timedButton.onClick = [this] { setTimedView (true); };
    timingSwitch.onClick = [this] { onTimingSwitchClicked(); };
    robotButton.onClick = [this] { useRecommendedTiming(); };
    infoButton.onClick = [this] { onInfoButtonClicked(); };
}

void MainComponent::connectTimelineFirstCallbacks()
{
    timeline.onEmptyAreaMenu = [this] { showEmptyAreaMenu(); };
    // A marker added from the timeline starts with an empty note.
    timeline.onAddMarker = [this] (int64_t position, int track) { addMarker (position, track, {}, true); };
    timeline.onMarkerMenu = [this] (int markerId) { showMarkerMenu (markerId); };
    timeline.onMarkerDoubleClick = [this] (int markerId) { editMarkerNote (markerId); };
    timeline.onMarkerMoved = [this] (int markerId, int64_t position, bool final) { moveMarker (markerId, position, final); };
    timeline.onArmClicked = [this] (int track) { toggleArm (track); };
    // A query rather than an event: the timeline asks for a track's peaks while recording and gets
    // null for a track that is not being recorded.
    timeline.recordingPeaks = [this] (int track) { return recordingPeaksFor (track); };
}

void MainComponent::connectMeterPanelCallbacks()
{
    meterPanel.onReset = [this] { onMeterReset(); };
    // The new target index is ignored here; the change is saved with the view settings and flags
    // the recommendation for recomputing.
    meterPanel.onTargetChanged = [this] (int)
    {
        saveViewSettings();
        recommendationDue = true;
    };
}

void MainComponent::connectWarpPanelCallbacks()
{
    warpPanel.onWarpToggled = [this] (bool on) { setWarpEnabled (on); };
    // Turning tempo on or off keeps the current bpm and bar-one position and counts as a final
    // change.
    warpPanel.onTempoToggled = [this] (bool on) { setTempo (on, session.bpm, session.barOne, true); };
    warpPanel.onBpmChanged = [this] (double bpm, bool final) { setTempo (session.tempoOn, bpm, session.barOne, final); };
    // Bar one is placed at the session source's next read position, that is, where playback would
    // go on from.
    warpPanel.onBarOneAtPlayhead = [this]
    { setTempo (session.tempoOn, session.bpm, (int64_t) sessionSource.getNextReadPosition(), true); };
    warpPanel.onMarkersAtWords = [this] { addWarpMarkersAtWords(); };
    warpPanel.onWordsToGrid = [this] { warpToGrid(); };
    // An empty id list with true removes warping from every clip; here only the selected kept
    // clips lose their markers.
    warpPanel.onRemoveMarkers = [this] { removeWarpMarkers (selectedKeptClipIds(), false); };
    warpPanel.onRemoveAllWarping = [this] { removeWarpMarkers ({}, true); };
}

void MainComponent::connectDockAndOverviewCallbacks()
{
    // A dock layout change re-lays out and repaints the editor, then stores the layout with the
    // view settings.
    toolsDock.onLayoutChanged = [this]
    {
        recommendationDue = true;
        resized();
        repaint();
        saveViewSettings();
    };
    // The overview's height is applied at every drag step but saved only when the drag ends.
    overview.onHeightChanged = [this] (int, bool final)
    {
        resized();
        if (final)
            saveViewSettings();
    };
}

void MainComponent::connectTimelineCallbacks()
{
    timeline.onDoubleClickAt = [this] (int64_t position) { seekTo (position); };
    timeline.onClickAt = [this] (int64_t position) { onTimelineClick (position); };
    timeline.onSelectionChanged = [this]
    {
        updateInfoLine();
        recommendationDue = true;
    };
    timeline.onToggleBadTake = [this] (int clipId) { setBadTake (clipId); };
    timeline.onClipMoved = [this] (int clipId, int64_t timedStart, bool final, bool withFollowing)
    { moveLine (clipId, timedStart, final, withFollowing); };
    timeline.onTrackOffsetMoved = [this] (int track, int64_t offset, bool final) { onTrackOffsetMoved (track, offset, final); };
    timeline.onClipTrimmed = [this] (int clipId, bool atEnd, int64_t position, bool final)
    { trimLine (clipId, atEnd, position, final); };
    timeline.onFadeLength = [this] (int clipId, bool fadeOut, int64_t length, bool final)
    { setFade (clipId, fadeOut, length, final); };
    timeline.onClipMenu = [this] (int clipId) { showClipMenu (clipId); };
    timeline.onTrackMenu = [this] (int track) { showTrackMenu (track); };
    timeline.onMuteClicked = [this] (int track) { onMuteClicked (track); };
    timeline.onSoloClicked = [this] (int track) { onSoloClicked (track); };
    timeline.onTrackPan = [this] (int track, float pan, bool final) { onTrackPan (track, pan, final); };
    timeline.onLoopChanged = [this] { onLoopChanged(); };
    timeline.onFadeCurve = [this] (int clipId, bool fadeOut, float curve, float pivot, bool final)
    { setFadeShape (clipId, fadeOut, curve, pivot, final); };
    timeline.onTrimKeepingFade = [this] (int clipId, bool atEnd, int64_t edge, int64_t fadeEdge, bool final)
    { trimKeepingFade (clipId, atEnd, edge, fadeEdge, final); };
    timeline.onTrackVolume = [this] (int track, float gainDb, bool final) { onTrackVolume (track, gainDb, final); };
    timeline.onWarpMarkersChanged = [this] (int clipId, const std::vector<vl::WarpMarker>& markers, bool final)
    { setClipWarpMarkers (clipId, markers, final); };
}

void MainComponent::onInfoButtonClicked()
{
    // The button is dimmed to 0.4 alpha while off, so its state shows without a separate
    // indicator.
    infoButton.setAlpha (infoButton.getToggleState() ? 1.0f : 0.4f);
    updateHoverHelp();
    resized();
}

void MainComponent::onTimingSwitchClicked()
{
    const bool on = timingSwitch.getToggleState();
    setTimedView (on);
    statusLine.setText (on ? "Timing on: the Timed view." : "Timing off: the recordings as synced (the Original view).",
                        juce::dontSendNotification);
}

void MainComponent::onTimelineClick (int64_t position)
{
    if (session.tracks.empty())
        return;

    // While stopped, a click moves the playhead itself.
    if (! sessionSource.playing.load())
    {
        seekTo (position);
        return;
    }

    // While playing the click only sets where Stop (and Space) will return to.
    const auto p = juce::jlimit<int64_t> (0, std::max<int64_t> (timeline.contentLength(), 0), position);
    returnPosition = p;
    // Repainted only when the mark actually moved.
    if (timeline.returnMark != p)
    {
        timeline.returnMark = p;
        timeline.repaint();
    }
}

void MainComponent::onTrackOffsetMoved (int track, int64_t offset, bool final)
{
    // Offsets live in edit.syncs, one per track, so the index must be valid for both vectors.
    if (! isTrackIndex (session, track) || track >= (int) session.edit.syncs.size())
        return;

    session.edit.syncs[(size_t) track].offset = offset;
    // Re-timed at every step so the drag is seen as it moves; the undo step waits for the final
    // value.
    retime();

    if (final)
    {
        const auto& audio = session.tracks[(size_t) track].audio;
        // The undo label names the track's recording, or is bare when the track has no audio.
        pushUndo ("Move " + (audio != nullptr ? audio->name : juce::String()));
    }
}

void MainComponent::onMuteClicked (int track)
{
    flipTrackFlag (*this, track, &vl::Track::muted);
}

void MainComponent::onSoloClicked (int track)
{
    flipTrackFlag (*this, track, &vl::Track::solo);
}

void MainComponent::onTrackPan (int track, float pan, bool final)
{
    if (! isTrackIndex (session, track))
        return;

    session.tracks[(size_t) track].pan = pan;
    trackMixChanged (*this, final);
}

void MainComponent::onTrackVolume (int track, float gainDb, bool final)
{
    if (! isTrackIndex (session, track))
        return;

    session.tracks[(size_t) track].gain = gainDb;
    trackMixChanged (*this, final);
}

void MainComponent::onLoopChanged()
{
    // Playback loops only when the loop is on and non-empty. A zero-length range stays shown as on
    // but does not loop. The button mirrors the state without notification, so its onClick does
    // not fire again.
    sessionSource.setLoop (timeline.loopStart, timeline.loopEnd, timeline.loopOn && timeline.loopEnd > timeline.loopStart);
    loopButton.setToggleState (timeline.loopOn, juce::dontSendNotification);
}

void MainComponent::onMeterReset()
{
    sessionSource.requestMeterReset();
}

const std::vector<std::pair<float, float>>* MainComponent::recordingPeaksFor (int track)
{
    // Only indices present in both vectors are searched, so a size mismatch cannot read past
    // either. The first matching track id wins.
    const size_t reach = std::min (recordingTrackIds.size(), recordingPeaks.size());
    for (size_t i = 0; i < reach; ++i)
        if (recordingTrackIds[i] == track)
            return &recordingPeaks[i];
    return nullptr;
}
