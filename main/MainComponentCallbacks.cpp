#include "main/MainComponent.h"

// The children's callbacks, connected to the editor's own methods.

void MainComponent::connectButtonCallbacks()
{
    backButton.onClick = [this] { seekTo (0); };
    playButton.onClick = [this] { togglePlay(); };
    stopButton.onClick = [this] { stopTransport(); };
    loopButton.onClick = [this] { timeline.setLoop (timeline.loopStart, timeline.loopEnd, ! timeline.loopOn); };
    followButton.onClick = [this] { toggleFollowPlayhead(); };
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
    timeline.onAddMarker = [this] (int64_t position, int track) { addMarker (position, track, {}, true); };
    timeline.onMarkerMenu = [this] (int markerId) { showMarkerMenu (markerId); };
    timeline.onMarkerDoubleClick = [this] (int markerId) { editMarkerNote (markerId); };
    timeline.onMarkerMoved = [this] (int markerId, int64_t position, bool final) { moveMarker (markerId, position, final); };
    timeline.onArmClicked = [this] (int track) { toggleArm (track); };
    timeline.recordingPeaks = [this] (int track) { return recordingPeaksFor (track); };
}

void MainComponent::connectMeterPanelCallbacks()
{
    meterPanel.onReset = [this] { onMeterReset(); };
    meterPanel.onTargetChanged = [this] (int)
    {
        saveViewSettings();
        recommendationDue = true;
    };
}

void MainComponent::connectWarpPanelCallbacks()
{
    warpPanel.onWarpToggled = [this] (bool on) { setWarpEnabled (on); };
    warpPanel.onTempoToggled = [this] (bool on) { setTempo (on, session.bpm, session.barOne, true); };
    warpPanel.onBpmChanged = [this] (double bpm, bool final) { setTempo (session.tempoOn, bpm, session.barOne, final); };
    warpPanel.onBarOneAtPlayhead = [this]
    { setTempo (session.tempoOn, session.bpm, (int64_t) sessionSource.getNextReadPosition(), true); };
    warpPanel.onMarkersAtWords = [this] { addWarpMarkersAtWords(); };
    warpPanel.onWordsToGrid = [this] { warpToGrid(); };
    warpPanel.onRemoveMarkers = [this] { removeWarpMarkers (selectedKeptClipIds(), false); };
    warpPanel.onRemoveAllWarping = [this] { removeWarpMarkers ({}, true); };
}

void MainComponent::connectDockAndOverviewCallbacks()
{
    toolsDock.onLayoutChanged = [this]
    {
        recommendationDue = true;
        resized();
        repaint();
        saveViewSettings();
    };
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
    updateHoverHelp();
    resized();
}

// Stand-in: will switch timing on or off with the view.
void MainComponent::onTimingSwitchClicked() {}

// Stand-in: will seek, or set the return position while playing.
void MainComponent::onTimelineClick (int64_t) {}

// Stand-in: will move a whole track in the Original view.
void MainComponent::onTrackOffsetMoved (int, int64_t, bool) {}

// Stand-in: will flip the track's mute.
void MainComponent::onMuteClicked (int) {}

// Stand-in: will flip the track's solo.
void MainComponent::onSoloClicked (int) {}

// Stand-in: will set the track's pan.
void MainComponent::onTrackPan (int, float, bool) {}

// Stand-in: will copy the loop into the playback source.
void MainComponent::onLoopChanged() {}

// Stand-in: will set the track's volume.
void MainComponent::onTrackVolume (int, float, bool) {}

// Stand-in: will reset the playing loudness meter.
void MainComponent::onMeterReset() {}

const std::vector<std::pair<float, float>>* MainComponent::recordingPeaksFor (int track)
{
    // Stand-in: will return the live take's peaks of a track being recorded.
    juce::ignoreUnused (track);
    return nullptr;
}
