/*
 * Holds the line-editing commands on the session's clips: bad takes and bleed, cutting bleed out,
 * splits, joins, anchors, trims, fades and moves, and stepping to the previous or next line.
 * Commands find their lines from the selection or, through linesToActOn, from the line at or just
 * before the playhead. Each edit changes clip fields in place, then calls retime and records one
 * undo step with pushUndo. The drag handlers (trims, fades, fade shapes and moves) re-time on
 * every step but record undo only on the final one. trimGesture and moveGesture keep the state a
 * drag had when it began, keyed by clip id; the final step sets the id to -1. Positions are in
 * samples, either on the timeline (through lineEdgesOf, in the current view) or in the track's
 * recording (audioStart and audioEnd, start and end).
 */
#include "main/MainComponent.h"

#include "main/LineEdits.h"

#include <algorithm>
#include <cmath>
#include <tuple>

// Line editing commands: bad takes and bleed, cuts, splits, joins, anchors, trims, fades and moves.

namespace
{
int64_t lineStartOf (const MainComponent& mc, int clip)
{
    return vl::lineTimelineStart (mc.session, mc.timedLayout, mc.timeline.isTimedView(), clip);
}

int indexOf (const std::vector<vl::Clip>& clips, const vl::Clip* clip)
{
    // The index comes from pointer arithmetic, so the pointer must point into this same vector;
    // null gives -1.
    return clip != nullptr ? (int) (clip - clips.data()) : -1;
}

int64_t playbackPosition (const MainComponent& mc)
{
    return (int64_t) mc.sessionSource.getNextReadPosition();
}

/** Whether every one of the lines (clip indices) has the flag set. */
bool everyLine (const std::vector<vl::Clip>& clips, const std::vector<int>& lines, bool vl::Clip::*flag)
{
    // An empty list counts as all set, since std::all_of is true on an empty range.
    return std::all_of (lines.begin(), lines.end(), [&] (int i) { return clips[(size_t) i].*flag; });
}

void showStatus (MainComponent& mc, const juce::String& text)
{
    mc.statusLine.setText (text, juce::dontSendNotification);
}

/** The recording's length in samples; the clip's own audio end when the track has no audio. */
int64_t recordingLength (const vl::Track& track, const vl::Clip& clip)
{
    return track.audio != nullptr ? track.audio->size() : clip.audioEnd;
}

/** Fades after a trim: shortened by how far each edge moved inward since the drag began, then kept
    inside the clip. */
void fitTrimmedFades (vl::Clip& c, const MainComponent::TrimGesture& g)
{
    // Each value is how far that edge has moved inward since the drag began. A fade-in of 480 with
    // the start moved in by 200 becomes 280, and by 600 becomes 0; moving the edge outward keeps
    // 480.
    const int64_t inward = c.audioStart - g.audioStart;
    const int64_t inwardEnd = g.audioEnd - c.audioEnd;
    c.fadeIn = inward > 0 ? std::max<int64_t> (0, g.fadeIn - inward) : g.fadeIn;
    c.fadeOut = inwardEnd > 0 ? std::max<int64_t> (0, g.fadeOut - inwardEnd) : g.fadeOut;

    const int64_t length = c.audioEnd - c.audioStart;
    // The fade-in is capped to the clip's length, and the fade-out to what the fade-in leaves, so
    // the two never overlap.
    c.fadeIn = std::min (c.fadeIn, length);
    c.fadeOut = std::min (c.fadeOut, length - c.fadeIn);
}

/** Moves one edge of a clip's audio as a trim drag asks, within its recording and clear of its
    neighbours. False when the clip or its track is gone. Does not re-time. */
bool applyTrim (MainComponent& mc, int clipId, bool atEnd, int64_t position)
{
    auto& clips = mc.session.edit.clips;
    auto* clip = vl::findClip (clips, clipId);
    if (clip == nullptr)
        return false;
    const auto* track = vl::trackOf (mc.session, *clip);
    if (track == nullptr)
        return false;

    const int index = indexOf (clips, clip);
    const bool timed = mc.timeline.isTimedView();
    const bool placed = mc.timedLayout.isPlaced (index);
    auto& gesture = mc.trimGesture;

    // A new clip id starts a new gesture. Later steps of the same drag keep the values from its
    // start, so fades can grow back when the edge returns.
    if (gesture.id != clipId)
    {
        gesture.id = clipId;
        gesture.audioStart = clip->audioStart;
        gesture.audioEnd = clip->audioEnd;
        gesture.fadeIn = clip->fadeIn;
        gesture.fadeOut = clip->fadeOut;
        // Only an unlocked clip placed in the Timed view takes part in the held-start correction
        // at the end.
        gesture.placed = timed && placed && ! clip->locked;
        gesture.timedOffset = gesture.placed ? mc.timedLayout.starts[(size_t) index] - clip->start : 0;
    }

    const int64_t length = recordingLength (*track, *clip);
    int64_t lo = 0, hi = length;

    // A ripple trim is bounded only by the recording itself.
    if (mc.timeline.rippleEdit)
    {
        lo = 0;
        hi = length;
    }
    else
    {
        // A clip that is not detached stops at kept, attached neighbours on its track, measured in
        // recording positions. Neighbours starting at or after it limit the end; earlier ones
        // limit the start.
        if (! clip->detached)
            for (const auto& other : clips)
            {
                if (&other == clip || other.track != clip->track || other.struck || other.detached)
                    continue;
                if (other.start >= clip->start)
                    hi = std::min (hi, other.audioStart);
                else
                    lo = std::max (lo, other.audioEnd);
            }

        // In the Timed view, neighbours on the timeline also limit the trim; t0 and t1 are this
        // clip's audio edges there. With audioStart 2000, t0 at 10000 and a neighbour ending at
        // 9000, lo becomes 1000, so the start can reach 1000 samples earlier in the recording.
        if (timed && placed)
        {
            const int64_t timedStart = mc.timedLayout.starts[(size_t) index];
            const int64_t t0 = timedStart + clip->audioStart - clip->start;
            const int64_t t1 = timedStart + clip->audioEnd - clip->start;
            for (size_t j = 0; j < clips.size(); ++j)
            {
                const auto& other = clips[j];
                if ((int) j == index || other.track != clip->track || ! mc.timedLayout.isPlaced ((int64_t) j))
                    continue;
                const int64_t b0 = mc.timedLayout.starts[j] + other.audioStart - other.start;
                const int64_t b1 = mc.timedLayout.starts[j] + other.audioEnd - other.start;
                if (b1 <= t0)
                    lo = std::max (lo, b1 + clip->audioStart - t0);
                else if (b0 >= t1)
                    hi = std::min (hi, b0 + clip->audioEnd - t1);
            }
        }
    }

    // The shortest audio a trim may leave.
    const int64_t shortest = vl::marginSamples (mc.session.sampleRate, 10.0);

    if (atEnd)
    {
        // The max keeps the upper bound at or above the lower one, as std::clamp needs, so a
        // crowded clip keeps at least the shortest length.
        clip->audioEnd = std::clamp (position, clip->audioStart + shortest, std::max (hi, clip->audioStart + shortest));
        clip->end = std::min (clip->end, clip->audioEnd);
        // When the played range collapses, the clip plays its whole audio range again.
        if (clip->end <= clip->start)
        {
            clip->start = clip->audioStart;
            clip->end = clip->audioEnd;
        }
    }
    else
    {
        const int64_t oldStart = clip->start;
        // The start stays at or above lo, unless lo exceeds audioEnd minus the shortest length,
        // and never passes that same limit.
        clip->audioStart = std::min (std::max (position, std::min (lo, clip->audioEnd - shortest)),
                                     clip->audioEnd - shortest);
        clip->start = std::max (clip->start, clip->audioStart);
        if (clip->start >= clip->end)
        {
            clip->start = clip->audioStart;
            clip->end = clip->audioEnd;
        }
        // A locked clip's lockedAt moves by as much as its played start did.
        if (clip->locked)
            clip->lockedAt += clip->start - oldStart;
    }

    fitTrimmedFades (*clip, gesture);

    // A held trim of the start keeps the words where they were on the timeline.
    if (gesture.placed && ! atEnd)
    {
        // The layout is rebuilt with the trimmed clip. holdShift gains the gap between where the
        // new start would sit had the clip kept its place (start at the drag's beginning plus the
        // new start) and where the new layout puts it.
        const auto layout = vl::computeTimedLayout (clips, mc.session.edit.syncs, mc.session.edit.rules,
                                                    mc.session.sampleRate);
        if (layout.isPlaced (index))
            clip->holdShift += gesture.timedOffset + clip->start - layout.starts[(size_t) index];
    }
    return true;
}
} // namespace

//==============================================================================
std::vector<int> MainComponent::selectedClipIndices() const
{
    // Indices come in clip order, not selection order.
    std::vector<int> indices;
    const auto& clips = session.edit.clips;
    for (size_t i = 0; i < clips.size(); ++i)
        if (timeline.selectedClipIds.count (clips[i].id) != 0)
            indices.push_back ((int) i);
    return indices;
}

vl::LineEdges MainComponent::lineEdgesOf (int clip) const
{
    return vl::lineEdges (session, timedLayout, timeline.isTimedView(), clip);
}

std::vector<int> MainComponent::linesToActOn (bool includeLeftOut)
{
    if (auto selected = selectedClipIndices(); ! selected.empty())
        return selected;

    // While playing, the timeline's playhead is used; when stopped, the source's next read
    // position.
    const bool playing = sessionSource.playing.load();
    const int64_t p = playing ? timeline.playhead : playbackPosition (*this);
    // A line that ended at most two seconds before the playhead still counts as near.
    const int64_t window = (int64_t) (2.0 * session.sampleRate);

    int best = -1, bestScore = 0;
    int64_t bestKey = 0;
    const auto& clips = session.edit.clips;

    for (size_t i = 0; i < clips.size(); ++i)
    {
        const auto& c = clips[i];
        // Left-out lines are considered only when the command can bring them back.
        if (c.struck && ! includeLeftOut)
            continue;
        const auto edges = lineEdgesOf ((int) i);
        if (! edges.placed())
            continue;

        // A line containing the playhead scores 4 more. A line on the current track scores 3
        // rather than 1. Ties go to the later start, or, for near lines, the later end. A line
        // containing the playhead on another track (5) beats a line on the current track that
        // ended one second ago (3).
        const bool inside = edges.left <= p && p < edges.right;
        const bool near = ! inside && p - edges.right >= 0 && p - edges.right <= window;
        if (! inside && ! near)
            continue;

        const int score = (inside ? 4 : 0) + (c.track == timeline.currentTrack ? 3 : 1);
        const int64_t key = inside ? edges.start : edges.right;
        if (best < 0 || score > bestScore || (score == bestScore && key > bestKey))
        {
            best = (int) i;
            bestScore = score;
            bestKey = key;
        }
    }

    if (best < 0)
    {
        showStatus (*this, "No line at the playhead: click the line first.");
        return {};
    }
    return { best };
}

//==============================================================================
void MainComponent::toggleBadTake()
{
    const auto lines = linesToActOn (true);
    if (lines.empty())
        return;

    auto& clips = session.edit.clips;
    // When every line is already struck, all are brought back, with bleed and cut cleared.
    // Otherwise all are struck; lines already struck stay so.
    const bool allStruck = everyLine (clips, lines, &vl::Clip::struck);

    for (int i : lines)
    {
        auto& c = clips[(size_t) i];
        if (allStruck)
            c.struck = c.bleed = c.cut = false;
        else
            c.struck = true;
    }

    retime();
    pushUndo (allStruck ? "Bring back take" : (lines.size() == 1 ? "Mark bad take" : "Mark bad takes"));
}

void MainComponent::setBadTake (int clipId)
{
    auto* clip = vl::findClip (session.edit.clips, clipId);
    if (clip == nullptr)
        return;

    // Bringing a take back also clears bleed and cut, so it is heard again.
    clip->struck = ! clip->struck;
    if (! clip->struck)
        clip->bleed = clip->cut = false;

    const bool struck = clip->struck;
    retime();
    pushUndo (struck ? "Mark bad take" : "Bring back take");
}

void MainComponent::toggleBleed()
{
    const auto lines = linesToActOn (true);
    if (lines.empty())
        return;

    auto& clips = session.edit.clips;
    // When every line is bleed, bleed and struck are cleared; otherwise all are marked bleed and
    // struck, and unlocked. The cut mark is cleared either way.
    const bool allBleed = everyLine (clips, lines, &vl::Clip::bleed);

    for (int i : lines)
    {
        auto& c = clips[(size_t) i];
        c.cut = false;
        c.struck = c.bleed = ! allBleed;
        if (! allBleed)
            c.detached = c.locked = false;
    }

    retime();
    if (allBleed)
        pushUndo ("Not bleed");
    else if (lines.size() == 1)
        pushUndo ("Mark as speaker bleed");
    else
        pushUndo ("Mark " + juce::String ((int) lines.size()) + " clips as speaker bleed");
}

//==============================================================================
void MainComponent::cutOutBleed (int clipId)
{
    std::vector<vl::ClipStretch> stretches;
    const int64_t shortest = vl::marginSamples (session.sampleRate, 10.0);

    for (const auto& c : session.edit.clips)
    {
        // A clipId of -1 takes every kept clip; any other value takes only that clip.
        if (c.struck || (clipId != -1 && c.id != clipId))
            continue;
        const auto* track = vl::trackOf (session, c);
        if (track == nullptr)
            continue;

        const auto& regions = track->bleedRegions;
        // The regions in [first, last) overlap the clip's audio; each is cut down to the part
        // inside the clip.
        const auto [first, last] = vl::overlappingRegions (regions, c.audioStart, c.audioEnd);
        for (size_t r = first; r < last; ++r)
        {
            const int64_t from = std::max (regions[r].start, c.audioStart);
            const int64_t to = std::min (regions[r].end, c.audioEnd);
            // Overlaps no longer than the shortest length are skipped.
            if (to - from > shortest)
                stretches.push_back ({ c.id, from, to });
        }
    }

    // Within a clip, the latest stretch goes first so that the clip's earlier part keeps its id.
    std::sort (stretches.begin(), stretches.end(), [] (const vl::ClipStretch& a, const vl::ClipStretch& b)
               { return std::make_tuple (a.id, -a.from) < std::make_tuple (b.id, -b.from); });

    // Passes true, where the stretch cut in the clipboard file passes false.
    const int cut = vl::cutStretchesOut (session.edit.clips, stretches, true, session.edit.nextId,
                                         vl::shortestCutPiece (session.sampleRate));
    if (cut == 0)
    {
        showStatus (*this, "No coloured bleed inside the clips to cut out.");
        return;
    }

    retime();
    pushUndo ("Cut out " + juce::String (cut) + (cut == 1 ? " stretch" : " stretches") + " of bleed");
}

int MainComponent::cutOutOfClip (int clipId, int64_t from, int64_t to, bool bleed)
{
    return vl::cutStretchOut (session.edit.clips, clipId, from, to, bleed, session.edit.nextId,
                              vl::shortestCutPiece (session.sampleRate));
}

int MainComponent::splitClipAt (int clipId, int64_t at, int64_t minPiece)
{
    return vl::splitInPlace (session.edit.clips, clipId, at, session.edit.nextId, minPiece);
}

//==============================================================================
void MainComponent::splitSelection()
{
    // A stretch needs positive length and at least one lane; without one, the split happens at the
    // playhead.
    const bool hasSelection = timeline.selectionStart < timeline.selectionEnd
                           && timeline.selectionLastLane >= timeline.selectionFirstLane;
    if (! hasSelection)
    {
        splitAtPlayhead();
        return;
    }

    // Used both as the keep-out distance from each clip edge and as the smallest piece a split may
    // leave.
    const int64_t spare = vl::marginSamples (session.sampleRate, 5.0);
    int splits = 0;

    // The start edge is split first, then the end edge. Re-timing between the two passes means the
    // second works from the already split clips.
    for (const int64_t edge : { timeline.selectionStart, timeline.selectionEnd })
    {
        std::vector<std::pair<int, int64_t>> cuts;  // (id, source position)
        const auto& clips = session.edit.clips;
        for (size_t i = 0; i < clips.size(); ++i)
        {
            const auto& c = clips[i];
            if (c.track < timeline.selectionFirstLane || c.track > timeline.selectionLastLane || c.struck)
                continue;
            const auto edges = lineEdgesOf ((int) i);
            // Only a clip on the selected lanes that crosses the edge, with spare room on both
            // sides, is split there; the edge is turned into a recording position.
            if (edges.placed() && edges.left + spare < edge && edge < edges.right - spare)
                cuts.emplace_back (c.id, c.audioStart + edge - edges.left);
        }

        for (const auto& [id, at] : cuts)
            if (splitClipAt (id, at, spare) >= 0)
                ++splits;
        retime();
    }

    if (splits == 0)
        showStatus (*this, "No clip crosses the edges of the selection: nothing to split.");
    else
        pushUndo (splits == 1 ? juce::String ("Split") : "Split " + juce::String (splits) + " clips");
}

void MainComponent::splitAtPlayhead()
{
    if (session.tracks.empty())
        return;

    const int64_t p = playbackPosition (*this);
    const auto& clips = session.edit.clips;
    std::vector<int> candidates;
    for (size_t i = 0; i < clips.size(); ++i)
    {
        const auto edges = lineEdgesOf ((int) i);
        if (edges.placed() && edges.left < p && p < edges.right)
            candidates.push_back ((int) i);
    }

    // The clip at the playhead is chosen by: the selected one first, then one on the current
    // track, then the only candidate.
    int chosen = -1;
    for (int i : candidates)
        if (timeline.selectedClipIds.count (clips[(size_t) i].id) != 0)
        {
            chosen = i;
            break;
        }
    if (chosen < 0)
        for (int i : candidates)
            if (clips[(size_t) i].track == timeline.currentTrack)
            {
                chosen = i;
                break;
            }
    if (chosen < 0 && candidates.size() == 1)
        chosen = candidates.front();

    if (candidates.empty())
    {
        showStatus (*this, "Double-click inside a clip to put the playhead there, then split (Ctrl+E). Or drag over a "
                           "stretch to select it.");
        return;
    }
    if (chosen < 0)
    {
        showStatus (*this, "More than one speaker has a clip at the playhead: click the one to split.");
        return;
    }

    const auto& c = clips[(size_t) chosen];
    // The playhead's distance past the line's start is added to the clip's played start, giving
    // the split point in the recording.
    const int64_t at = c.start + (p - lineStartOf (*this, chosen));
    const int newId = splitClipAt (c.id, at, vl::marginSamples (session.sampleRate, 10.0));
    if (newId < 0)
    {
        showStatus (*this, "Too close to the clip's edge to split there.");
        return;
    }

    // The new piece, the one returned by the split, becomes the selection.
    timeline.selectedClipIds = { newId };
    retime();
    pushUndo ("Split line");
}

void MainComponent::joinClips()
{
    const auto selected = selectedClipIndices();
    if (selected.empty())
        return;

    auto& clips = session.edit.clips;
    // The first selected clip joins the earliest clip on its track that starts at or after its
    // end, comparing recording positions.
    const auto& clip = clips[(size_t) selected.front()];

    int partner = -1;
    for (size_t j = 0; j < clips.size(); ++j)
    {
        const auto& other = clips[j];
        if ((int) j != selected.front() && other.track == clip.track && other.start >= clip.end
            && (partner < 0 || other.start < clips[(size_t) partner].start))
            partner = (int) j;
    }
    if (partner < 0)
        return;

    // The joined clip plays everything between the two: never bring a cut stretch back that way.
    const auto& next = clips[(size_t) partner];
    const bool acrossCut = std::any_of (clips.begin(), clips.end(), [&] (const vl::Clip& c)
    {
        // The join is refused if the partner is itself cut, or if a cut clip on the track begins
        // in the audio before the partner and ends after the first clip's audio end.
        return c.cut && &c != &clip && c.track == clip.track
            && (&c == &next || (c.audioStart < next.audioStart && clip.audioEnd < c.audioEnd));
    });
    if (acrossCut)
    {
        showStatus (*this, "A cut lies between these clips: joining them would bring the cut audio back.");
        return;
    }

    auto& joined = clips[(size_t) selected.front()];
    // The partner's fields are copied before it is erased, because next refers into the same
    // vector.
    joined.end = next.end;
    joined.audioEnd = next.audioEnd;
    joined.fadeOut = next.fadeOut;
    joined.fadeOutCurve = next.fadeOutCurve;
    joined.fadeOutPivot = next.fadeOutPivot;
    timeline.selectedClipIds.erase (next.id);
    clips.erase (clips.begin() + partner);

    retime();
    pushUndo ("Join clips");
}

void MainComponent::toggleAnchor()
{
    // Anchoring works only in the Timed view.
    if (! timeline.isTimedView())
    {
        showStatus (*this, "Anchor clips in the Timed view (Tab).");
        return;
    }

    // Left-out lines are not picked from the playhead, and struck lines in the selection are
    // skipped below.
    const auto lines = linesToActOn (false);
    if (lines.empty())
        return;

    auto& clips = session.edit.clips;
    const bool allAnchored = everyLine (clips, lines, &vl::Clip::pinned);

    for (int i : lines)
    {
        auto& c = clips[(size_t) i];
        if (c.struck)
            continue;
        // Anchoring pins and locks the line at its current timed start, so it stays put; removing
        // the anchor clears both. Either way the line is attached again.
        c.pinned = c.locked = ! allAnchored;
        c.detached = false;
        if (! allAnchored && timedLayout.isPlaced (i))
            c.lockedAt = timedLayout.starts[(size_t) i];
    }

    retime();
    pushUndo (allAnchored ? "Remove anchor" : "Anchor clip");
}

//==============================================================================
void MainComponent::trimLine (int clipId, bool atEnd, int64_t position, bool final)
{
    if (! applyTrim (*this, clipId, atEnd, position))
        return;

    retime();
    if (final)
    {
        // Setting the id to -1 ends the gesture, so the next drag records fresh start values.
        trimGesture.id = -1;
        pushUndo ("Trim line");
    }
}

void MainComponent::trimKeepingFade (int clipId, bool atEnd, int64_t edge, int64_t fadeEdge, bool final)
{
    if (! applyTrim (*this, clipId, atEnd, edge))
        return;

    // The clip exists here because applyTrim just found it.
    auto* clip = vl::findClip (session.edit.clips, clipId);
    const int64_t length = clip->audioEnd - clip->audioStart;
    // The fade keeps its edge on the audio while the clip edge moves. With audioEnd 10000 and the
    // fade edge at 9000, the fade-out is 1000, capped to what the fade-in leaves.
    if (atEnd)
        clip->fadeOut =
            std::clamp<int64_t> (clip->audioEnd - fadeEdge, 0, std::max<int64_t> (0, length - clip->fadeIn));
    else
        clip->fadeIn =
            std::clamp<int64_t> (fadeEdge - clip->audioStart, 0, std::max<int64_t> (0, length - clip->fadeOut));

    retime();
    if (final)
    {
        trimGesture.id = -1;
        pushUndo ("Trim the clip, keeping the fade");
    }
}

void MainComponent::setFade (int clipId, bool fadeOut, int64_t length, bool final)
{
    auto* clip = vl::findClip (session.edit.clips, clipId);
    if (clip == nullptr)
        return;

    // A fade may use only the length the other fade leaves. With a length of 1000 and a fade-in of
    // 300, a requested fade-out of 900 becomes 700; a negative request becomes 0.
    const int64_t other = fadeOut ? clip->fadeIn : clip->fadeOut;
    const int64_t room = std::max<int64_t> (0, clip->audioEnd - clip->audioStart - other);
    (fadeOut ? clip->fadeOut : clip->fadeIn) = std::min (std::max<int64_t> (length, 0), room);

    retime();
    // A final length below one sample is labelled as removing the fade.
    if (final)
        pushUndo (length < 1 ? "Remove fade" : (fadeOut ? "Fade out" : "Fade in"));
}

void MainComponent::setFadeShape (int clipId, bool fadeOut, float curve, float pivot, bool final)
{
    auto* clip = vl::findClip (session.edit.clips, clipId);
    if (clip == nullptr)
        return;

    // A non-finite curve falls back to 0 and a non-finite pivot to 0.5. Otherwise the curve is
    // kept within -1 to 1 and the pivot within 0.05 to 0.95.
    curve = std::isfinite (curve) ? juce::jlimit (-1.0f, 1.0f, curve) : 0.0f;
    pivot = std::isfinite (pivot) ? juce::jlimit (0.05f, 0.95f, pivot) : 0.5f;
    (fadeOut ? clip->fadeOutCurve : clip->fadeInCurve) = curve;
    (fadeOut ? clip->fadeOutPivot : clip->fadeInPivot) = pivot;

    retime();
    if (final)
        pushUndo (fadeOut ? "Fade out shape" : "Fade in shape");
}

//==============================================================================
void MainComponent::moveLine (int clipId, int64_t timedStart, bool final, bool withFollowing)
{
    auto& clips = session.edit.clips;
    auto* clip = vl::findClip (clips, clipId);
    if (clip == nullptr)
        return;

    const int index = indexOf (clips, clip);
    const bool placed = timedLayout.isPlaced (index);

    // At a drag's start it records where the line began (its timed start, or the requested
    // position when unplaced). It also records each locked, unpinned, kept, placed clip at or
    // after that point, with its lockedAt, to move with it.
    if (moveGesture.id != clipId)
    {
        moveGesture.id = clipId;
        moveGesture.start = placed ? timedLayout.starts[(size_t) index] : timedStart;
        moveGesture.following.clear();
        for (size_t j = 0; j < clips.size(); ++j)
        {
            const auto& c = clips[j];
            if ((int) j != index && c.locked && ! c.pinned && ! c.struck && timedLayout.isPlaced ((int64_t) j)
                && timedLayout.starts[j] >= moveGesture.start)
                moveGesture.following.emplace_back (c.id, c.lockedAt);
        }
    }

    const int64_t head = clip->headLength();
    // timedStart refers to the played start; left is where the clip's audio begins on the
    // timeline.
    int64_t left = timedStart - head;

    if (timeline.rippleEdit)
    {
        // A ripple move is limited only to not going before 0.
        left = std::max<int64_t> (left, 0);
    }
    else if (placed)
    {
        // Neighbours are measured from where the line was when the drag began.
        const int64_t from = moveGesture.start - head;
        bool hasPrev = false, hasNext = false;
        int64_t prev = 0, next = 0;
        for (size_t j = 0; j < clips.size(); ++j)
        {
            const auto& c = clips[j];
            if ((int) j == index || c.track != clip->track || c.struck || ! timedLayout.isPlaced ((int64_t) j))
                continue;
            const int64_t edge = timedLayout.starts[j] - c.headLength();
            // prev is the nearest left edge on the track at or before where the line started, and
            // next the nearest one after.
            if (edge <= from && (! hasPrev || edge > prev))
            {
                prev = edge;
                hasPrev = true;
            }
            else if (edge > from && (! hasNext || edge < next))
            {
                next = edge;
                hasNext = true;
            }
        }

        // The gap is at least one sample even at a zero sample rate.
        const int64_t gap = std::max<int64_t> (1, vl::marginSamples (session.sampleRate, 10.0));
        if (hasPrev)
            left = std::max (left, prev + gap);
        // When the following lines move too, the next line does not block the move.
        if (hasNext && ! withFollowing)
            left = std::min (left, next - gap);
        left = std::max<int64_t> (left, 0);
    }

    clip->locked = true;
    // A line moved alone is detached, so it moves no other line.
    clip->detached = ! withFollowing;
    clip->lockedAt = left + head;

    // The following lines shift by how far this line moved from the drag's start. A start of 48000
    // dragged to 60000 shifts them by 12000; none goes below its own head length.
    const int64_t shift = withFollowing ? clip->lockedAt - moveGesture.start : 0;
    for (const auto& [id, lockedAt] : moveGesture.following)
        if (auto* c = vl::findClip (clips, id))
            c->lockedAt = std::max (c->headLength(), lockedAt + shift);

    retime();
    if (final)
    {
        moveGesture.id = -1;
        pushUndo (withFollowing ? "Move line (and the lines after it)" : "Move line");
    }
}

void MainComponent::selectAdjacentLine (int direction)
{
    if (session.tracks.empty())
        return;

    std::vector<std::pair<int64_t, int>> lines;
    for (size_t i = 0; i < session.edit.clips.size(); ++i)
        if (const auto start = lineStartOf (*this, (int) i); start >= 0)
            lines.emplace_back (start, (int) i);
    std::sort (lines.begin(), lines.end());

    const int64_t p = playbackPosition (*this);
    // The margin keeps the line at the playhead itself from being chosen again.
    const int64_t e = vl::marginSamples (session.sampleRate, 20.0);
    int chosen = -1;
    int64_t chosenStart = 0;

    // Backward takes the last start before the playhead minus the margin; forward takes the first
    // start after the playhead plus the margin. Nothing happens at either end.
    if (direction < 0)
    {
        for (const auto& [start, i] : lines)
            if (start < p - e)
            {
                chosen = i;
                chosenStart = start;
            }
    }
    else
    {
        for (const auto& [start, i] : lines)
            if (start > p + e)
            {
                chosen = i;
                chosenStart = start;
                break;
            }
    }
    if (chosen < 0)
        return;

    const auto& clip = session.edit.clips[(size_t) chosen];
    // The line becomes the sole selection and its track the current track; playback seeks there
    // and the view scrolls to show it.
    timeline.selectedClipIds = { clip.id };
    timeline.currentTrack = clip.track;
    seekTo (chosenStart);
    timeline.ensureVisible (chosenStart);
    updateInfoLine();
    timeline.repaint();
}
