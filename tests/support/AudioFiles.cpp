/*
 * Test helpers that make sine samples, write and read audio files through the JUCE formats chosen
 * by file extension, and turn WAV files into MP3 or MP2 by running the lame or ffmpeg command-line
 * tools. The MP2 header patcher then rewrites the encoded file in place. Every function reports
 * failure as false or an empty result rather than throwing.
 */
#include "AudioFiles.h"

#include <cmath>
#include <cstring>

namespace vl::test
{

std::vector<float> sine (int64_t count, double frequency, double rate, float amplitude, double phase)
{
    // A negative count clamps to zero and gives an empty vector.
    std::vector<float> samples ((size_t) std::max<int64_t> (0, count));

    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] =
            amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * (double) i / rate + phase);

    return samples;
}

bool writeAudioFile (const juce::File& file, const std::vector<std::vector<float>>& channels, double rate, int bits)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto* format = formats.findFormatForFileExtension (file.getFileExtension());

    if (format == nullptr || channels.empty())
        return false;

    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);

    if (stream->failedToOpen())
        return false;

    // Picks the last quality option the format offers, or 0 when it lists none.
    const int quality = format->getQualityOptions().isEmpty() ? 0 : format->getQualityOptions().size() - 1;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), rate, (unsigned int) channels.size(), bits, {}, quality));

    // If the writer is not created, the stream is still owned here and is deleted on return.
    if (writer == nullptr)
        return false;

    // Ownership passes to the writer only after it exists, so the stream is freed exactly once.
    stream.release();  // the writer owns it now
    std::vector<const float*> data;

    for (const auto& channel : channels)
        data.push_back (channel.data());

    // Every channel must hold at least as many samples as the first, whose length sets the frame
    // count.
    const bool ok = writer->writeFromFloatArrays (data.data(), (int) data.size(), (int) channels[0].size());
    // Resetting the writer before returning flushes and closes the file, so a caller can read it
    // straight away.
    writer.reset();
    return ok;
}

bool haveLame()
{
    juce::ChildProcess lame;
    // Only a successful start, an exit within 20 seconds and an exit code of 0 count as available.
    return lame.start ("lame --version", juce::ChildProcess::wantStdOut) && lame.waitForProcessToFinish (20000)
           && lame.getExitCode() == 0;
}

bool encodeMp3 (const juce::File& wav, const juce::File& mp3, const juce::StringArray& options)
{
    juce::StringArray command { "lame", "--quiet" };
    // Caller options come before the input and output paths, and success also requires the output
    // file to exist.
    command.addArray (options);
    command.add (wav.getFullPathName());
    command.add (mp3.getFullPathName());

    juce::ChildProcess lame;
    return lame.start (command, juce::ChildProcess::wantStdErr) && lame.waitForProcessToFinish (120000)
           && lame.getExitCode() == 0 && mp3.existsAsFile();
}

bool encodeMp2 (const juce::File& wav, const juce::File& mp2, int kbps)
{
    juce::ChildProcess ffmpeg;
    return ffmpeg.start (juce::StringArray { "ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", wav.getFullPathName(),
                                             "-c:a", "mp2", "-b:a", juce::String (kbps) + "k", "-f", "mp2",
                                             mp2.getFullPathName() },
                         juce::ChildProcess::wantStdErr)
           && ffmpeg.waitForProcessToFinish (120000) && ffmpeg.getExitCode() == 0 && mp2.existsAsFile();
}

bool markAsJointStereo (const juce::File& mp2, int modeExtension)
{
    static constexpr int bitrates[] = { 0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384 };
    static constexpr int rates[] = { 44100, 48000, 32000 };

    juce::MemoryBlock bytes;
    if (! mp2.loadFileAsData (bytes))
        return false;

    auto* b = static_cast<uint8_t*> (bytes.getData());
    const size_t size = bytes.getSize();
    size_t at = 0;
    // Walks the file frame by frame. Any header whose sync bits or table indices are out of range,
    // or whose top two bits of the fourth byte are not zero, fails the whole file, and nothing is
    // written back.
    while (at + 4 <= size)
    {
        const int bitrateIndex = b[at + 2] >> 4, rateIndex = (b[at + 2] >> 2) & 3;
        if (b[at] != 0xff || (b[at + 1] & 0xfe) != 0xfc || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3
            || (b[at + 3] >> 6) != 0)
            return false;

        b[at + 3] = (uint8_t) ((b[at + 3] & 0x0f) | 0x40 | (modeExtension << 4));
        // The frame length in bytes is 144000 × kbps / rate plus the padding bit. For example,
        // index 8 (128) at index 1 (48000) gives 384, or 385 when padded.
        at += (size_t) (144000 * bitrates[bitrateIndex] / rates[rateIndex] + ((b[at + 2] >> 1) & 1));
    }
    // The walk must end exactly on the last byte, otherwise the file is left unchanged.
    return at == size && mp2.replaceWithData (bytes.getData(), size);
}

std::vector<std::vector<float>> readAudioFile (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
        return {};

    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    // Reads the whole file in one call. A file no format can open gives an empty result.
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);

    std::vector<std::vector<float>> channels;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        channels.emplace_back (buffer.getReadPointer (c), buffer.getReadPointer (c) + buffer.getNumSamples());

    return channels;
}

std::vector<float> readFloatFile (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    std::vector<float> samples (block.getSize() / sizeof (float));

    const auto* bytes = static_cast<const uint8_t*> (block.getData());

    for (size_t i = 0; i < samples.size(); ++i)
    {
        // Assembles each value as little-endian, so the result does not depend on the host's byte
        // order. Trailing bytes short of four are ignored, and a file that fails to load gives an
        // empty vector.
        const auto bits = (uint32_t) bytes[4 * i] | ((uint32_t) bytes[4 * i + 1] << 8)
                          | ((uint32_t) bytes[4 * i + 2] << 16) | ((uint32_t) bytes[4 * i + 3] << 24);
        std::memcpy (&samples[i], &bits, sizeof (float));
    }

    return samples;
}

} // namespace vl::test
