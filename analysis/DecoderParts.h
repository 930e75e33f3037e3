#pragma once

// What the recording decoders share; used only by them.

#include "RecordingDecoder.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace vl::decoding
{

constexpr size_t stretchSize = 65536;  // samples a readNext call aims for

/** The recording's bytes through a 64 KiB buffer, straight from its file descriptor so that no error
    of the system goes unseen. Opens only regular files, without blocking: a pipe or a device named
    like a recording would block or read forever. */
class RecordingStream final : public juce::InputStream
{
public:
    explicit RecordingStream (const juce::File& file);
    ~RecordingStream() override;

    bool openedOk() const noexcept { return fd >= 0; }

    juce::int64 getTotalLength() override { return length; }
    bool isExhausted() override { return position >= length; }
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        position = std::max<juce::int64> (0, newPosition);
        return true;
    }

    int read (void* destination, int bytes) override;

    /** Reads bytes from `at` without moving the stream or its buffer: for a second look at bytes
        already read. Returns the count read; counts in bytesRead, and fails the stream as read does. */
    int readAt (int64_t at, void* destination, int bytes);

    bool failed = false;     // the system reported an error
    bool cameShort = false;  // a read ran into the end of the file
    int64_t bytesRead = 0;   // returned by read, in all

private:
    int fd = -1;
    int64_t length = 0;
    juce::int64 position = 0;
    int64_t bufferStart = 0, bufferFill = 0;
    char buffer[65536];

    JUCE_DECLARE_NON_COPYABLE (RecordingStream)
};

/** Floats per frame of the decoder's output: its channels when it gives them all, else 1. */
inline size_t frameWidth (const RecordingDecoder& d) noexcept
{
    return d.allChannels ? (size_t) std::max (1, d.channels) : 1;
}

/** Appends count frames to out as the decoder gives them, from one pointer per channel or one
    interleaved block: the mono mix (channels added in order, then divided by their count), or with
    allChannels every channel interleaved (the mono mix in each when `channels` isn't the decoder's
    own count). Unusable samples count as 0 and are counted in d.nonFiniteSamples. */
void appendPlanar (RecordingDecoder& d, std::vector<float>& out, const float* const* data, int channels, size_t count);
void appendInterleaved (RecordingDecoder& d, std::vector<float>& out, const float* data, int channels, size_t count);

/** Puts a decoded stretch (frames long) where the stream says it starts. A later start means audio
    was lost in between: that much silence goes first, counted as damaged, but never more than
    mostLost (what the bytes passed over could have held: a lying position must not make hours of
    silence). An earlier start overlaps what was delivered: that part is dropped. Returns the frames
    to skip at the front. */
int64_t placeStretch (RecordingDecoder& d, std::vector<float>& out, int64_t start, int64_t frames, int64_t mostLost);

/** The most samples `bytes` of a damaged stream can have held, judged by the stream so far: four
    times its samples per byte, and never less than `least` (for damage before much was read). */
int64_t mostLostIn (int64_t bytes, int64_t samplesSoFar, int64_t bytesSoFar, int64_t least);

/** A decoder of FLAC, Ogg Vorbis or MP3 by the file's extension, through their own libraries; null
    for any other extension or when the file can't be opened as one. */
std::unique_ptr<RecordingDecoder> openLibraryDecoder (const juce::File& file);

/** The decoders of the formats with libraries of their own; null when the stream isn't one. */
std::unique_ptr<RecordingDecoder> openFlacDecoder (std::unique_ptr<RecordingStream> stream);
std::unique_ptr<RecordingDecoder> openVorbisDecoder (std::unique_ptr<RecordingStream> stream);
std::unique_ptr<RecordingDecoder> openMp3Decoder (std::unique_ptr<RecordingStream> stream);

} // namespace vl::decoding
