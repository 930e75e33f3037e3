#pragma once

#include "ExportFileResult.h"

#include "session/RenderItems.h"
#include "session/Session.h"
#include "session/TrackAudio.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <vector>

namespace vl
{

/** Writes one speaker's track as its own WAV file, edited as its items say: the kept lines at their
    places with their fades, gain, pitch and warp, and the room tone under what the lines leave open.

    Reads the original recording again (never the session's mono copy) and writes at its own rate and
    channel count (or one channel, the mean of all, when mono is set) and, as far as WAV allows, its
    own sample format: 8, 16 and 24 bits stay, float stays 32-bit float, 32-bit integers become 32-bit
    float (the framework writes no 32-bit integer WAV), anything else 24 bits.

    items: sorted by destination, positions in session samples (source, audioStart and audioEnd in the
    track's session-rate samples, destination on the timeline); length: the samples to write, at the
    session rate. Both are mapped to the recording's rate. Pitched and warped items are rendered here,
    one at a time when first heard, and dropped once played, so memory stays within a few blocks plus
    the item being heard.

    Never writes over the recording or any of `recordings` (the same file by any path or link). The
    file is written beside `out` under a temporary name and renamed into place only when complete,
    so a failed export leaves an earlier file whole. Errors: "couldn't read " + the recording's name;
    "won't write over the original " + its name; "couldn't write " + out's full path (with the
    system's reason); "couldn't write " + out's name; "couldn't write " + out's name + " (disk full?)".

    progress, when set, receives the fraction written after each block of 32768 frames; it cannot
    cancel. Export thread; touches no shared state (the items, room tone and format manager must stay
    unchanged during the call).
*/
ExportFileResult exportTrackFile (juce::AudioFormatManager& formats, const juce::File& recording, const juce::File& out,
                                  const std::vector<RenderItem>& items, int64_t length, double sessionRate,
                                  const RoomTone* roomTone, const std::function<void (float)>& progress, bool mono,
                                  const std::vector<juce::File>& recordings = {});

/** The same, reading the recording named by the track audio's path. Export thread. */
ExportFileResult exportTrackFile (juce::AudioFormatManager& formats, const TrackAudio& audio, const juce::File& out,
                                  const std::vector<RenderItem>& items, int64_t length, double sessionRate,
                                  const RoomTone* roomTone, const std::function<void (float)>& progress, bool mono,
                                  const std::vector<juce::File>& recordings = {});

} // namespace vl
