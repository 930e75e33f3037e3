#include "main/MainComponent.h"

#include "main/MainTexts.h"
#include "main/WarpEdits.h"
#include "main/WarpTexts.h"
#include "session/RenderPlan.h"
#include "session/SessionFile.h"
#include "session/WarpMap.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

// Warp and tempo commands: which warp markers exist, and the tempo grid's settings.

namespace
{
/** Shows the wait cursor for as long as it lives. */
struct WaitCursor
{
    WaitCursor() { juce::MouseCursor::showWaitCursor(); }
    ~WaitCursor() { juce::MouseCursor::hideWaitCursor(); }
};

/** The selected clips' ids by position (the timed start of a placed line, else its start), then id.
    Private until the clip commands' own list of the clips to adjust is in. */
std::vector<int> selectedByPosition (const std::vector<vl::Clip>& clips, const vl::TimedLayout& layout,
                                     const std::set<int>& selected)
{
    std::vector<std::pair<int64_t, int>> placed;
    for (size_t i = 0; i < clips.size(); ++i)
        if (selected.count (clips[i].id) != 0)
            placed.emplace_back (layout.isPlaced ((int64_t) i) ? layout.starts[i] : clips[i].start, clips[i].id);
    std::sort (placed.begin(), placed.end());

    std::vector<int> ids;
    for (const auto& entry : placed)
        ids.push_back (entry.second);
    return ids;
}

/** Builds the plan of a copy of the session with every warped clip rendered in full, on the warp
    render worker, and hands it to the component on the message thread. A newer change cancels it,
    and so does the component's going: the stop is heard within a few milliseconds of rendering. */
void renderFullWarp (const vl::Session& session, const vl::TimedLayout& layout, bool timed, int version,
                     const std::shared_ptr<std::atomic<bool>>& cancel, const vl::CancelCheck& stopped,
                     juce::Component::SafePointer<MainComponent> owner)
{
    auto plan = vl::buildRenderPlan (session, layout, timed, vl::WarpQuality::full, stopped);
    if (plan == nullptr)
        return;

    juce::MessageManager::callAsync ([owner, version, cancel, plan = std::move (plan)]
    {
        if (auto* component = owner.getComponent())
            component->installFullWarpPlan (version, cancel, plan);
    });
}

/** Samples kept clear of a clip's ends when markers go at its word starts: 30 ms. */
int64_t wordMargin (double sampleRate)
{
    return std::llrint (0.03 * sampleRate);
}
} // namespace

std::vector<int> MainComponent::selectedKeptClipIds() const
{
    std::vector<int> ids;
    for (int id : selectedByPosition (session.edit.clips, timedLayout, timeline.selectedClipIds))
        if (const auto* clip = vl::findClip (session.edit.clips, id); clip != nullptr && ! clip->struck)
            ids.push_back (id);
    return ids;
}

void MainComponent::addWarpMarkerAtPlayhead()
{
    if (session.tracks.empty())
        return;

    if (! session.warpOn)
    {
        statusLine.setText (vl::warpTexts::warpIsOff, juce::dontSendNotification);
        return;
    }

    // The markers' places are timeline positions of the Timed view only.
    if (! timeline.isTimedView())
    {
        statusLine.setText (vl::warpTexts::timedViewOnly, juce::dontSendNotification);
        return;
    }

    // The clip under the playhead: a selected one first, then one on the current track, then the first.
    const int64_t p = (int64_t) sessionSource.getNextReadPosition();
    const auto& clips = session.edit.clips;
    int chosen = -1, chosenRank = 3;
    for (size_t i = 0; i < clips.size(); ++i)
    {
        const auto& clip = clips[i];
        if (clip.struck || ! timedLayout.isPlaced ((int64_t) i))
            continue;

        const int64_t offset = timedLayout.starts[i] - clip.start;
        if (p < offset + clip.audioStart || p >= offset + clip.audioEnd)
            continue;

        const int rank = timeline.selectedClipIds.count (clip.id) != 0 ? 0 : clip.track == timeline.currentTrack ? 1 : 2;
        if (rank < chosenRank)
        {
            chosen = (int) i;
            chosenRank = rank;
        }
    }

    if (chosen < 0)
    {
        statusLine.setText (vl::warpTexts::noClipUnderPlayhead, juce::dontSendNotification);
        return;
    }

    const auto& clip = clips[(size_t) chosen];
    const int64_t offset = timedLayout.starts[(size_t) chosen] - clip.start;
    auto markers = clip.warp;
    const auto source = std::llrint (vl::warpDestToSource (markers, (double) (p - offset)));
    vl::addWarpMarker (markers, source, clip.audioStart, clip.audioEnd);

    const int id = clip.id;
    timeline.selectedClipIds.insert (id);
    setClipWarpMarkers (id, markers, true);
}

void MainComponent::setClipWarpMarkers (int clipId, const std::vector<vl::WarpMarker>& markers, bool final)
{
    auto* clip = vl::findClip (session.edit.clips, clipId);
    if (clip == nullptr)
        return;

    auto normalised = markers;
    vl::normaliseWarpMarkers (normalised);
    const bool hadNone = clip->warp.empty();
    clip->warp = std::move (normalised);
    const int count = (int) clip->warp.size();

    // A full render still on its way is out of date now.
    if (warpRenderCancel != nullptr)
        warpRenderCancel->store (true);

    const bool heard = session.warpOn && timeline.isTimedView();

    // A drag in progress: the timeline shows the live markers and playback the quick render of them;
    // the timing and the rest follow on release.
    if (! final)
    {
        timeline.repaint();
        if (heard)
            sessionSource.setPlan (vl::buildRenderPlan (session, timedLayout, true, vl::WarpQuality::preview));
        return;
    }

    // The release plays the quick render at once; the full one replaces it when ready.
    playbackWarpQuality = heard ? vl::WarpQuality::preview : vl::WarpQuality::full;
    retime();
    pushUndo (count == 0 ? "Remove warp markers" : hadNone ? "Add warp marker" : "Warp");
    playbackWarpQuality = vl::WarpQuality::full;
    if (heard)
        startFullWarpRender();

    recommendationDue = true;
    statusLine.setText (vl::clipWarpMarkersText (count), juce::dontSendNotification);
}

void MainComponent::startFullWarpRender()
{
    if (session.tracks.empty())
        return;

    // The session is copied: the job reads only its own.
    warpRenderCancel = std::make_shared<std::atomic<bool>> (false);
    warpRenderWorker.add (
        [copy = std::make_shared<const vl::Session> (session), layout = timedLayout, timed = timeline.isTimedView(),
         version = planVersion, cancel = warpRenderCancel,
         owner = juce::Component::SafePointer<MainComponent> (this)] (const vl::CancelCheck& stopped)
        { renderFullWarp (*copy, layout, timed, version, cancel, stopped, owner); },
        warpRenderCancel);
}

void MainComponent::installFullWarpPlan (int version, const std::shared_ptr<std::atomic<bool>>& cancel,
                                         std::shared_ptr<const vl::RenderPlan> plan)
{
    // Made for a plan that has been replaced since (another change, undo, another session): dropped.
    if (cancel->load() || version != planVersion || session.tracks.empty())
        return;

    sessionSource.setPlan (std::move (plan));
}

void MainComponent::removeWarpMarkers (std::vector<int> ids, bool all)
{
    int removed = 0;
    for (auto& clip : session.edit.clips)
    {
        if (clip.warp.empty() || ! (all || std::find (ids.begin(), ids.end(), clip.id) != ids.end()))
            continue;

        removed += (int) clip.warp.size();
        clip.warp.clear();
    }

    if (removed == 0)
        return;

    retime();
    pushUndo (all ? "Remove all warp markers" : "Remove warp markers");
    recommendationDue = true;
    statusLine.setText (vl::warpMarkersRemovedText (removed, all), juce::dontSendNotification);
}

void MainComponent::addWarpMarkersAtWords()
{
    const auto ids = selectedKeptClipIds();
    if (ids.empty())
    {
        statusLine.setText (vl::warpTexts::selectClipFirst, juce::dontSendNotification);
        return;
    }

    const int64_t margin = wordMargin (session.sampleRate);
    int gained = 0;
    for (int id : ids)
    {
        auto& clip = *vl::findClip (session.edit.clips, id);
        const auto low = std::llrint (vl::warpDestToSource (clip.warp, (double) clip.audioStart)) + margin;
        const auto high = std::llrint (vl::warpDestToSource (clip.warp, (double) clip.audioEnd)) - margin;
        gained += vl::addWarpMarkersAtWordStarts (clip.warp, timeline.wordStartsForTrack (clip.track), low, high,
                                                  clip.audioStart, clip.audioEnd);
    }

    if (gained == 0)
    {
        statusLine.setText (vl::warpTexts::noMoreWordStarts, juce::dontSendNotification);
        return;
    }

    retime();
    pushUndo ("Add warp markers at the words");
    recommendationDue = true;
    statusLine.setText (vl::markersAtWordsText (gained), juce::dontSendNotification);
}

void MainComponent::warpToGrid()
{
    const auto ids = selectedKeptClipIds();
    if (ids.empty())
    {
        statusLine.setText (vl::warpTexts::selectClipFirst, juce::dontSendNotification);
        return;
    }

    if (timeline.gridMs <= 0)
    {
        statusLine.setText (vl::warpTexts::gridFirst, juce::dontSendNotification);
        return;
    }

    std::vector<std::vector<vl::WarpMarker>> before;
    for (int id : ids)
        before.push_back (vl::findClip (session.edit.clips, id)->warp);

    // Clips without markers get theirs at their word starts first.
    const int64_t margin = wordMargin (session.sampleRate);
    for (int id : ids)
    {
        auto& clip = *vl::findClip (session.edit.clips, id);
        if (clip.warp.empty())
            vl::addWarpMarkersAtWordStarts (clip.warp, timeline.wordStartsForTrack (clip.track), clip.audioStart + margin,
                                            clip.audioEnd - margin, clip.audioStart, clip.audioEnd);
    }

    const WaitCursor wait;
    vl::GridPull total;
    const auto snap = [this] (int64_t position) { return timeline.snapToGrid (position); };

    for (int id : ids)
    {
        auto& clips = session.edit.clips;
        const auto index = (size_t) (vl::findClip (clips, id) - clips.data());
        auto& clip = clips[index];
        if (! timedLayout.isPlaced ((int64_t) index))
            continue;

        if (clip.warp.size() < 3)
            continue;

        const auto pull = vl::pullWarpMarkersToGrid (clip.warp, clip.audioStart, clip.audioEnd,
                                                     timedLayout.starts[index] - clip.start, snap);
        total.moved += pull.moved;
        total.left += pull.left;
        total.tied += pull.tied;
    }

    bool changed = false;
    for (size_t i = 0; i < ids.size(); ++i)
        changed = changed || vl::findClip (session.edit.clips, ids[i])->warp != before[i];

    // Nothing to change: the session stays as it was.
    if (! changed)
    {
        statusLine.setText (vl::wordsToGridUnchangedText (total.left), juce::dontSendNotification);
        return;
    }

    retime();
    pushUndo ("Warp to the grid");
    recommendationDue = true;
    statusLine.setText (vl::wordsToGridText (total.moved, total.left), juce::dontSendNotification);
}

void MainComponent::setTempo (bool on, double bpm, int64_t barOne, bool final)
{
    if (session.tracks.empty())
        return;

    const bool wasOn = session.tempoOn;
    const int64_t oldBarOne = session.barOne;
    session.tempoOn = on;
    if (std::isfinite (bpm))
        session.bpm = juce::jlimit (20.0, 400.0, bpm);
    // Bar one stays where a session file can hold it.
    session.barOne = std::clamp<int64_t> (barOne, 0, vl::timelineLimit (session.sampleRate));

    if (on && ! wasOn && timeline.gridMs <= 0)
        timeline.toggleGrid();

    warpSummaryText();

    if (! final)
        return;

    markUnsaved();
    scheduleAutosave();
    statusLine.setText (vl::tempoText (on, session.bpm, barOne != oldBarOne, (double) session.barOne / session.sampleRate),
                        juce::dontSendNotification);
}

void MainComponent::setWarpEnabled (bool on)
{
    if (session.tracks.empty())
        return;

    session.warpOn = on;
    markUnsaved();
    scheduleAutosave();

    if (on && ! timeline.isTimedView())
        setTimedView (true);

    // With warp off the plan leaves the markers out; they stay on the clips.
    refreshPlayback();
    warpSummaryText();
    timeline.repaint();

    statusLine.setText (on ? vl::warpTexts::warpOn : vl::warpTexts::warpOff, juce::dontSendNotification);
}

void MainComponent::warpSummaryText()
{
    const bool hasTracks = ! session.tracks.empty();

    timeline.warpMode = hasTracks && session.warpOn;
    timeline.tempoBpm = hasTracks && session.tempoOn ? session.bpm : 0.0;
    timeline.barOnePosition = session.barOne;
    timeline.repaint();

    vl::ui::WarpPanel::State state;
    state.enabled = hasTracks;
    state.warpOn = session.warpOn;
    state.tempoOn = session.tempoOn;
    state.gridOn = timeline.gridMs > 0;
    state.bpm = session.bpm;
    state.barOneText = hasTracks ? vl::formatMinutesSeconds ((double) session.barOne / session.sampleRate) : juce::String();

    for (const auto& clip : session.edit.clips)
    {
        if (clip.struck)
            continue;

        const int markers = (int) clip.warp.size();
        state.markersInShow += markers;
        if (timeline.selectedClipIds.count (clip.id) != 0)
        {
            state.selectedClips += 1;
            state.selectedMarkers += markers;
        }
    }
    warpPanel.setState (state);

    toolsDock.setToolNote (warpTab, vl::warpToolNote (hasTracks, session.warpOn, state.markersInShow, session.tempoOn,
                                                      session.bpm));
}
