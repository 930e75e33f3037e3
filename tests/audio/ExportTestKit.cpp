/*
 * Helpers shared by the export tests: a private temporary folder for each test, reading a written
 * file through ffprobe and through the framework's readers, a sox runner and a count of heap bytes
 * in use. expectWrittenAs joins two of these: it checks the writer's reported result first, then
 * the same fields as ffprobe reads them from disk. formatManager keeps one framework format
 * manager for the whole process and registers its formats on the first call.
 */
#include "ExportTestKit.h"

#include <gtest/gtest.h>

#include <csignal>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's own count (its allocator replaces malloc's); GCC ships no header for it.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace vl::test
{

ExportFolder::ExportFolder()
{
    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);

    // Created atomically under a random name, so test processes running side by side never share one.
    for (;;)
    {
        folder = temp.getChildFile ("velmora-export-" + juce::String::toHexString (juce::Random().nextInt64()));

        // mkdir fails when the name is already taken, so a clash draws a fresh random 64-bit name;
        // mode 0700 keeps the folder to this user.
        if (::mkdir (folder.getFullPathName().toRawUTF8(), 0700) == 0)
            break;
    }
}

ExportFolder::~ExportFolder()
{
    folder.deleteRecursively();
}

juce::StringArray ExportFolder::entries() const
{
    juce::StringArray names;

    // Without the ignore-hidden flag, dot-files such as a leftover bounce file are listed too;
    // only the top level is searched.
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        names.add (f.getFileName());

    names.sort (false);
    return names;
}

Probe probe (const juce::File& file)
{
    juce::ChildProcess ffprobe;
    Probe p;

    // If ffprobe cannot be started, the Probe keeps its defaults: empty codec, zero rate, channels
    // and bits, and length -1.
    if (! ffprobe.start (juce::StringArray { "ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                                             "stream=codec_name,sample_rate,channels,bits_per_sample,"
                                             "bits_per_raw_sample,duration_ts",
                                             "-of", "default=noprint_wrappers=1", file.getFullPathName() }))
        return p;

    const auto output = ffprobe.readAllProcessOutput();
    juce::StringPairArray values;

    // Each key=value line splits at its first '=', so a value that holds '=' stays whole, and a
    // repeated key replaces the earlier value.
    for (const auto& line : juce::StringArray::fromLines (output))
        if (line.contains ("="))
            values.set (line.upToFirstOccurrenceOf ("=", false, false), line.fromFirstOccurrenceOf ("=", false, false));

    p.codec = values["codec_name"];
    p.sampleRate = values["sample_rate"].getDoubleValue();
    p.channels = values["channels"].getIntValue();
    p.bits = values["bits_per_sample"].getIntValue();

    // A codec that reports no bits_per_sample, FLAC among them, reads 0 here and falls back to the
    // raw sample depth.
    if (p.bits == 0)
        p.bits = values["bits_per_raw_sample"].getIntValue();

    p.floatingPoint = p.codec.startsWith ("pcm_f");
    // A missing duration_ts gives -1, so an empty file's 0 frames can be told apart from no answer
    // at all.
    p.length = values["duration_ts"].isEmpty() ? -1 : values["duration_ts"].getLargeIntValue();
    return p;
}

juce::AudioFormatManager& formatManager()
{
    static juce::AudioFormatManager formats;

    // Registering only while the manager is empty keeps later calls from adding the formats a
    // second time.
    if (formats.getNumKnownFormats() == 0)
        formats.registerBasicFormats();

    return formats;
}

std::vector<std::vector<int>> readInts (const juce::File& file)
{
    std::unique_ptr<juce::AudioFormatReader> reader (formatManager().createReaderFor (file));

    if (reader == nullptr)
        return {};

    std::vector<std::vector<int>> channels (reader->numChannels, std::vector<int> ((size_t) reader->lengthInSamples));
    std::vector<int*> pointers;

    for (auto& c : channels)
        pointers.push_back (c.data());

    pointers.push_back (nullptr);
    reader->read (pointers.data(), (int) reader->numChannels, 0, (int) reader->lengthInSamples, false);
    return channels;
}

bool runSox (const juce::StringArray& arguments)
{
    juce::StringArray command ("sox");
    command.addArray (arguments);
    juce::ChildProcess sox;
    // This is also false when sox is still running after 60 s or exits with a nonzero code.
    return sox.start (command, juce::ChildProcess::wantStdErr) && sox.waitForProcessToFinish (60000)
           && sox.getExitCode() == 0;
}

void expectWrittenAs (const ExportFileResult& r, const juce::File& file, double rate, int channels, int bits,
                      bool isFloat, int64_t length)
{
    // ASSERT returns from this helper on failure, so a failed write skips both the field checks
    // and the probe checks.
    ASSERT_TRUE (r.ok) << r.error;
    EXPECT_EQ (r.error, "");
    EXPECT_EQ (r.sampleRate, rate);
    EXPECT_EQ (r.channels, channels);
    EXPECT_EQ (r.bitsPerSample, bits);
    EXPECT_EQ (r.floatingPoint, isFloat);
    EXPECT_EQ (r.length, length);

    const auto p = probe (file);
    EXPECT_EQ (p.sampleRate, rate) << file.getFileName();
    EXPECT_EQ (p.channels, channels);
    EXPECT_EQ (p.bits, bits);
    EXPECT_EQ (p.floatingPoint, isFloat);
    EXPECT_EQ (p.length, length);
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

int64_t heapBytesInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return (int64_t) __sanitizer_get_current_allocated_bytes();
#else
    // These are glibc's counts: uordblks is the bytes in chunks handed out and hblkhd the bytes in
    // separately mapped blocks, so their sum is all the heap in use.
    const auto info = ::mallinfo2();
    return (int64_t) (info.uordblks + info.hblkhd);
#endif
}

} // namespace vl::test
