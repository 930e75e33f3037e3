#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>

namespace vl
{

/** What the export writers (exportTrackFile, convertBounceFile) return. The fields after `error`
    describe the file as it was to be written once its format was decided, also when writing failed
    afterwards; they are all 0 when the input could not be read. A plain value: any thread. */
struct ExportFileResult
{
    bool ok = false;          // the file was written completely and is in place
    juce::String error;       // empty when ok
    double sampleRate = 0.0;  // Hz
    int32_t channels = 0;
    int32_t bitsPerSample = 0;  // 32 for float
    bool floatingPoint = false;
    int64_t length = 0;  // sample frames

    /** The system's reason for a failure ("Permission denied"), when it gave one: kept out of
        `error`, whose words are fixed, for a caller that has room for a second line. For a
        recording that couldn't be read, how it failed or changed while it was read ("it got
        shorter during the export"), or since the session opened it. */
    juce::String reason;

    /** Channel samples of the input that were not a number, infinite or beyond 1e30, and were
        written as silence: no file written here ever holds such a sample. */
    int64_t invalidSamples = 0;

    /** What reading the recording had to mend, said as the loader says it but of the export
        ("bob.flac is damaged: 93 ms of it could not be decoded and is exported as silence."), one
        sentence a line; "" when it read cleanly. Only a track written from a FLAC, Ogg Vorbis or MP3
        recording says anything here. */
    juce::String warnings;

    /** The recording couldn't be read, at the start or part-way through (`error` is "couldn't read "
        + its name): nothing was written in the output's place. */
    bool readFailed = false;

    /** The caller's progress said stop (`error` is "stopped"): nothing was written in the output's
        place. */
    bool stopped = false;

    /** With readFailed: the recording is no longer the file the session opened (`reason` is "it
        changed after it was opened (it got shorter)"), so it exports only once opened again. */
    bool changedSinceOpened = false;
};

/** Told the fraction of a file written after each block; returning false stops the writer, which
    then leaves the earlier file at the output's name whole. */
using ExportProgress = std::function<bool (float fraction)>;

} // namespace vl
