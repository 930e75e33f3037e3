/*
 * Turns key presses into editor actions. Each key goes through the shared shortcut table, which is
 * also told whether any track is open, and the action it names calls the same editor method the
 * menus use. Keys that match nothing return false; every press, matched or not, first updates the
 * activity time. The two select helpers fill or empty the clip selection, then refresh the info
 * line and the timeline.
 */
#include "main/MainComponent.h"

#include "main/Shortcuts.h"

// Keyboard shortcuts: one fixed table (main/Shortcuts.cpp); the menus only show their texts.

namespace
{
/** Where + and - zoom: the playhead's x while it is on the lanes, else the middle of the timeline. */
double keyZoomPoint (const vl::TimelineView& timeline)
{
    // Playhead sample to pixel: with playhead 48000, viewStart 0, samplesPerPixel 100 and
    // headerWidth 120, this gives 600.
    const double x = ((double) timeline.playhead - timeline.viewStart) / timeline.samplesPerPixel + timeline.headerWidth;
    // Only a point over the lanes counts; at width 500 the 600 above is past the right edge and
    // falls back to 250.
    if (x >= timeline.headerWidth && x < timeline.getWidth())
        return x;
    return timeline.getWidth() / 2.0;
}
} // namespace

bool MainComponent::keyPressed (const juce::KeyPress& key)
{
    lastActivityTime = juce::Time::getMillisecondCounter();

    using A = vl::KeyAction;
    // The second argument tells the table whether the session has tracks, so a key's action can
    // depend on it.
    const auto action = vl::shortcutFor (key, ! session.tracks.empty());

    switch (action)
    {
        // False hands the key on to other key listeners; every matched action returns true below.
        case A::none: return false;
        case A::newAudioTrack: newAudioTrack(); break;
        case A::record:
            if (recorder.isRecording())
                stopRecording (false);
            else
                startRecording (false);
            break;
        case A::openTracks: chooseTracksToOpen(); break;
        case A::openSession: chooseSessionToOpen(); break;
        case A::undo: undo(); break;
        case A::redo: redo(); break;
        case A::save: saveSession (false, nullptr); break;
        case A::saveAs: saveSession (true, nullptr); break;
        case A::split: splitSelection(); break;
        case A::exportDialog: showExportDialog(); break;
        case A::warpMarkerAtPlayhead: addWarpMarkerAtPlayhead(); break;
        case A::cut: cutSelection (true); break;
        case A::copy: copySelection(); break;
        case A::paste: pasteClips ((int64_t) sessionSource.getNextReadPosition(), false); break;
        case A::duplicate: duplicateClips(); break;
        case A::toggleGrid: timeline.toggleGrid(); break;
        case A::followPlayhead: toggleFollowPlayhead(); break;
        case A::infoLine: setInfoLineShown (! infoLineShown); break;
        // Shows the info column unless the header already has its shown width, so the same key
        // flips it both ways.
        case A::trackInfo: timeline.setTrackInfoShown (timeline.headerWidth != vl::TimelineView::infoShownWidth); break;
        case A::loop: toggleLoop(); break;
        case A::selectAll: selectAllClips(); break;
        case A::shortcutSheet: showShortcutSheet(); break;
        case A::howToUse: showHowToUse(); break;
        case A::deleteSelection: cutSelection (false); break;
        case A::switchView: setTimedView (! timeline.isTimedView()); break;
        case A::playSelectedLine: playSelectedLine(); break;
        case A::selectNone: selectNoClips (true); break;
        case A::togglePlay: togglePlay(); break;
        case A::toEnd:
            seekTo (timeline.contentLength());
            timeline.ensureVisible (timeline.playhead);
            break;
        case A::toStart:
            seekTo (0);
            timeline.ensureVisible (0);
            break;
        case A::previousLine: selectAdjacentLine (-1); break;
        case A::nextLine: selectAdjacentLine (1); break;
        // Factors on both sides of one, 0.6 in and 1.6 out, applied around the point keyZoomPoint
        // picks rather than the middle of the view.
        case A::zoomIn: timeline.zoomAround (0.6, keyZoomPoint (timeline)); break;
        case A::zoomOut: timeline.zoomAround (1.6, keyZoomPoint (timeline)); break;
        case A::zoomToFit: timeline.zoomToFit(); break;
        case A::markBefore: markBeforeOrAfterPlayhead (true); break;
        case A::markAfter: markBeforeOrAfterPlayhead (false); break;
        case A::bleed: toggleBleed(); break;
        case A::anchor: toggleAnchor(); break;
        case A::join: joinClips(); break;
        case A::nextRetake: nextSuggestion(); break;
        case A::badTake: toggleBadTake(); break;
    }
    return true;
}

void MainComponent::selectAllClips()
{
    // The set is rebuilt from scratch and takes every clip, struck ones included.
    timeline.selectedClipIds.clear();
    for (const auto& clip : session.edit.clips)
        timeline.selectedClipIds.insert (clip.id);
    updateInfoLine();
    timeline.repaint();
}

void MainComponent::selectNoClips (bool clearTimeSelection)
{
    timeline.selectedClipIds.clear();
    if (clearTimeSelection)
    {
        timeline.selectionStart = 0;
        timeline.selectionEnd = 0;
        timeline.selectionFirstLane = 0;
        // A last lane below the first, with start equal to end, is the empty time selection that
        // the Edit menu's Delete test rejects.
        timeline.selectionLastLane = -1;
    }
    updateInfoLine();
    timeline.repaint();
}
