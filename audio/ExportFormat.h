#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace vl
{

/** The format part of an export: file type, sample rate, bit depth and dither. Stored between runs
    as the one line of "export-format.txt" (formatExportSettings / parseExportSettings). A plain value;
    any thread. */
struct ExportFormat
{
    int32_t format = 0;      // 0 WAV, 1 AIFF, 2 FLAC
    int32_t sampleRate = 0;  // Hz; 0 = as recorded (each track's own rate, the session's for the mix)
    int32_t bitDepth = 0;    // 0 = as recorded (24 for the mix), 16, 24, or 32 = 32-bit float
    bool dither = true;      // TPDF dither whenever samples are requantised to integers

    /** "WAV", "AIFF" or "FLAC"; any unknown format is "WAV". Any thread. */
    juce::String name() const;
    /** The same name, for callers that hold the format as an argument. */
    static juce::String name (const ExportFormat& format) { return format.name(); }

    /** The file extension of that type: ".wav", ".aif" or ".flac"; ".wav" for an unknown format. Any thread. */
    juce::String extension() const;

    bool operator== (const ExportFormat&) const = default;
};

/** The lowest and highest output rates the writers accept, in Hz. A rate outside is refused rather
    than converted: at 1 Hz the resampling filter alone would take gigabytes. */
constexpr int32_t minExportSampleRate = 8000;
constexpr int32_t maxExportSampleRate = 384000;

/** What one export writes: the export dialog fills it, the editor remembers the last confirmed one. A
    plain value copied whole; any thread. */
struct ExportChoice
{
    bool mix = false;           // one stereo file of all tracks; false: one file per track
    std::vector<char> tracks;   // per track of the session, 1 = export it; empty = every track
    bool mono = false;          // per-track files as one channel (the mean of the recording's channels)
    juce::String folder;        // empty: beside each recording, the mix beside the first one
    ExportFormat format;
    juce::String suffix = "_vl";  // added to each per-track file name before its extension
    juce::String mixName;         // the mix file's name without extension
};

/** The text of "export-format.txt": format, rate, bit depth and dither (1 or 0) as decimal numbers
    separated by single blanks, with no line end. Any thread. */
juce::String formatExportSettings (const ExportFormat& format);

/** Reads that text back; never fails. The text is split at every blank (two blanks in a row leave an
    empty token); with fewer than four tokens the result is the default. Otherwise each of the first
    four tokens is read as the decimal number at its start (0 when there is none): the format is
    clamped to 0..2, a rate that is not positive becomes 0, a bit depth other than 0, 16, 24 or 32
    becomes 0, and any dither but 0 is on. Any thread. */
ExportFormat parseExportSettings (const juce::String& text);

} // namespace vl
