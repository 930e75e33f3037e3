#pragma once

#include "session/Progress.h"
#include "session/TrackAudio.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <cstdint>

namespace vl
{

/** The cache of decoded audio, "Cache" in the settings folder. Not created here. */
juce::File cacheFolder();

/** Most bytes of ".f32" files the cache keeps (40 GiB). */
constexpr int64_t cacheLimitBytes = 42949672960;

/** The text that identifies one recording decoded at one rate: full path | size in bytes |
    modification time in ms since 1970 | status-change time in ns since 1970 | rate | v3. */
juce::String cacheKey (const juce::File& recording, double sessionRate);

/** 64-bit string hash: hash = hash * 101 + code point for every code point, modulo 2^64. */
uint64_t hashKey (const juce::String& key) noexcept;

/** The cache file's name for a key: its hash in lower-case hex without leading zeros + ".f32". */
juce::String cacheFileName (const juce::String& key);

/** The file that holds a cache file's check: "Checks" beside it, the same hex name + ".sum". */
juce::File cacheCheckFile (const juce::File& cacheFile);

/** The empty file that notes which recording the cache file of cacheKey (recording, sessionRate) is
    of: in "Sources" beside the cache files, named after a hash of the recording's path, the file
    there (device and inode) and the rate, then the status-change time in the key, then the cache
    file's hex name, separated by ".". */
juce::File cacheSourceNote (const juce::File& recording, double sessionRate);

/** The check of a cache file's samples as the entry of key: a 64-bit sum over them in blocks,
    seeded by the key, so one entry's check doesn't fit another's samples. Its check file holds it as
    16 lower-case hexadecimal digits. */
uint64_t cacheCheck (const juce::String& key, const float* samples, int64_t count) noexcept;

/** Decodes a recording to mono 32-bit floats at the session rate through the cache, and maps the
    cache file (the copy found, or the one it decoded itself) into out (value-initialised), noting in out the recording's path and what it was
    before any of it was read (opened), which the decode or the cache's copy is of. Blocks until
    done; any thread; several calls may run at once, in this process or others. FLAC, Ogg Vorbis
    and MP3 are decoded by their own libraries (see RecordingDecoder), WAV and AIFF by the
    framework's readers in formats.

    Reports "Reading " + the file's name with the fraction decoded before each block of 65536
    samples (none when the cache already holds the file); progress returning false cancels.

    Returns "" on success, "cancelled", "Couldn't read " + file name (no reader, or the decoder
    failed on the way), the same followed by ": " and a sentence when the file's sample rate is below
    1000 Hz, the file changed while it was read, or the decoder knows why it gave up (a chain of
    streams whose sample rate changes), file name + " has no audio in it." (only for a recording
    that decodes to nothing), or a text about writing it to the cache folder that names the file
    ("Couldn't write a.wav to the cache folder (disk full?): " + the folder's path). On any failure
    no cache file is left behind for this call.

    Every cache file is written with its check (cacheCheckFile), which goes into place before it,
    so another open never finds a copy being put in place without its check. What an open uses is
    the file it opened or wrote itself, mapped before anything else can happen to its name. A
    cache file of another length than the header states is decoded again over; one whose samples
    don't give its check (damaged, a link to or a copy of another file, or without a check) or hold
    samples that are not a number, infinite or beyond largestUsableSample is deleted with its check
    (unless another open has put a new copy at its name since) and decoded again. Either way nothing more is said than that decode says. A folder holding
    anything at the name of either stops the load: "Couldn't write the cache file: a folder stands
    at its name: " + its full path ("the cache file's check" for the other); an empty one goes. So
    does a file where the checks' folder should be: "Couldn't write the cache file's check: the path
    goes through a file: " + that file's full path.

    What had to be mended on the way (damaged stretches played as silence in their place, a file
    ending before its header says, invalid samples) is described in out.warnings, one sentence a
    line; such a decode is not kept in the cache, so every open decodes it again and warns again.
    Each entry is noted with the recording it is of (cacheSourceNote); a new decode removes the
    entries of the same recording under an earlier status-change time, which no open can use again
    (a rename away and back, a chmod, an attribute, an access time put back).
    The file being written has no name where the file system allows it, so a crash leaves nothing
    behind; it is locked while it is written, and temporary ".part" files older than an hour that no
    decode holds are removed whenever the cache is used. */
juce::String loadTrackAudio (juce::AudioFormatManager& formats, const juce::File& recording, double sessionRate,
                             TrackAudio& out, const ProgressCallback& progress);

/** Trims the cache folder's own ".f32" files to cacheLimitBytes, least recently accessed first,
    each with its check; source notes without their cache file go too, and so do checks without one
    written more than an hour ago. Temporary ".part" files of decodes in progress count towards the
    limit but are never deleted; those untouched for an hour and held by no decode (left by a crash)
    are. */
void pruneCache();

/** The same for any folder and limit; never deletes keep. */
void pruneCache (const juce::File& folder, int64_t limitBytes, const juce::File& keep = {});

/** True when a was last accessed before b (milliseconds; unreadable attributes count as 0). */
bool accessedBefore (const juce::File& a, const juce::File& b);

/** The file's last modification and last access in ms since 1970 (UTC), to the millisecond, which
    juce::File does not give on Linux; 0 when the attributes cannot be read. */
int64_t modificationTimeMs (const juce::File& file);
int64_t accessTimeMs (const juce::File& file);

} // namespace vl
