#pragma once

#include "FileState.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vl
{

/** A whole file mapped read-only into memory, kept for as long as the object lives, whatever then
    happens to the file's name. Any thread. */
class MappedFile
{
public:
    /** Maps the file open at descriptor, which must be open for reading; the descriptor may be
        closed afterwards. Null, with errno set, when it can't be mapped (an empty file can't). */
    static std::unique_ptr<MappedFile> of (int descriptor);

    ~MappedFile();

    const void* getData() const noexcept { return data; }
    size_t getSize() const noexcept { return size; }

private:
    MappedFile (void* address, size_t bytes) noexcept : data (address), size (bytes) {}

    void* const data;
    const size_t size;

    JUCE_DECLARE_NON_COPYABLE (MappedFile)
};

/** One speaker's recording decoded to mono 32-bit float samples at the session rate.

    Filled once (by the loader or makeEmptyTrackAudio) before any other thread sees it, then only
    read, from any thread, through a shared pointer. Replacing a track's audio means installing a
    new object, never editing this one.
*/
class TrackAudio
{
public:
    TrackAudio();

    /** The first sample: the mapped cache file when there is one, else the vector. */
    const float* data() const noexcept
    {
        return mapped != nullptr ? static_cast<const float*> (mapped->getData()) : samples.data();
    }

    /** Number of samples. */
    int64_t size() const noexcept
    {
        return mapped != nullptr ? (int64_t) (mapped->getSize() / sizeof (float)) : (int64_t) samples.size();
    }

    /** A number no other TrackAudio of this process shares; caches key on it rather than on the
        address, which a later recording may reuse. */
    uint64_t getSerial() const noexcept { return serial; }

    /** Makes the whole file, read-only, the store (raw little-endian floats), dropping the vector.
        False, with nothing mapped, when the file cannot be mapped (an empty file cannot). */
    bool mapFile (const juce::File& file);

    juce::String path;    // the recording's full path; empty for a track not yet recorded

    /** The recording as it was when it was opened, noted with the path by whatever opened it: what
        the samples here were decoded from, and so the only file an export of the track may read.
        Unset for a track not read from a file. */
    std::optional<FileState> opened;

    juce::String name;    // the file name without folder and last extension
    double sourceRate = 0.0;  // the recording's own rate in Hz
    int32_t sourceChannels = 0;
    juce::String warnings;  // what the loader had to mend in the recording, a sentence a line; empty when it read cleanly
    std::unique_ptr<MappedFile> mapped;  // the cache file, read-only; when set, samples is unused
    std::vector<float> samples;

private:
    const uint64_t serial;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrackAudio)
};

/** The audio of a new track about to be recorded: ten seconds of silence held in memory. */
std::shared_ptr<TrackAudio> makeEmptyTrackAudio (const juce::String& name, double rate);

} // namespace vl
