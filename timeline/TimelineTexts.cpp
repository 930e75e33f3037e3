/*
 * Turns session and track data into the short labels drawn on track headers and gain and pan
 * controls. Sync labels read the edit's stored offset for the track and the sync info the track
 * carries, and the header lines build on the sync label, adding further lines only when their
 * values call for them. Numeric text goes through a fixed 64-byte printf buffer.
 */
#include "TimelineTexts.h"

#include <cmath>
#include <cstdio>

namespace vl
{

namespace
{
template <typename... Args>
juce::String printed (const char* format, Args... args)
{
    char text[64];
    // snprintf cuts output at 63 characters, so longer formatted text is truncated.
    std::snprintf (text, sizeof (text), format, args...);
    return text;
}
} // namespace

juce::String trackSyncText (const Session& session, int track)
{
    // An index outside the track list gives an empty label.
    if (track < 0 || (size_t) track >= session.tracks.size())
        return {};

    const auto& t = session.tracks[(size_t) track];
    if (t.audio == nullptr || t.audio->path.isEmpty())
    {
        // A negative input means none is assigned; shown input numbers count from one.
        if (t.input < 0)
            return "empty: right-click > Input";
        return "empty  (In " + juce::String (t.input + 1) + ")";
    }
    if (track == 0)
        return "reference";

    // Tracks past the end of the syncs list count as offset zero; 48000 samples at 48000 Hz prints
    // "+1.00 s".
    const int64_t offset = (size_t) track < session.edit.syncs.size() ? session.edit.syncs[(size_t) track].offset : 0;
    auto text = printed ("%+.2f s", (double) offset / session.sampleRate);

    const auto method = toSyncMethod (t.syncInfo.method);
    // A stored offset that differs from the method's own offset, rounded to samples, reads as "by
    // hand" whatever the method.
    if (offset != std::llrint (session.sampleRate * t.syncInfo.offsetSeconds) || method == SyncMethod::ByHand)
        return text + "  by hand";
    switch (method)
    {
        case SyncMethod::Leak: return text + "  from leak";
        case SyncMethod::SameLength: return text + "  same length";
        case SyncMethod::TurnTaking:
            return text + "  " + juce::String (juce::roundToInt (t.syncInfo.confidence * 100.0f)) + "% sure";
        case SyncMethod::Reference:
        case SyncMethod::ByHand: break;
    }
    return text;
}

std::vector<HeaderLine> trackHeaderLines (const Session& session, int track)
{
    std::vector<HeaderLine> lines;
    if (track < 0 || (size_t) track >= session.tracks.size())
        return lines;

    const auto& t = session.tracks[(size_t) track];
    const TrackSync sync = (size_t) track < session.edit.syncs.size() ? session.edit.syncs[(size_t) track] : TrackSync();

    lines.push_back ({ trackSyncText (session, track) });
    // Warns only on unchecked turn-taking syncs below 50% confidence.
    if (t.syncInfo.method == (int32_t) SyncMethod::TurnTaking && t.syncInfo.confidence < 0.5f && ! t.syncInfo.checked)
        lines.push_back ({ checkSyncText, HeaderLineKind::warning });
    // A negative maximum pause adds no line.
    if (sync.maxPause >= 0.0f)
        lines.push_back ({ printed ("max pause %.2f s", (double) sync.maxPause) });
    // Drift is scaled by 3,600,000, so 0.00001 prints "+36 ms/hour fixed".
    if (sync.drift != 0.0)
        lines.push_back ({ printed ("clock drift %+.0f ms/hour fixed", sync.drift * 3600.0 * 1000.0) });
    if (! t.bleedRegions.empty())
        lines.push_back ({ bleedShownText, HeaderLineKind::bleed });
    return lines;
}

juce::String trackGainText (float gainDb)
{
    // Anything at or below -59.9 dB reads as "off".
    if (gainDb <= -59.9f)
        return "off";
    // Small positive values up to 0.05 get no plus sign; negatives get printf's minus.
    return (gainDb > 0.05f ? "+" : "") + printed ("%.1f", (double) gainDb) + " dB";
}

juce::String panText (float pan)
{
    // Full pan maps to 50, so 0.3 gives "15R"; values under 0.01 either way round to centre.
    const int r = juce::roundToInt (pan * 50.0f);
    if (r == 0)
        return "C";
    return juce::String (std::abs (r)) + (r < 0 ? "L" : "R");
}

juce::String clipGainText (float gainDb)
{
    return printed ("%+.1f dB", (double) gainDb);
}

} // namespace vl
