#pragma once

#include "ExportFileResult.h"

#include "session/FileState.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

namespace vl
{

/** True when a and b are the same file: the same inode when both exist (so hard and symbolic links,
    "..", and a file system's own case rules all count), else the same canonical path. Any thread. */
bool isSameFile (const juce::File& a, const juce::File& b);

/** True when writing a and b would put two files in one place: the same name in the same folder
    (by any path to it), or two names of one existing file. A symbolic link at either name is not
    followed, since a writer replaces the link itself. Any thread. */
bool isSameOutput (const juce::File& a, const juce::File& b);

/** A unique hidden temporary file beside output, named like it and ending in ".bounce-tmp.wav", for
    the intermediate WAV of an export (temporarySiblingFor: it fits wherever output's name does).
    Unique per call (process id and a random part), so running instances never share one and no
    user's file carries such a name. Nothing is created. Any thread. */
juce::File temporaryBounceFileFor (const juce::File& output);

/** False when the folder that is to hold file (its deepest existing one) has less than `bytes`
    free; true when it has room or its free space can't be told. Any thread. */
bool hasRoomFor (const juce::File& file, int64_t bytes);

/** Why file can't be written in its folder (the deepest existing one, where the rest would be
    made): "the folder can't be written: read-only file system", or with the folder's path when it
    isn't file's own; "" when it can be, or that can't be told. Any thread. */
juce::String folderWriteProblem (const juce::File& file);

/** Checks, before anything is written, that `target` can be written and its disk has room for
    `bytes`, making its folder first when it isn't there (as writing would). When not, fills result's
    error naming `shownAs` (the file the user asked for, never a temporary file on the way to it):
    "couldn't write " + its full path with the folder's problem in `reason` (makeFolder's or
    folderWriteProblem's), or "couldn't write " + its name + " (disk full?)"; and returns false. Any
    thread. */
bool checkRoomToWrite (const juce::File& target, const juce::File& shownAs, int64_t bytes, ExportFileResult& result);

/** Replaces every sample of count that is not a number, infinite or beyond 1e30 with 0 and
    returns how many there were. Any thread. */
int64_t silenceInvalidSamples (float* samples, int count) noexcept;

/** Deletes a temporary file when it goes out of scope, whatever happened in between. Any thread. */
class ScopedFileDeleter
{
public:
    explicit ScopedFileDeleter (juce::File fileToDelete) : file (std::move (fileToDelete)) {}
    ~ScopedFileDeleter() { file.deleteFile(); }

private:
    juce::File file;

    JUCE_DECLARE_NON_COPYABLE (ScopedFileDeleter)
};

/** Opens an audio file for reading: only a regular file (never a pipe or a device), by its
    extension first, then by its content. FLAC, Ogg Vorbis and MP3 exactly as the loader decodes them
    (a DecodedRecordingReader: what was lost is silence in its place, an MP3 has no encoder's delay
    or padding). Null when it can't be read. When `stream` is given it is set to the file stream a
    framework reader reads through (owned by the reader; null for the others): the framework's
    readers give silence for what a read error lost, and only the stream's status tells of it. Any
    thread. */
std::unique_ptr<juce::AudioFormatReader> openAudioFile (juce::AudioFormatManager& formats, const juce::File& file,
                                                        const juce::FileInputStream** stream = nullptr);

/** How writeAudioFileSafely ended. */
struct AudioWriteOutcome
{
    enum class Failure
    {
        none,
        open,    // the temporary file couldn't be made (message says why, with the full path)
        writer,  // no writer for this format, rate, channel count and bit depth
        block,   // a block or the writer's finish (last buffer, header, FLAC stream info) failed
        commit   // writing worked, but the flush, fsync or rename into place failed
    };

    Failure failure = Failure::none;
    juce::String message;  // the file replacement's own text ("Couldn't write " + path + ...), or ""
    juce::String noRoom;   // the file couldn't grow: "disk full?" or, past the file-size limit, "it
                           // is larger than this process may write" (whyNotWritten); else ""
    juce::String reason;   // the system's other reason from the message ("Permission denied"), or ""

    bool ok() const noexcept { return failure == Failure::none; }
};

/** Writes an audio file without ever leaving a half-written file in place of target: a writer of
    `format` (rate, channels, bits; 32 bits is float for WAV) writes into a unique temporary sibling,
    `writeBlocks` feeds it (returning false when a write failed), the writer is finished, the stream's
    status is checked, and only then the file is renamed over target. On failure the temporary file is
    deleted and target stays as it was. Export thread; blocks on the disk. */
/** Fills result's error (and reason) for a write that failed, in the writers' own words and naming
    `shownAs`, the file the user asked for (never a temporary file on the way): "couldn't write " +
    its name + " (disk full?)" when the disk is full or a block failed without the system's reason
    (" (it is larger than this process may write)" past the file-size limit); "couldn't write " + its
    name when a block failed for the system's other reason; writerText when no writer took the
    format; else "couldn't write " + its full path. The system's other reason goes to result.reason
    only. Any thread. */
void describeWriteFailure (const AudioWriteOutcome& outcome, const juce::File& shownAs, const juce::String& writerText,
                           ExportFileResult& result);

AudioWriteOutcome writeAudioFileSafely (const juce::File& target, juce::AudioFormat& format, double sampleRate,
                                        int channels, int bitsPerSample,
                                        const std::function<bool (juce::AudioFormatWriter&)>& writeBlocks);

} // namespace vl
