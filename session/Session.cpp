/*
 * Helpers for the session model: field-by-field comparisons that EditState's equality is built
 * from, lookups of tracks and clips, clip splitting, and copying of saved settings into a live
 * session. tracksKey folds letter case through the C library's UTF-8 character tables so that
 * paths differing only in case give one key. The only state kept between calls is the counter
 * behind track identities and the cached locale; every other function works only on its arguments.
 */
#include "Session.h"

#include <algorithm>
#include <atomic>

#include <clocale>
#include <cwctype>
#include <locale.h>

namespace vl
{

namespace
{
/** The C library's Unicode character tables, whatever locale the process runs in: the plain "C"
    locale lower-cases ASCII only. Made once, never freed; null when the system lacks it. */
locale_t unicodeCType()
{
    // A function-local static is initialised once even when several threads call at once; a base
    // of (locale_t) 0 makes newlocale build a fresh object rather than change an existing one.
    static const locale_t locale = ::newlocale (LC_CTYPE_MASK, "C.UTF-8", (locale_t) 0);
    return locale;
}

/** Folds letter case for every script the tables know: upper then lower case, so that letters with
    two lower forms (final sigma, the long s) and title-case letters meet on one form. ASCII folds
    to its lower case, as the framework's lower-casing does. */
juce::String foldedCase (const juce::String& text)
{
    const auto locale = unicodeCType();

    // Without the UTF-8 tables, folding falls back to the framework's lower-casing, which is the
    // same fold for ASCII.
    if (locale == (locale_t) 0)
        return text.toLowerCase();

    juce::String folded;
    folded.preallocateBytes (text.getNumBytesAsUTF8());

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        // getAndAdvance yields one whole code point, so multi-byte characters are folded as single
        // letters.
        const auto c = (wint_t) p.getAndAdvance();
        folded += (juce::juce_wchar) ::towlower_l (::towupper_l (c, locale), locale);
    }

    return folded;
}
} // namespace

uint64_t newTrackIdentity() noexcept
{
    // Pre-increment makes the first identity 1, so 0 is never handed out.
    static std::atomic<uint64_t> counter { 0 };
    return ++counter;
}

int trackIndexOf (const Session& session, uint64_t identity) noexcept
{
    for (size_t i = 0; i < session.tracks.size(); ++i)
        if (session.tracks[i].identity == identity)
            return (int) i;
    return -1;
}

SyncMethod toSyncMethod (int32_t value) noexcept
{
    // Only 0 (Reference) to 4 (ByHand) are known; for example 7 or -1 reads as Reference.
    return value >= (int32_t) SyncMethod::Reference && value <= (int32_t) SyncMethod::ByHand
               ? (SyncMethod) value
               : SyncMethod::Reference;
}

//==============================================================================
bool sameClip (const Clip& a, const Clip& b) noexcept
{
    return a.id == b.id && a.track == b.track && a.start == b.start && a.end == b.end
           && a.audioStart == b.audioStart && a.audioEnd == b.audioEnd && a.struck == b.struck
           && a.locked == b.locked && a.lockedAt == b.lockedAt && a.detached == b.detached
           && a.pinned == b.pinned && a.pasted == b.pasted && a.bleed == b.bleed && a.cut == b.cut
           && a.fadeIn == b.fadeIn && a.fadeOut == b.fadeOut && a.fadeInCurve == b.fadeInCurve
           && a.fadeOutCurve == b.fadeOutCurve && a.gainDb == b.gainDb && a.pitch == b.pitch
           && a.warp == b.warp && a.fadeInPivot == b.fadeInPivot && a.fadeOutPivot == b.fadeOutPivot
           && a.holdShift == b.holdShift;
}

static bool sameSync (const TrackSync& a, const TrackSync& b) noexcept
{
    return a.offset == b.offset && a.maxPause == b.maxPause && a.drift == b.drift
           && a.driftCentre == b.driftCentre;
}

bool sameMarker (const Marker& a, const Marker& b) noexcept
{
    return a.id == b.id && a.name == b.name && a.track == b.track && a.src == b.src && a.at == b.at;
}

static bool sameRules (const TimingRules& a, const TimingRules& b) noexcept
{
    return a.maxPause == b.maxPause && a.minReply == b.minReply && a.maxReply == b.maxReply
           && a.fixOverlap == b.fixOverlap && a.leadIn == b.leadIn && a.tail == b.tail && a.fade == b.fade;
}

bool EditState::operator== (const EditState& other) const noexcept
{
    // The sizes are checked first because the three-iterator std::equal calls below would
    // otherwise read past the end of a shorter vector; markers use the four-iterator form, which
    // compares lengths itself. nextId is deliberately not compared.
    return clips.size() == other.clips.size() && syncs.size() == other.syncs.size()
           && sameRules (rules, other.rules)
           && std::equal (markers.begin(), markers.end(), other.markers.begin(), other.markers.end(), sameMarker)
           && std::equal (clips.begin(), clips.end(), other.clips.begin(), sameClip)
           && std::equal (syncs.begin(), syncs.end(), other.syncs.begin(), sameSync);
}

//==============================================================================
int32_t Session::openRetakeCount() const
{
    int32_t count = 0;

    // Each entry is counted on its own when some entry with the same clip id is not dismissed, so
    // two entries for one open line count twice.
    for (const auto& retake : retakes)
    {
        const bool someOpen = std::any_of (retakes.begin(), retakes.end(), [&] (const Retake& r)
                                           { return r.id == retake.id && ! r.dismissed; });
        const auto* clip = findClip (edit.clips, retake.id);

        if (someOpen && clip != nullptr && ! clip->struck)
            ++count;
    }

    return count;
}

int64_t Session::originalLength() const
{
    int64_t length = 0;

    for (size_t i = 0; i < tracks.size(); ++i)
    {
        // A track without a sync entry sits at offset 0, and a track without audio adds no
        // samples; starting from 0 keeps the result at least 0 even with negative offsets.
        const int64_t offset = i < edit.syncs.size() ? edit.syncs[i].offset : 0;
        const int64_t samples = tracks[i].audio != nullptr ? tracks[i].audio->size() : 0;
        length = std::max (length, offset + samples);
    }

    return length;
}

juce::String Session::tracksKey() const
{
    juce::StringArray paths;

    for (const auto& track : tracks)
        paths.add (track.audio != nullptr ? foldedCase (track.audio->path) : juce::String());

    // Sorting makes the key independent of track order before the paths are joined with "|" and
    // hashed.
    std::sort (paths.begin(), paths.end(), [] (const juce::String& a, const juce::String& b)
               { return a.compare (b) < 0; });

    return juce::String::toHexString (paths.joinIntoString ("|").hashCode64());
}

//==============================================================================
Clip* findClip (std::vector<Clip>& clips, int32_t id) noexcept
{
    auto it = std::find_if (clips.begin(), clips.end(), [id] (const Clip& c) { return c.id == id; });
    return it != clips.end() ? &*it : nullptr;
}

const Clip* findClip (const std::vector<Clip>& clips, int32_t id) noexcept
{
    // The const overload reuses the mutable search; nothing is written through the cast.
    return findClip (const_cast<std::vector<Clip>&> (clips), id);
}

int32_t splitClip (std::vector<Clip>& clips, int32_t id, int64_t at, int32_t& nextId, int64_t minimum)
{
    auto it = std::find_if (clips.begin(), clips.end(), [id] (const Clip& c) { return c.id == id; });

    if (it == clips.end())
        return -1;

    Clip& q = *it;

    // Example: audioStart 0, audioEnd 1000, at 500, minimum 10 gives parts of 500 and 500 samples,
    // so the split goes ahead.
    if (at - q.audioStart < minimum || q.audioEnd - at < minimum)
        return -1;

    Clip r = q;
    r.id = nextId++;
    // The new right part starts unlocked, attached and unpinned, whatever the original was.
    r.locked = r.detached = r.pinned = false;
    r.audioStart = at;
    r.start = std::max (q.start, at);
    // A split at or past the line's end leaves the right part as tail audio, ending at audioEnd.
    r.end = at < q.end ? q.end : q.audioEnd;

    // With fadeIn 200 and a split at 500, the fade lies wholly in the left part, so r.fadeIn is 0
    // and its curve resets.
    r.fadeIn = std::max<int64_t> (0, q.audioStart + q.fadeIn - at);
    if (r.fadeIn == 0)
    {
        r.fadeInCurve = 0.0f;
        r.fadeInPivot = 0.5f;
    }
    r.fadeOut = std::max<int64_t> (0, std::min (q.fadeOut, (q.audioEnd - at) - r.fadeIn));

    // Only fade-out that reaches left of the split stays with the left part; with fadeOut 300 and
    // 500 samples to the right, restOut is 0.
    const int64_t restOut = std::max<int64_t> (0, q.fadeOut - (q.audioEnd - at));
    const int64_t oldStart = q.start;
    q.audioEnd = at;
    q.end = std::min (q.end, at);
    // A split at or before the line's start leaves the left part with no head: its line begins at
    // its audio start.
    if (at <= oldStart)
        q.start = q.audioStart;
    q.fadeIn = std::min (q.fadeIn, at - q.audioStart);
    q.fadeOut = std::max<int64_t> (0, std::min (restOut, (at - q.audioStart) - q.fadeIn));
    if (q.fadeOut == 0)
    {
        q.fadeOutCurve = 0.0f;
        q.fadeOutPivot = 0.5f;
    }

    // The id is read before r is moved into the vector, and insert may invalidate q and it.
    const int32_t newId = r.id;
    clips.insert (it + 1, std::move (r));
    return newId;
}

void takeSavedTrack (Track& track, const SavedTrack& saved)
{
    // The file, the name and the track's audio, peaks, arming, room tone and identity are left
    // unchanged.
    track.syncInfo = saved.syncInfo;
    track.threshold = saved.threshold;
    track.bleed = saved.bleed;
    track.muted = saved.muted;
    track.solo = saved.solo;
    track.gain = saved.gain;
    track.pan = saved.pan;
    track.colour = saved.colour;
    track.input = saved.input;
}

void takeSavedWork (Session& session, const SavedSession& saved)
{
    // Sample rate, edit state, tracks and the autosave fields are not copied here.
    session.retakes = saved.retakes;
    session.roomTone = saved.roomTone;
    session.exportMix = saved.exportMix;
    session.warpOn = saved.warpOn;
    session.tempoOn = saved.tempoOn;
    session.bpm = saved.bpm;
    session.barOne = saved.barOne;
    session.workSeconds = saved.workSeconds;
    session.edits = saved.edits;
}

} // namespace vl
