/*
 * Maps the stored format number to its name and extension, and turns an ExportFormat into its
 * one-line saved text and back, with parsing falling back to defaults per field.
 */
#include "ExportFormat.h"

#include "session/Settings.h"

#include <algorithm>

namespace vl
{

juce::String ExportFormat::name() const
{
    switch (format)
    {
        case 1: return "AIFF";
        case 2: return "FLAC";
        default: return "WAV";
    }
}

juce::String ExportFormat::extension() const
{
    switch (format)
    {
        case 1: return ".aif";
        case 2: return ".flac";
        default: return ".wav";
    }
}

juce::String formatExportSettings (const ExportFormat& format)
{
    return juce::String (format.format) + " " + juce::String (format.sampleRate) + " " + juce::String (format.bitDepth)
         + " " + (format.dither ? "1" : "0");
}

ExportFormat parseExportSettings (const juce::String& text)
{
    // Only the blank separates, and every blank does: "0  48000" has an empty token in the middle.
    const auto tokens = splitAtEvery (text, ' ');

    ExportFormat result;

    // Too few tokens keeps every default: WAV, rates and depth as recorded, dither on.
    if (tokens.size() < 4)
        return result;

    // Out-of-range numbers snap to the nearest type: "7" gives 2 (FLAC), "-1" gives 0 (WAV).
    result.format = std::clamp (leadingInteger (tokens[0]), 0, 2);

    const auto rate = leadingInteger (tokens[1]);
    result.sampleRate = rate > 0 ? rate : 0;

    const auto bits = leadingInteger (tokens[2]);
    // Any other depth, such as 20, falls back to 0, as recorded.
    result.bitDepth = (bits == 16 || bits == 24 || bits == 32) ? bits : 0;

    result.dither = leadingInteger (tokens[3]) != 0;
    return result;
}

} // namespace vl
