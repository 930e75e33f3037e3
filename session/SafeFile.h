#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>

namespace vl
{

/** A hidden file name beside target for writing a replacement: "." + (part of) the target's name +
    the process id, a per-process count and a random part + ".tmp". Unique per call, so two running
    instances never clash. Nothing is created. Any thread. */
juce::File temporarySiblingFor (const juce::File& target);

/** Replaces target with what `write` puts into the stream, never leaving a half-written file in its
    place: writes a new temporary sibling (temporarySiblingFor), flushes, checks every write, fsyncs,
    then renames it over target (atomic) and syncs the folder. Missing parent folders are created; a
    symbolic link is followed, so the file it points to is replaced; an existing target's permissions
    are kept. `write` returns false when it failed itself.

    Returns "" on success. On any failure the temporary file is deleted, target is left as it was, and
    the text says why: "Couldn't write " + the full path, then " (disk full?)" when the disk or the
    file size limit is full, or the system's reason in brackets. The stream is seekable (audio writers
    go back to their headers). Any thread; blocks on the disk. */
juce::String replaceFileSafely (const juce::File& target, const std::function<bool (juce::OutputStream&)>& write);

/** replaceFileSafely with text: UTF-8 without a byte-order mark, every line break CR LF. */
juce::String replaceFileWithText (const juce::File& target, const juce::String& text);

/** The text with every line break (CR LF, LF or a lone CR) written as CR LF. */
juce::String withCrLf (const juce::String& text);

/** True when file is a regular file (after following links): not a folder, device, pipe or socket,
    which must never be opened as a recording or a session. */
bool isRegularFile (const juce::File& file);

/** Reads a whole regular file of at most maxBytes into out. Opens it without blocking and checks what
    it opened, so a pipe or a device named in place of a file is refused rather than read forever.
    Returns "" or a reason: "Couldn't read " + the full path + " (...)". */
juce::String readRegularFile (const juce::File& file, int64_t maxBytes, juce::MemoryBlock& out);

} // namespace vl
