#pragma once

#include "ExportFileResult.h"
#include "ExportFormat.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <vector>

namespace vl
{

/** Turns an intermediate WAV file (a bounce) into the file the user asked for: WAV, AIFF or FLAC at
    the format's rate (0 = the bounce's) and bit depth.

    Bits: the format's depth when not 0, else defaultBits when above 0 (0 = none), else the bounce's
    own (32 for float). Float output only in WAV, when the format asks for 32 bits or keeps the depth
    of a float bounce; WAV keeps 8, 16 and 24 bits, and 32-bit integers become 32-bit float (the
    framework writes no 32-bit integer WAV); AIFF keeps 8 and 16, else 24; FLAC is 16 (up to 16 bits)
    or 24.

    Resamples through a SincTable when the rates differ by more than 0.5 Hz, to round (L x rate /
    bounce rate) frames (ties to even), output sample m lying at input time m x bounce rate / rate;
    requantises with TPDF dither when the format's dither is on (a fixed seed, so the same input
    always gives the same file); copies the integers untouched when neither side is float, the rate
    stays and the depth doesn't shrink.

    Never writes over the bounce or over any of `recordings`, which the caller must give: every
    recording of the session, whatever road leads here. Refuses output rates outside
    minExportSampleRate..maxExportSampleRate, and rates more than 128 times apart. The output is
    written to a temporary file beside `out` and renamed into place only when complete, so a failed
    conversion leaves an earlier file whole. Errors, each naming `out`: "couldn't read the bounce of "
    + name; "won't write over " + name; "won't write over the original " + name; "couldn't write " +
    full path; "couldn't write " + name + " as WAV (44.1 kHz, 16-bit)" when no writer takes the
    format; "couldn't write " + name + " (disk full?)" (or " (it is larger than this process may
    write)", describeWriteFailure); for a refused rate "couldn't write " + name + " at " + rate
    + " Hz (rates from 8000 to 384000 Hz only)", and "couldn't write " + name + " at " + rate
    + " Hz from " + its rate + " Hz". The system's reason, when there is one, is in `reason` (for a
    folder that can't be written, "the folder can't be written: ..."). Float samples of the bounce
    that are not a number, infinite or beyond 1e30 are written as silence and counted in
    `invalidSamples`.

    progress, when set, receives the fraction written after each block of 32768 frames; when it says
    stop, nothing is written and `stopped` is set. Export thread; blocks on the disk; memory stays within a few blocks plus the filter.
*/
ExportFileResult convertBounceFile (juce::AudioFormatManager& formats, const juce::File& in, const juce::File& out,
                                    const ExportFormat& format, int defaultBits,
                                    const ExportProgress& progress,
                                    const std::vector<juce::File>& recordings);

} // namespace vl
