/*
 * Cuts whole audio frames out of a FLAC file. flacAudioStart skips the metadata blocks, and
 * flacFrames scans from there for headers that repeat the first frame's fixed fields, carry the
 * next index and pass their CRC-8. withoutFlacFrames splices the bytes around a range of those
 * frame starts.
 */
#include "DamagedFiles.h"

namespace vl::test
{

size_t flacAudioStart (const juce::MemoryBlock& bytes)
{
    const auto* b = static_cast<const uint8_t*> (bytes.getData());
    // Skips the four-byte marker. Each metadata block header is one byte whose top bit marks the
    // last block, then a 24-bit big-endian body length.
    size_t at = 4;

    for (bool last = false; ! last && at + 4 <= bytes.getSize();)
    {
        last = (b[at] & 0x80) != 0;
        // Example: header bytes 00 00 00 22 give a 34-byte body, so at moves on by 38.
        at += 4 + (((size_t) b[at + 1] << 16) | ((size_t) b[at + 2] << 8) | (size_t) b[at + 3]);
    }

    return at;
}

uint32_t flacCrc (const uint8_t* data, size_t size, int bits, uint32_t polynomial)
{
    // top picks the bit shifted out next and mask keeps crc bits wide, so one MSB-first routine
    // with a zero start serves both CRC-8 and CRC-16.
    const uint32_t top = 1u << (bits - 1), mask = (1u << bits) - 1;
    uint32_t crc = 0;

    for (size_t i = 0; i < size; ++i)
    {
        crc ^= (uint32_t) data[i] << (bits - 8);

        for (int k = 0; k < 8; ++k)
            crc = ((crc & top) != 0 ? (crc << 1) ^ polynomial : crc << 1) & mask;
    }

    return crc;
}

std::vector<size_t> flacFrames (const juce::MemoryBlock& bytes)
{
    const auto* b = static_cast<const uint8_t*> (bytes.getData());
    const auto first = flacAudioStart (bytes);
    std::vector<size_t> starts;

    for (size_t at = first; at + 8 <= bytes.getSize(); ++at)
    {
        const auto sizeCode = b[at + 2] >> 4;
        // Size codes 6 and 7 put an 8- or 16-bit block size after the frame number, so the CRC-8
        // byte sits one or two bytes later.
        const size_t headerBytes = 5 + (sizeCode == 6 ? 1 : sizeCode == 7 ? 2 : 0);

        // The frame-number byte must equal the count found so far. A byte pattern inside audio
        // data is taken only if it also has the next index and a correct header CRC.
        if (b[at] == b[first] && b[at + 1] == b[first + 1] && (b[at + 2] & 15) == (b[first + 2] & 15)
            && (b[at + 3] & 15) == (b[first + 3] & 15) && b[at + 4] == starts.size()
            && b[at + headerBytes] == flacCrc (b + at, headerBytes, 8, 0x07))
            starts.push_back (at);
    }

    // The file size appended last lets frames[last + 1] stand for the end even when last is the
    // final frame.
    starts.push_back (bytes.getSize());
    return starts;
}

juce::MemoryBlock withoutFlacFrames (const juce::MemoryBlock& bytes, int first, int last)
{
    const auto frames = flacFrames (bytes);
    // Keeps everything before frame first, then appends everything from the start of frame last +
    // 1 on.
    juce::MemoryBlock result (bytes.getData(), frames[(size_t) first]);
    result.append (static_cast<const char*> (bytes.getData()) + frames[(size_t) last + 1],
                   bytes.getSize() - frames[(size_t) last + 1]);
    return result;
}

} // namespace vl::test
