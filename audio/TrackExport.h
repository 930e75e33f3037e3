#pragma once

#include "ExportFileResult.h"
#include "ExportFormat.h"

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

    Reads the original recording again (never the session's mono copy), FLAC, Ogg Vorbis and MP3
    exactly as the loader decoded them (what was lost is silence in its place, so every line stays
    where the user placed it), and says in `warnings` what that decode had to mend, as the loader
    said it. Writes at the recording's own rate and channel count (or one channel, the mean of all,
    when mono is set) and, as far as WAV allows, its own sample format: 8, 16 and 24 bits stay, float
    stays 32-bit float, 32-bit integers become 32-bit float (the framework writes no 32-bit integer
    WAV), anything else 24 bits.

    items: sorted by destination, positions in session samples (source, audioStart and audioEnd in the
    track's session-rate samples, destination on the timeline); length: the samples to write, at the
    session rate. Both are mapped to the recording's rate. Pitched and warped items are rendered here,
    one at a time when first heard, and dropped once played, so memory stays within a few blocks plus
    the item being heard.

    Never writes over the recording or any of `recordings` (the same file by any path or link), which
    the caller must give: every recording of the session. The file is written beside `out` under a
    temporary name and renamed into place only when complete, so a failed export leaves an earlier
    file whole. Errors: "couldn't read " + the recording's name; "won't write over the original " +
    its name; "couldn't write " + out's full path; "couldn't write " + out's name; "couldn't write "
    + out's name + " (disk full?)" (or " (it is larger than this process may write)",
    describeWriteFailure). The system's reason, when there is one, is in `reason` (for a
    folder that can't be written, "the folder can't be written: ..."). A recording that can't be read
    sets `readFailed`, also when a read fails part-way or the file changes in any way while it is
    read (cut short, grown, rewritten even with its times put back, replaced, moved or deleted):
    nothing is written then, and `reason` says how ("it got shorter during the export"). What the
    recording was when it was opened is exported as it was: reads past its end, and what its
    decoder mended, are silence. Samples of a float recording that are not a number, infinite or
    beyond 1e30 are written as silence and counted in `invalidSamples`.

    progress, when set, receives the fraction written after each block of 32768 frames; when it says
    stop, nothing is written and `stopped` is set. Export thread; touches no shared state (the items, room tone and format manager must stay
    unchanged during the call).
*/
ExportFileResult exportTrackFile (juce::AudioFormatManager& formats, const juce::File& recording, const juce::File& out,
                                  const std::vector<RenderItem>& items, int64_t length, double sessionRate,
                                  const RoomTone* roomTone, const ExportProgress& progress, bool mono,
                                  const std::vector<juce::File>& recordings);

/** The same, reading the recording named by the track audio's path, and only while it is still the
    file that was opened (audio.opened, when noted): one that has changed in any way since (cut
    short, grown, rewritten even with its size and times put back, only touched, its permissions,
    owner or links changed, replaced, moved or deleted) is not read, and the result says so with
    `changedSinceOpened` and `reason` "it changed after it was opened (" + how + ")", in
    howFileChanged's words. Export thread. */
ExportFileResult exportTrackFile (juce::AudioFormatManager& formats, const TrackAudio& audio, const juce::File& out,
                                  const std::vector<RenderItem>& items, int64_t length, double sessionRate,
                                  const RoomTone* roomTone, const ExportProgress& progress, bool mono,
                                  const std::vector<juce::File>& recordings);

/** One track's file in the chosen format, as the export job writes it: straight from the recording
    (exportTrackFile of the track audio) when the format is WAV as recorded (rate and depth 0), else
    through a temporary bounce beside `out` that convertBounceFile turns into the format (default
    bits 0: the bounce's own) and that is deleted whatever happened; progress runs to 0.5 over the
    bounce and on to 1 over the conversion. The recording must stay as it was read until the
    output goes into place: a change during the conversion fails the file as one while reading
    does. Refuses, before writing anything, an `out` that is the track's recording or
    any of `recordings`, and every error text names `out`, never the bounce. Export thread. */
ExportFileResult exportTrackAs (juce::AudioFormatManager& formats, const TrackAudio& audio, const juce::File& out,
                                const ExportFormat& format, const std::vector<RenderItem>& items, int64_t length,
                                double sessionRate, const RoomTone* roomTone, const ExportProgress& progress,
                                bool mono, const std::vector<juce::File>& recordings);

} // namespace vl
