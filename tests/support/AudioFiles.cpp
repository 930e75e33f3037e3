#include "AudioFiles.h"

#include <cmath>
#include <cstring>

namespace vl::test
{

std::vector<float> sine (int64_t count, double frequency, double rate, float amplitude, double phase)
{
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

    const int quality = format->getQualityOptions().isEmpty() ? 0 : format->getQualityOptions().size() - 1;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), rate, (unsigned int) channels.size(), bits, {}, quality));

    if (writer == nullptr)
        return false;

    stream.release();  // the writer owns it now
    std::vector<const float*> data;

    for (const auto& channel : channels)
        data.push_back (channel.data());

    const bool ok = writer->writeFromFloatArrays (data.data(), (int) data.size(), (int) channels[0].size());
    writer.reset();
    return ok;
}

bool haveLame()
{
    juce::ChildProcess lame;
    return lame.start ("lame --version", juce::ChildProcess::wantStdOut) && lame.waitForProcessToFinish (20000)
           && lame.getExitCode() == 0;
}

bool encodeMp3 (const juce::File& wav, const juce::File& mp3, const juce::StringArray& options)
{
    juce::StringArray command { "lame", "--quiet" };
    command.addArray (options);
    command.add (wav.getFullPathName());
    command.add (mp3.getFullPathName());

    juce::ChildProcess lame;
    return lame.start (command, juce::ChildProcess::wantStdErr) && lame.waitForProcessToFinish (120000)
           && lame.getExitCode() == 0 && mp3.existsAsFile();
}

std::vector<std::vector<float>> readAudioFile (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
        return {};

    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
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
        const auto bits = (uint32_t) bytes[4 * i] | ((uint32_t) bytes[4 * i + 1] << 8)
                          | ((uint32_t) bytes[4 * i + 2] << 16) | ((uint32_t) bytes[4 * i + 3] << 24);
        std::memcpy (&samples[i], &bits, sizeof (float));
    }

    return samples;
}

} // namespace vl::test
