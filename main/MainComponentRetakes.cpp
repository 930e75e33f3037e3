#include "main/MainComponent.h"

#include <algorithm>
#include <set>

// Retake suggestions: walking through them, settling them in bulk, and leaving out everything
// before or after the playhead. A line is left out by striking it; the rules then skip it.

namespace
{
/** Ids of the lines with an open suggestion: not dismissed, the line there and not struck. */
std::set<int> openSuggestionIds (const vl::Session& session)
{
    std::set<int> ids;
    for (const auto& retake : session.retakes)
        if (! retake.dismissed)
            if (const auto* clip = vl::findClip (session.edit.clips, retake.id); clip != nullptr && ! clip->struck)
                ids.insert (retake.id);
    return ids;
}
} // namespace

void MainComponent::nextSuggestion()
{
    const auto open = openSuggestionIds (session);
    const auto& clips = session.edit.clips;

    std::vector<std::pair<int64_t, int>> candidates;  // (line start on the shown timeline, clip index)
    for (size_t i = 0; i < clips.size(); ++i)
        if (open.count (clips[i].id) != 0)
            if (const auto x = timeline.clipTimelineStart ((int) i); x >= 0)
                candidates.emplace_back (x, (int) i);

    if (candidates.empty())
    {
        statusLine.setText ("No suggested retakes left.", juce::dontSendNotification);
        return;
    }
    std::sort (candidates.begin(), candidates.end());

    // Just behind the playhead finds a suggestion the playhead stands on; just past it moves on
    // from the one selected.
    const bool onSuggestion = std::any_of (timeline.selectedClipIds.begin(), timeline.selectedClipIds.end(),
                                           [&open] (int id) { return open.count (id) != 0; });
    const double rate = session.sampleRate > 0.0 ? session.sampleRate : 48000.0;
    const auto threshold = sessionSource.position.load() + (int64_t) ((onSuggestion ? 0.02 : -0.02) * rate);

    auto chosen = std::find_if (candidates.begin(), candidates.end(), [threshold] (const auto& c) { return c.first > threshold; });
    if (chosen == candidates.end())
        chosen = candidates.begin();

    const auto& clip = clips[(size_t) chosen->second];
    timeline.selectedClipIds = { clip.id };
    timeline.currentTrack = clip.track;
    seekTo (chosen->first);
    timeline.ensureVisible (chosen->first);
    timeline.repaint();

    const int left = session.openRetakeCount();
    statusLine.setText (juce::String (left) + " suggestion" + (left == 1 ? "" : "s")
                            + " left: Enter plays it, T marks it bad, R goes to the next.",
                        juce::dontSendNotification);
}

void MainComponent::markSuggestedRetakes()
{
    if (session.retakes.empty())
        return;

    const auto open = openSuggestionIds (session);
    int marked = 0;
    for (const auto& retake : session.retakes)
    {
        // A second suggestion for the same line finds it struck already.
        auto* clip = vl::findClip (session.edit.clips, retake.id);
        if (open.count (retake.id) != 0 && clip != nullptr && ! clip->struck)
        {
            clip->struck = true;
            ++marked;
        }
    }

    if (marked == 0)
        return;

    retime();
    pushUndo ("Mark " + juce::String (marked) + " suggested retake" + (marked == 1 ? "" : "s"));
}

void MainComponent::markBeforeOrAfterPlayhead (bool before)
{
    const auto playhead = sessionSource.position.load();
    auto& clips = session.edit.clips;

    // Chosen first and struck afterwards: the shown positions are those of the present layout.
    std::vector<size_t> chosen;
    for (size_t i = 0; i < clips.size(); ++i)
    {
        if (clips[i].struck)
            continue;
        const auto x = timeline.clipTimelineStart ((int) i);
        if (x >= 0 && (before ? x < playhead : x >= playhead))
            chosen.push_back (i);
    }

    if (chosen.empty())
        return;

    for (auto i : chosen)
        clips[i].struck = true;

    retime();
    pushUndo (juce::String (before ? "Mark everything before the playhead" : "Mark everything after the playhead") + " ("
              + juce::String ((int) chosen.size()) + " lines)");
    if (before)
        seekTo (0);
}

void MainComponent::dismissSuggestion (int clipId)
{
    // Not an undo step: the suggestions are not part of the snapshot.
    for (auto& retake : session.retakes)
        if (retake.id == clipId)
            retake.dismissed = true;

    markUnsaved();
    scheduleAutosave();
    updateInfoLine();
    timeline.repaint();
}
