#pragma once

#include "audio/ExportFileResult.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include "tests/support/FileSizeLimit.h"
#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace vl::test
{

/** A fresh empty folder under the system's temporary folder, deleted with everything in it. */
struct ExportFolder
{
    ExportFolder();
    ~ExportFolder();

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    /** Every entry's name, hidden ones included, sorted. */
    juce::StringArray entries() const;

    juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (ExportFolder)
};

/** A written file as ffprobe sees it. */
struct Probe
{
    juce::String codec;  // "pcm_s16le", "pcm_f32le", "flac", "pcm_s24be", ...
    double sampleRate = 0.0;
    int channels = 0;
    int bits = 0;  // bits per sample (FLAC: the raw sample depth)
    bool floatingPoint = false;
    int64_t length = -1;  // sample frames
};

Probe probe (const juce::File& file);

/** The writer's result is a success and agrees with what ffprobe reads from the written file. */
void expectWrittenAs (const ExportFileResult& r, const juce::File& file, double rate, int channels, int bits,
                      bool isFloat, int64_t length);

/** The framework's basic formats, registered once. */
juce::AudioFormatManager& formatManager();

/** Every frame of a file as the framework reads it: left-justified 32-bit integers per channel (the
    bit patterns of floats for a float file). */
std::vector<std::vector<int>> readInts (const juce::File& file);

/** Runs sox with these arguments; true when it succeeded. */
bool runSox (const juce::StringArray& arguments);

/** The bytes of a file. */
juce::MemoryBlock bytesOf (const juce::File& file);

/** Heap bytes in use now (the allocator's own count; the sanitizer's under ASan). */
int64_t heapBytesInUse();

} // namespace vl::test
