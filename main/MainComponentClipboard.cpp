/*
 * Handles copy, cut, delete, paste and duplicate. Each works on one of two selections: a time
 * stretch over a range of lanes, or, when there is no stretch, the selected whole clips. Copying
 * fills clipboard with CopiedClip pieces that refer to ranges of a track's recording, each with an
 * offset from the left of the copied span, and sets clipboardLength. Cutting copies first, then
 * leaves whole clips out or cuts the stretch out of the clips. Pasting drops pieces the session
 * cannot hold and works only in the Timed view. It adds locked, pasted clips at the position plus
 * each offset; a paste finds free room for them, while a duplicate shifts later locked clips right
 * instead. Duplicating copies, then pastes just after the copied material.
 */
#include "main/MainComponent.h"

#include "main/LineEdits.h"

#include <algorithm>

// Copy, cut, paste and duplicate. The clipboard holds pieces of recordings by reference, never audio.

namespace
{
bool hasTimeSelection (const vl::TimelineView& view)
{
    // A stretch needs positive length and at least one lane. After a cut, lanes are set to first 0
    // and last -1, which reads as no selection.
    return view.selectionStart < view.selectionEnd && view.selectionLastLane >= view.selectionFirstLane;
}

bool onSelectedLanes (const vl::TimelineView& view, const vl::Clip& clip)
{
    return clip.track >= view.selectionFirstLane && clip.track <= view.selectionLastLane;
}

/** Calls fn (clip, edges, l, r) for each kept, placed clip on the selected lanes, in clip order,
    whose audio meets the time selection: [l, r) is the part of it inside, on the timeline. */
template <typename Fn>
void forEachClipInStretch (const MainComponent& mc, Fn&& fn)
{
    const auto& view = mc.timeline;
    const auto& clips = mc.session.edit.clips;
    for (size_t i = 0; i < clips.size(); ++i)
    {
        const auto& c = clips[i];
        const auto edges = mc.lineEdgesOf ((int) i);
        // Left-out clips and clips not placed in the current view are never copied or cut.
        if (! onSelectedLanes (view, c) || c.struck || ! edges.placed())
            continue;

        // [l, r) is the overlap of the selection and the line. With selection 100 to 500 and a
        // line from 300 to 800, l is 300 and r is 500.
        const int64_t l = std::max (view.selectionStart, edges.left), r = std::min (view.selectionEnd, edges.right);
        if (l < r)
            fn (c, edges, l, r);
    }
}

double seconds (const MainComponent& mc, int64_t samples)
{
    // A sample rate of zero or less gives 0 s rather than dividing by it.
    return mc.session.sampleRate > 0.0 ? (double) samples / mc.session.sampleRate : 0.0;
}

/** A piece fits the session when its track exists and its audio lies inside that track's recording. */
bool fitsSession (const vl::Session& session, const MainComponent::CopiedClip& piece)
{
    if (piece.track < 0 || (size_t) piece.track >= session.tracks.size())
        return false;
    const auto& audio = session.tracks[(size_t) piece.track].audio;
    const int64_t length = audio != nullptr ? audio->size() : 0;
    // The audio range must be non-empty and inside the recording, and the played range must lie
    // within the audio range.
    return 0 <= piece.audioStart && piece.audioStart < piece.audioEnd && piece.audioEnd <= length
        && piece.audioStart <= piece.start && piece.start <= piece.end && piece.end <= piece.audioEnd;
}
} // namespace

void MainComponent::copySelection()
{
    // Each copy replaces the clipboard; a failed copy leaves it empty.
    clipboard.clear();
    clipboardLength = 0;

    if (! hasTimeSelection (timeline))
    {
        const auto& clips = session.edit.clips;
        int64_t first = 0, last = 0;
        for (size_t i = 0; i < clips.size(); ++i)
        {
            const auto& c = clips[i];
            const auto edges = lineEdgesOf ((int) i);
            if (timeline.selectedClipIds.count (c.id) == 0 || ! edges.placed() || c.struck)
                continue;

            // The offset holds the absolute left edge for now; it is rebased below once the
            // earliest edge is known.
            clipboard.push_back (
                { c.track, c.audioStart, c.audioEnd, c.start, c.end, c.fadeIn, c.fadeOut, edges.left });
            // The first piece seeds the span; later pieces widen it.
            first = clipboard.size() == 1 ? edges.left : std::min (first, edges.left);
            last = clipboard.size() == 1 ? edges.right : std::max (last, edges.right);
        }
        // Offsets become relative to the earliest left edge. Clips spanning 1000 to 2000 and 3000
        // to 3500 give offsets 0 and 2000 and a length of 2500.
        for (auto& piece : clipboard)
            piece.offset -= first;
        clipboardLength = last - first;
    }
    else
    {
        const int64_t s = timeline.selectionStart, e = timeline.selectionEnd;
        forEachClipInStretch (*this, [&] (const vl::Clip& c, const vl::LineEdges& edges, int64_t l, int64_t r)
        {
            CopiedClip piece;
            piece.track = c.track;
            // The piece's audio is found by shifting the clip's start by how far l and r lie past
            // the line's start.
            piece.audioStart = c.start + (l - edges.start);
            piece.audioEnd = c.start + (r - edges.start);
            // The piece plays the part of the clip's played range that falls inside it. With no
            // overlap it plays all of its audio.
            piece.start = std::max (c.start, piece.audioStart);
            piece.end = std::min (c.end, piece.audioEnd);
            if (piece.start >= piece.end)
            {
                piece.start = piece.audioStart;
                piece.end = piece.audioEnd;
            }
            // Offsets count from the selection start, so a stretch that begins in silence keeps
            // that silence on paste.
            piece.offset = l - s;
            clipboard.push_back (piece);
        });
        // The length is the whole selection, not just the audio found in it.
        clipboardLength = e - s;
    }

    if (clipboard.empty())
    {
        clipboardLength = 0;
        statusLine.setText ("Nothing to copy: drag over a stretch, or click a clip.", juce::dontSendNotification);
        return;
    }
    statusLine.setText (vl::copiedText ((int) clipboard.size(), seconds (*this, clipboardLength)),
                        juce::dontSendNotification);
}

void MainComponent::cutSelection (bool cut)
{
    auto& clips = session.edit.clips;
    const juce::String label = cut ? "Cut" : "Delete";

    if (! hasTimeSelection (timeline))
    {
        // Without a stretch, cut and delete act on whole selected clips.
        const auto selected = selectedClipIndices();
        if (selected.empty())
        {
            statusLine.setText ("Drag over a stretch of the timeline to select it, or click a clip, then cut.",
                                juce::dontSendNotification);
            return;
        }
        if (cut)
            copySelection();

        for (int i : selected)
        {
            auto& c = clips[(size_t) i];
            // Whole clips are not erased; they are marked cut and left out, and unlocked, so undo
            // and bring-back can restore them.
            c.cut = c.struck = true;
            c.locked = c.detached = false;
        }
        timeline.selectedClipIds.clear();
        retime();
        pushUndo (label);
        return;
    }

    if (cut)
        copySelection();

    std::vector<vl::ClipStretch> noted;
    const int64_t s = timeline.selectionStart, e = timeline.selectionEnd;
    forEachClipInStretch (*this,
                          [&] (const vl::Clip& c, const vl::LineEdges& edges, int64_t l, int64_t r) {
                              // Timeline positions become recording positions relative to the
                              // line's left edge.
                              noted.push_back ({ c.id, c.audioStart + l - edges.left, c.audioStart + r - edges.left });
                          });

    // Passes false where the bleed command passes true. The count decides the message and whether
    // anything was done.
    const int done =
        vl::cutStretchesOut (clips, noted, false, session.edit.nextId, vl::shortestCutPiece (session.sampleRate));

    // When nothing was cut, the selection stays and no undo step is made.
    if (done == 0)
    {
        statusLine.setText ("No audio in the selected stretch to cut.", juce::dontSendNotification);
        return;
    }

    timeline.selectedClipIds.clear();
    // Clearing the stretch this way makes hasTimeSelection false.
    timeline.selectionStart = timeline.selectionEnd = 0;
    timeline.selectionFirstLane = 0;
    timeline.selectionLastLane = -1;
    timeline.repaint();
    retime();
    // The label gives the stretch in seconds with two decimals, for example "Cut 1.50 s".
    pushUndo (label + " " + juce::String (seconds (*this, e - s), 2) + " s");
}

void MainComponent::pasteClips (int64_t position, bool duplicate)
{
    // Pieces copied from another session may name tracks or audio this one doesn't have.
    clipboard.erase (std::remove_if (clipboard.begin(), clipboard.end(),
                                     [this] (const CopiedClip& piece) { return ! fitsSession (session, piece); }),
                     clipboard.end());
    if (clipboard.empty())
    {
        clipboardLength = 0;
        statusLine.setText ("Nothing copied yet: select a stretch or a clip and press Ctrl+C.",
                            juce::dontSendNotification);
        return;
    }
    // The Original view ties clips to their recording times, so pasting is refused there.
    if (! timeline.isTimedView())
    {
        statusLine.setText ("Paste in the Timed view (Tab): there every clip can go anywhere.",
                            juce::dontSendNotification);
        return;
    }

    timeline.selectedClipIds.clear();
    auto& clips = session.edit.clips;
    // When duplicating, the piece at this index stays attached to the lines around it; every other
    // pasted clip is detached.
    size_t chain = 0;

    if (duplicate)
    {
        // A duplicate makes room: each locked, unpinned, kept, placed clip whose left edge is at
        // or after the paste point moves right by the clipboard length.
        for (size_t i = 0; i < clips.size(); ++i)
        {
            auto& c = clips[i];
            const auto edges = lineEdgesOf ((int) i);
            if (c.locked && ! c.pinned && ! c.struck && edges.placed() && edges.left >= position)
                c.lockedAt += clipboardLength;
        }

        // Where the piece began in the recordings as synced: its track's offset plus its start.
        const auto originalStart = [this] (const CopiedClip& piece)
        {
            const auto& syncs = session.edit.syncs;
            return ((size_t) piece.track < syncs.size() ? syncs[(size_t) piece.track].offset : 0) + piece.start;
        };
        // The chain piece is the one with the latest original start; a tie goes to the later
        // piece.
        for (size_t k = 1; k < clipboard.size(); ++k)
            if (originalStart (clipboard[k]) >= originalStart (clipboard[chain]))
                chain = k;
    }

    // The taken spans of every track, from the layout before the paste plus the pieces already
    // pasted: a pasted piece is locked and detached, so it moves no other line, and its left edge
    // lands exactly where it is put. The layout and the render plan are made once, at the end.
    std::vector<std::vector<vl::SampleRange>> taken (session.tracks.size());
    // Only a plain paste needs the taken spans, because a duplicate has already shifted later
    // clips out of the way.
    if (! duplicate)
    {
        for (size_t i = 0; i < clips.size(); ++i)
        {
            const auto edges = lineEdgesOf ((int) i);
            // Spans are sorted by start, which the insert with upper_bound below relies on to keep
            // them ordered.
            if (const int t = clips[i].track; edges.placed() && t >= 0 && (size_t) t < taken.size())
                taken[(size_t) t].push_back ({ edges.left, edges.right });
        }
        for (auto& spans : taken)
            std::sort (spans.begin(), spans.end(), [] (const vl::SampleRange& a, const vl::SampleRange& b)
                       { return a.start < b.start; });
    }

    for (size_t k = 0; k < clipboard.size(); ++k)
    {
        const auto& piece = clipboard[k];
        vl::Clip c;
        // Each pasted clip takes a fresh id from the edit's counter.
        c.id = session.edit.nextId++;
        c.track = piece.track;
        c.start = piece.start;
        c.end = piece.end;
        c.audioStart = piece.audioStart;
        c.audioEnd = piece.audioEnd;
        c.fadeIn = piece.fadeIn;
        c.fadeOut = piece.fadeOut;
        c.locked = true;
        c.pasted = true;
        c.detached = ! (duplicate && k == chain);

        // Where the piece's audio begins on the timeline.
        int64_t left = position + piece.offset;
        if (! duplicate)
        {
            const int64_t length = piece.audioEnd - piece.audioStart;
            auto& spans = taken[(size_t) piece.track];
            // The piece moves to the nearest free spot on its track. Its span is then added in
            // order, so later pieces in this paste avoid it too.
            left = vl::nearestFreeSpot (spans, left, length);
            spans.insert (std::upper_bound (spans.begin(), spans.end(), left,
                                            [] (int64_t v, const vl::SampleRange& s) { return v < s.start; }),
                          { left, left + length });
        }
        // lockedAt points at the played start, not the audio start. With audioStart 100, start 150
        // and left 5000, lockedAt is 5050.
        c.lockedAt = c.start + left - c.audioStart;

        clips.push_back (std::move (c));
        // The pasted clips replace the previous selection.
        timeline.selectedClipIds.insert (clips.back().id);
    }

    retime();
    const int n = (int) clipboard.size();
    if (duplicate)
        pushUndo (n == 1 ? juce::String ("Duplicate clip") : "Duplicate " + juce::String (n) + " clips");
    else
        pushUndo (n == 1 ? juce::String ("Paste clip") : "Paste " + juce::String (n) + " clips");
}

void MainComponent::duplicateClips()
{
    // Both are read before copying and pasting, so the copy can be placed right after the stretch
    // and the stretch moved onto it afterwards.
    const bool hadSelection = hasTimeSelection (timeline);
    const int64_t selectionEnd = timeline.selectionEnd;

    copySelection();
    if (clipboard.empty())
        return;

    if (! timeline.isTimedView())
    {
        statusLine.setText ("Duplicate in the Timed view (Tab).", juce::dontSendNotification);
        return;
    }

    int64_t position = 0;
    if (hadSelection)
    {
        position = selectionEnd;
    }
    else
    {
        // Without a stretch, the copy lands after the rightmost right edge of the selected placed
        // clips, or at 0 if none is placed.
        const auto& clips = session.edit.clips;
        for (size_t i = 0; i < clips.size(); ++i)
            if (const auto edges = lineEdgesOf ((int) i);
                edges.placed() && timeline.selectedClipIds.count (clips[i].id) != 0)
                position = std::max (position, edges.right);
    }

    pasteClips (position, true);

    // The stretch moves onto the copy, so repeating duplicate keeps stacking. A stretch from 1000
    // to 2000 becomes 2000 to 3000.
    if (hadSelection)
    {
        timeline.selectionStart = position;
        timeline.selectionEnd = position + clipboardLength;
        timeline.repaint();
    }
}
