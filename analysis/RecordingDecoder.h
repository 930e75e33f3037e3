#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace vl
{

/** The largest magnitude a decoded sample may have. Beyond it (or not a number, or infinite) a
    sample is damage that would overflow the filters' sums: the decoders deliver 0 in its place. */
constexpr float largestUsableSample = 1.0e30f;

/** The most channels a recording may have; a header that says more is broken. */
constexpr int maxRecordingChannels = 256;

/** Reads one recording as mono float samples at its own rate, stretch by stretch (channels added
    in order, then divided by their count; or every channel, see allChannels), and counts what it had
    to mend on the way.

    A stretch the decoder could not decode becomes silence of its own length at its own place, as
    far as the stream says where it belongs, so what follows stays in time; a file that ends before
    its header says gives what it holds. Nothing is ever made up beyond that: the output is never
    longer than the audio the file holds plus the stretches lost inside it.

    One object per file, used by one thread at a time. */
class RecordingDecoder
{
public:
    virtual ~RecordingDecoder() = default;

    /** Appends the next stretch (about a block of 65536 samples, never much more) to out. False when
        the recording cannot be read on: an error from the system, or a decoder that gave up (then
        whyNot may say why). */
    virtual bool readNext (std::vector<float>& out) = 0;

    /** A place in the file that decoding can go on from later, as if everything before it had been
        decoded again: the frames delivered before it, the byte it goes on from, and the counts of
        mended samples up to it. */
    struct ResumePoint
    {
        int64_t position = -1;  // -1: none
        int64_t byte = 0;
        int64_t damagedSamples = 0, nonFiniteSamples = 0;
    };

    /** Where decoding could go on from now, at `position`: only a decoder that can enter its stream
        there again (FLAC between two frames, Ogg Vorbis by seeking to the sample), and only while it
        holds nothing back and is mending nothing; else a point at position -1. */
    virtual ResumePoint resumePoint() const { return {}; }

    /** Before the first readNext: goes on from a point that resumePoint gave for the same file, its
        counts taken over. False when this decoder can't. */
    virtual bool resumeFrom (const ResumePoint&) { return false; }

    /** Set before the first readNext to have every channel, interleaved, in place of the mono mix
        (the stretches lost stay silence of their own length in every channel). A stretch whose own
        channel count differs from `channels` gives its mono mix in each of them. */
    bool allChannels = false;

    double sampleRate = 0.0;
    int channels = 0;             // as the file states them
    int bitsPerSample = 0;        // the integer samples' bits as the file states them; 0 when it decodes to floats
    int64_t statedLength = -1;    // samples the file's header promises; -1 when it promises none
    int64_t expectedLength = 0;   // the best guess of the length, for progress
    int64_t position = 0;         // samples delivered so far, mended ones included
    bool finished = false;

    int64_t damagedSamples = 0;   // delivered as silence in place of what could not be decoded
    int64_t nonFiniteSamples = 0; // channel samples that were NaN, infinite or beyond largestUsableSample, delivered as 0
    bool endedEarly = false;      // the file ended before statedLength, or its stream broke off

    /** Why readNext gave up, as a sentence for the user ("Its sample rate changes part-way ..."),
        when the decoder knows; else "". */
    juce::String whyNot;
};

/** A decoder for the file, chosen by its extension: FLAC, Ogg Vorbis and MP3 through their own
    libraries (MP3 without the encoder's delay and padding), WAV and AIFF through the framework's
    readers in formats. Null when the file is not a regular file or no decoder takes it. */
std::unique_ptr<RecordingDecoder> openRecordingDecoder (juce::AudioFormatManager& formats, const juce::File& file);

/** The warnings for what the decoder mended in the file, one sentence a line; "" when nothing.
    forExport: said of an export read from the file ("is exported as silence") rather than of
    playback ("plays as silence"). */
juce::String describeMends (const RecordingDecoder& decoder, const juce::String& fileName, bool forExport = false);

/** A length in words: "93 ms", "12.5 s", "3 min 20 s", "2 h 5 min". */
juce::String describeDuration (double seconds);

} // namespace vl
