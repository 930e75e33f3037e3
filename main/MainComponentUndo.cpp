/*
 * Keeps the timed layout, the view and the undo history in step with the session's edit. retime
 * recomputes the layout after each change and refreshes the view and playback. pushUndo records a
 * finished change as a history step, unless the change breaks a session file's limits; then
 * takeBackBeyondTheLimit puts back the current step instead. undo and redo move history.current
 * and pass that entry to restoreSnapshot, which clears gestures, prunes the selection and calls
 * retime.
 */
#include "main/MainComponent.h"

#include "main/EditRoad.h"
#include "session/SessionFile.h"

#include <set>

// The edit road: every change re-times, and a finished one becomes an undo step.

void MainComponent::retime()
{
    // With no tracks the layout is emptied and the view is detached; playback, the info line and
    // the time display are left as they were.
    if (session.tracks.empty())
    {
        timedLayout = {};
        timeline.setSession (nullptr, nullptr);
        timeline.laneHeights.clear();
        timeline.updateScrollBar();
        timeline.repaint();
        return;
    }

    // Read before the layout changes: a loop spanning the whole old content (start 0, end at
    // wholeLoopLength) follows the new length below, so a 10 s loop over a 10 s timeline becomes
    // 12 s when the timeline does; any other loop is kept.
    const bool loopCoversAll = timeline.loopStart == 0 && timeline.loopEnd == wholeLoopLength;

    timedLayout = vl::computeTimedLayout (session.edit.clips, session.edit.syncs, session.edit.rules, session.sampleRate);

    // The view keeps custom lane heights only over an earlier session with as many tracks.
    timeline.setSession (&session, &timedLayout);
    timeline.updateScrollBar();
    timeline.repaint();

    if (loopCoversAll && timeline.contentLength() != wholeLoopLength)
        loopWholeTimeline (timeline.loopOn);

    refreshPlayback();
    updateInfoLine();
    updateTimeDisplay();
}

void MainComponent::loopWholeTimeline (bool on)
{
    const auto length = timeline.contentLength();
    // Remembers the length this loop was set for, which retime compares against on the next
    // change.
    wholeLoopLength = length;
    timeline.loopStart = 0;
    // A negative length gives an end of 0, and the loop stays off.
    timeline.loopEnd = std::max<int64_t> (length, 0);
    timeline.loopOn = on && length > 0;
    timeline.repaint();

    if (timeline.onLoopChanged)
        timeline.onLoopChanged();
}

void MainComponent::pushUndo (const juce::String& label)
{
    pushUndo (label, vl::keepsHeldShifts (label));
}

void MainComponent::pushUndo (const juce::String& label, bool keepHeldShifts)
{
    moveGesture.id = -1;
    trimGesture.id = -1;

    if (session.tracks.empty())
        return;

    // Held shifts are zeroed unless the label keeps them; the layout is recomputed only when some
    // clip actually had a nonzero shift.
    if (! keepHeldShifts)
    {
        bool cleared = false;
        for (auto& clip : session.edit.clips)
        {
            cleared = cleared || clip.holdShift != 0;
            clip.holdShift = 0;
        }
        if (cleared)
            retime();
    }

    // A step that a session file couldn't hold is taken back: saved, the work would never open
    // again (and a session beyond 100 hours would take days to lay out).
    const auto limits = juce::String (" more than a session holds.");
    // The checks run after the change is already applied to the session, so an over-limit change
    // is reverted rather than just left unrecorded.
    if ((int) session.edit.clips.size() > vl::sessionFileLimits::maxLines)
    {
        takeBackBeyondTheLimit (label, "it would make more than " + juce::String (vl::sessionFileLimits::maxLines)
                                           + " lines," + limits);
        return;
    }
    if (vl::liesBeyondTheTimelineLimit (session.edit, session.barOne, session.sampleRate)
        || timedLayout.length > vl::timelineLimit (session.sampleRate))
    {
        takeBackBeyondTheLimit (label, "it would reach beyond " + juce::String (vl::sessionFileLimits::maxTimelineHours)
                                           + " hours," + limits);
        return;
    }

    history.push (session.edit, label);
    session.edits += 1;
    markUnsaved();
    autosaveDueTime = juce::Time::getMillisecondCounter() + 800;
    updateInfoLine();
}

void MainComponent::takeBackBeyondTheLimit (const juce::String& label, const juce::String& why)
{
    // Without a valid current step there is nothing to restore, and the over-limit change stays in
    // place.
    if (history.current < 0 || history.current >= (int32_t) history.entries.size())
        return;

    // The session is as it was after the last step: its unsaved marks and the autosave stay as they were.
    const bool edited = editedSinceOpen, marked = titleMarkedUnsaved;
    const auto due = autosaveDueTime;
    restoreSnapshot (history.entries[(size_t) history.current]);
    editedSinceOpen = edited;
    titleMarkedUnsaved = marked;
    autosaveDueTime = due;
    updateTitle();
    statusLine.setText ("Not done (" + label + "): " + why, juce::dontSendNotification);
}

void MainComponent::undo()
{
    // Entry 0 is the oldest recorded state, so undo needs current to be at least 1.
    if (history.current <= 0 || history.current >= (int32_t) history.entries.size())
        return;

    // The label belongs to the step being left, so it is read before current moves.
    const auto label = history.undoLabel();
    history.current -= 1;
    restoreSnapshot (history.entries[(size_t) history.current]);
    statusLine.setText ("Undid: " + label, juce::dontSendNotification);
}

void MainComponent::redo()
{
    if (history.current < 0 || history.current + 1 >= (int32_t) history.entries.size())
        return;

    const auto label = history.redoLabel();
    history.current += 1;
    restoreSnapshot (history.entries[(size_t) history.current]);
    statusLine.setText ("Redid: " + label, juce::dontSendNotification);
}

void MainComponent::restoreSnapshot (const vl::EditHistory::Entry& step)
{
    moveGesture.id = -1;
    trimGesture.id = -1;
    timeline.cancelGesture();  // a drag in progress would otherwise commit over the restored state

    session.edit = step.state;

    // Selected ids whose clips exist only in the abandoned state are dropped, so the selection
    // never names a missing clip.
    std::set<int> existing;
    for (const auto& clip : session.edit.clips)
        existing.insert (clip.id);

    std::set<int> kept;
    for (int id : timeline.selectedClipIds)
        if (existing.count (id) != 0)
            kept.insert (id);
    timeline.selectedClipIds = std::move (kept);

    updateControls();
    retime();
    markUnsaved();
    autosaveDueTime = juce::Time::getMillisecondCounter() + 800;
}
