#pragma once

// Makers of damaged FLAC files, for the tests of the decoders and of what reads recordings again.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace vl::test
{

/** Where a FLAC file's first audio frame starts: after "fLaC" and every metadata block. */
size_t flacAudioStart (const juce::MemoryBlock& bytes);

/** FLAC's header and frame checksums: CRC-8 (x^8 + x^2 + x + 1) and CRC-16 (x^16 + x^15 + x^2 + 1). */
uint32_t flacCrc (const uint8_t* data, size_t size, int bits, uint32_t polynomial);

/** Where each frame of a fixed-block FLAC of fewer than 128 frames starts, then the file's end: frame
    k starts like the first frame (its block size and channel assignment aside), then k, then for a
    short last frame its size in one or two bytes, then the header's CRC-8. */
std::vector<size_t> flacFrames (const juce::MemoryBlock& bytes);

/** The bytes without frames first to last (indices, both included). */
juce::MemoryBlock withoutFlacFrames (const juce::MemoryBlock& bytes, int first, int last);

} // namespace vl::test
