/*
 * Checks the export settings text, four space-separated numbers read as format, rate, depth and
 * dither, in both directions: parsing a table of lines, formatting and reading back, and the
 * names, extensions and defaults that ExportFormat and ExportChoice give.
 */
#include "audio/ExportFormat.h"

#include <gtest/gtest.h>

using namespace vl;

namespace
{
// One row of the table: a line of settings text and the ExportFormat that parsing it must give.
struct ParseCase
{
    const char* text;
    ExportFormat expected;
};

} // namespace

namespace vl
{
// Readable failures: gtest finds this by argument-dependent lookup.
[[maybe_unused]] static void PrintTo (const ExportFormat& f, std::ostream* out)
{
    *out << "{" << f.format << ", " << f.sampleRate << ", " << f.bitDepth << ", " << f.dither << "}";
}
} // namespace vl

TEST (ExportFormat, parsesATableOfLines)
{
    // Each row traces one rule: fewer than four tokens give the whole default; the format is
    // clamped to 0 to 2, so 7 reads 2 and -3 reads 0; a rate of 0 or below becomes 0; depths such
    // as 20 and 8 become 0 while 16, 24 and 32 stand; any nonzero dither is on, and -0 is off.
    const ParseCase cases[] {
        { "", { 0, 0, 0, true } },
        { "2 48000 24", { 0, 0, 0, true } },                   // three tokens: the default
        { "2 48000 24 1", { 2, 48000, 24, true } },
        { "1 44100 16 0", { 1, 44100, 16, false } },
        { "7 -5 20 0", { 2, 0, 0, false } },                   // clamped, refused, refused
        { "-3 96000 32 1", { 0, 96000, 32, true } },
        { "1 22050 16 1 word", { 1, 22050, 16, true } },       // later tokens ignored
        { "0  48000 24 1", { 0, 0, 0, true } },                // empty rate token; 48000 is no depth
        { "2 48000x 24bit 1", { 2, 48000, 24, true } },        // numbers at the start of tokens
        { "two 48000 24 1", { 0, 48000, 24, true } },          // no number reads as 0
        { "1\t44100 16 1", { 0, 0, 0, true } },                // a tab stays inside its token: three tokens
        { "1\t44100 16 24 0", { 1, 16, 24, false } },
        { "1 +44100 8 -0", { 1, 44100, 0, false } },
        { "2 99999999999 24 1", { 2, 2147483647, 24, true } }, // saturates instead of overflowing
        { "2 -99999999999 24 99999999999", { 2, 0, 24, true } },
        { "1 1 16 1", { 1, 1, 16, true } },                    // any positive rate is stored; writers refuse it
    };

    // The streamed text names the failing line, and the PrintTo above shows both formats field by
    // field.
    for (const auto& c : cases)
        EXPECT_EQ (parseExportSettings (c.text), c.expected) << "text: \"" << c.text << "\"";
}

// A default ExportFormat formats as "0 0 0 1": WAV, no rate, no depth, dither on. Each format in
// the loop must parse back equal to itself.
TEST (ExportFormat, formatsAndReadsBack)
{
    EXPECT_EQ (formatExportSettings ({}), "0 0 0 1");
    EXPECT_EQ (formatExportSettings ({ 1, 44100, 16, false }), "1 44100 16 0");

    for (const ExportFormat f : { ExportFormat { 2, 48000, 24, true }, ExportFormat { 1, 44100, 16, false },
                                  ExportFormat { 0, 0, 32, true }, ExportFormat {} })
        EXPECT_EQ (parseExportSettings (formatExportSettings (f)), f);
}

// Format numbers outside 0 to 2, here 5 and -1, give the WAV name and extension.
TEST (ExportFormat, namesExtensionsAndChoiceDefaults)
{
    EXPECT_EQ ((ExportFormat { 0, 0, 0, true }).name(), "WAV");
    EXPECT_EQ ((ExportFormat { 1, 0, 0, true }).name(), "AIFF");
    EXPECT_EQ ((ExportFormat { 2, 0, 0, true }).name(), "FLAC");
    EXPECT_EQ ((ExportFormat { 5, 0, 0, true }).name(), "WAV");
    EXPECT_EQ ((ExportFormat { 0, 0, 0, true }).extension(), ".wav");
    EXPECT_EQ ((ExportFormat { 1, 0, 0, true }).extension(), ".aif");
    EXPECT_EQ ((ExportFormat { 2, 0, 0, true }).extension(), ".flac");
    EXPECT_EQ ((ExportFormat { -1, 0, 0, true }).extension(), ".wav");
    EXPECT_EQ (ExportFormat::name (ExportFormat { 2, 0, 0, true }), "FLAC");

    const ExportChoice choice;
    EXPECT_FALSE (choice.mix);
    EXPECT_TRUE (choice.tracks.empty());
    EXPECT_EQ (choice.format, ExportFormat {});
    EXPECT_EQ (choice.suffix, "_vl");
    EXPECT_TRUE (choice.folder.isEmpty() && choice.mixName.isEmpty());
}
