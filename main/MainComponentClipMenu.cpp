/*
 * Builds the clip context menu and applies the chosen item; the menu carries a custom strip for
 * clip gain and pitch. Also holds the clip gain, pitch and volume-step edits and the order in
 * which selected clips are adjusted. The menu acts on the whole selection when the clicked clip is
 * selected, otherwise on that clip alone. Those ids are kept in clipMenuClipIds for the strip and
 * the result handler. A gain drag keeps each clip's gain at its start in clipGainAtDragStart: the
 * first call fills it, each step sets gains from it, and a final call, or the menu closing, clears
 * it. Every change re-times, and finished changes push an undo step.
 */
#include "main/MainComponent.h"

#include "main/ClipMenu.h"
#include "main/LineEdits.h"
#include "timeline/TimelineTexts.h"
#include "ui/ClipStrip.h"

#include <algorithm>
#include <cmath>

// Clip gain, pitch and the clip menu.

void MainComponent::showClipMenu (int clipId)
{
    // A stale id from the timeline opens no menu.
    const auto* clip = vl::findClip (session.edit.clips, clipId);
    if (clip == nullptr)
        return;

    // A strip drag cut short (the menu closed under it) never sent its final value; its gains at
    // the start must not carry into this menu's gestures.
    clipGainAtDragStart.clear();

    clipMenuClipIds.clear();
    if (timeline.selectedClipIds.count (clipId) != 0)
    {
        // Ids whose clips no longer exist are left out, so every later handler gets only live
        // clips.
        for (int id : timeline.selectedClipIds)  // ascending
            if (vl::findClip (session.edit.clips, id) != nullptr)
                clipMenuClipIds.push_back (id);
    }
    else
    {
        clipMenuClipIds.push_back (clipId);
    }

    juce::PopupMenu menu;
    timeline.addTimelineMenuItems (menu);
    // An entry with id 0 stands for a separator rather than an item.
    for (const auto& entry : vl::clipMenuEntries (session, *clip, timeline.isTimedView(), withAudio))
    {
        if (entry.id == 0)
            menu.addSeparator();
        else
            vl::addClipMenuItem (menu, entry.id, entry.text, entry.shortcut, entry.enabled);
    }

    juce::PopupMenu grid;
    timeline.addGridMenu (grid);
    menu.addSubMenu ("Grid", grid);
    menu.addColumnBreak();

    // The strip and the async result may fire after the editor is gone; the SafePointer turns
    // those calls into no-ops.
    juce::Component::SafePointer<MainComponent> self (this);
    auto strip = std::make_unique<vl::ui::ClipStrip> (clip->gainDb, clip->pitch);
    // The ids are captured by value, so the strip keeps acting on this menu's clips even if
    // clipMenuClipIds is rebuilt later.
    strip->onGainChanged = [self, ids = clipMenuClipIds] (float gainDb, bool final)
    {
        if (self != nullptr)
            self->setClipVolume (ids, gainDb, final);
    };
    strip->onPitchChanged = [self, ids = clipMenuClipIds] (int cents)
    {
        if (self != nullptr)
            self->setClipPitch (ids, cents);
    };
    menu.addCustomItem (vl::clipMenuIds::gainAndPitch, std::move (strip), nullptr, "Gain and Pitch");

    // Without windows the built menu and strip are simply dropped.
    if (! mayOpenWindows())
        return;

    menu.showMenuAsync (juce::PopupMenu::Options().withMousePosition(), [self, clipId] (int result)
    {
        if (self != nullptr)
            self->onClipMenuResult (result, clipId);
    });
}

void MainComponent::onClipMenuResult (int result, int clipId)
{
    // The menu closed: a gain drag that never got its final call ends here, as if released.
    if (! clipGainAtDragStart.empty())
    {
        // Sending the first clip's current gain as a final value runs setClipVolume's closing path
        // on the stored start gains. Gains stay as they are, but an undo step is pushed if any
        // changed since the drag began.
        const auto ids = clipMenuClipIds;
        if (const auto* first = ids.empty() ? nullptr : vl::findClip (session.edit.clips, ids.front()))
            setClipVolume (ids, first->gainDb, true);
        clipGainAtDragStart.clear();
    }

    // 0 means the menu was dismissed. The gain and pitch strip has already applied its changes as
    // they happened.
    if (result == 0 || result == vl::clipMenuIds::gainAndPitch)
        return;

    auto* clip = vl::findClip (session.edit.clips, clipId);
    if (clip == nullptr)
        return;

    // The commands below act on the selection, so a clicked clip outside it becomes the sole
    // selection first.
    if (timeline.selectedClipIds.count (clipId) == 0)
    {
        timeline.selectedClipIds = { clipId };
        timeline.repaint();
    }

    namespace ids = vl::clipMenuIds;
    switch (result)
    {
        case ids::badTake: setBadTake (clipId); break;
        case ids::splitAtPlayhead: splitAtPlayhead(); break;
        case ids::join: joinClips(); break;
        case ids::anchor: toggleAnchor(); break;
        case ids::playLine: playSelectedLine(); break;
        case ids::bleed: toggleBleed(); break;
        case ids::cutOutBleed: cutOutBleed (clipId); break;
        case ids::notRetake: dismissSuggestion (clipId); break;
        case ids::removeFades:
            // Both fades are cleared at once, giving a single undo step.
            clip->fadeIn = clip->fadeOut = 0;
            retime();
            pushUndo ("Remove fades");
            break;
        // Acts on the menu's clips, which may be the whole selection.
        case ids::removeWarpMarkers: removeWarpMarkers (clipMenuClipIds, false); break;
        default: break;
    }
}

//==============================================================================
void MainComponent::setClipVolume (const std::vector<int>& ids, float gainDb, bool final)
{
    // Nothing is stored for an empty list or a non-finite gain.
    if (ids.empty() || ! std::isfinite (gainDb))
        return;
    // Negative zero compares equal to zero, so this assignment replaces it with positive zero.
    if (gainDb == 0.0f)
        gainDb = 0.0f;  // no "-0.0 dB"

    auto& clips = session.edit.clips;
    // An empty map means this is the first call of a gesture, so each clip's gain at the start is
    // recorded once.
    if (clipGainAtDragStart.empty())
        for (int id : ids)
            if (const auto* c = vl::findClip (clips, id))
                clipGainAtDragStart[id] = c->gainDb;

    // The first clip takes the new gain and the others move by as much.
    const auto first = clipGainAtDragStart.find (ids.front());
    // The shift is measured from the first clip's start gain, or from 0 if that clip vanished.
    // With start gains of -3 and +2, dragging the first to 0 gives a shift of +3, so the second
    // goes to +5 before rounding.
    const double shift = (double) gainDb - (first != clipGainAtDragStart.end() ? first->second : 0.0f);

    bool changed = false;
    // Walks the recorded map, not ids, so only clips present when the drag began move.
    for (const auto& [id, stored] : clipGainAtDragStart)
        if (auto* c = vl::findClip (clips, id))
        {
            c->gainDb = vl::roundClipGain ((double) stored + shift);
            // Compared with the start gain, so a drag that returns to where it began pushes no
            // undo step.
            changed = changed || c->gainDb != stored;
        }

    retime();
    // Intermediate steps keep the map for the next step.
    if (! final)
        return;

    clipGainAtDragStart.clear();
    if (! changed)
        return;

    const bool one = ids.size() == 1;
    pushUndo (gainDb == 0.0f && one ? juce::String ("Clip volume back to 0 dB")
                                    : "Clip volume " + vl::clipGainText (gainDb));
    statusLine.setText (vl::clipCount ((int) ids.size()) + ": gain " + vl::clipGainText (gainDb)
                            + (one ? "." : " (the first; the others moved by as much)."),
                        juce::dontSendNotification);
}

void MainComponent::setClipPitch (const std::vector<int>& ids, int cents)
{
    // The pitch is clamped before comparing, so an out-of-range request that clamps to the current
    // pitch changes nothing.
    cents = vl::clampedPitch (cents);

    int n = 0;
    for (int id : ids)
        if (auto* c = vl::findClip (session.edit.clips, id); c != nullptr && c->pitch != cents)
        {
            c->pitch = cents;
            ++n;
        }
    if (n == 0)
        return;

    retime();
    const auto text = vl::clipPitchText (cents);
    pushUndo (cents == 0 ? juce::String ("Clip pitch back to 0") : "Clip pitch " + text);
    statusLine.setText (vl::clipCount (n) + ": pitch " + text + " (the length stays the same).",
                        juce::dontSendNotification);
}

void MainComponent::stepClipVolume (const std::vector<int>& ids, float stepDb)
{
    if (! std::isfinite (stepDb))
        return;

    // Each step is relative to the clip's current gain; no gesture state is used. n counts clips
    // found, even if rounding leaves a gain unchanged.
    int n = 0;
    for (int id : ids)
        if (auto* c = vl::findClip (session.edit.clips, id))
        {
            c->gainDb = vl::roundClipGain ((double) c->gainDb + stepDb);
            ++n;
        }
    if (n == 0)
        return;

    retime();
    // The undo label shows the step signed with no decimals, for example "+1 dB"; the status shows
    // its size with one decimal.
    pushUndo ("Clip volume " + juce::String::formatted ("%+.0f dB", (double) stepDb));
    statusLine.setText (vl::clipCount (n) + (stepDb > 0.0f ? " turned up by " : " turned down by ")
                            + juce::String (std::abs (stepDb), 1) + " dB.",
                        juce::dontSendNotification);
}

std::vector<int> MainComponent::clipsToAdjust() const
{
    // Pairs of start and id sort by start, with ties broken by the lower id. In the Timed view a
    // placed clip sorts by its timed-layout start, otherwise by its own start.
    std::vector<std::pair<int64_t, int>> byPosition;
    const auto& clips = session.edit.clips;
    for (size_t i = 0; i < clips.size(); ++i)
    {
        const auto& c = clips[i];
        if (timeline.selectedClipIds.count (c.id) == 0)
            continue;
        const bool placed = timeline.isTimedView() && timedLayout.isPlaced ((int64_t) i);
        byPosition.emplace_back (placed ? timedLayout.starts[i] : c.start, c.id);
    }
    std::sort (byPosition.begin(), byPosition.end());

    std::vector<int> ids;
    for (const auto& entry : byPosition)
        ids.push_back (entry.second);
    return ids;
}
