#include "SceneFiles.h"

#include "session/SafeFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace vl::test
{
namespace
{

bool writeWav (const juce::File& file, const std::vector<float>& samples, double rate, int bits)
{
    auto* stream = new juce::FileOutputStream (file);
    if (!stream->openedOk())
    {
        delete stream;
        return false;
    }
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream, rate, 1, bits, {}, 0));
    if (writer == nullptr)
    {
        delete stream; // not taken by the writer
        return false;
    }

    constexpr size_t chunk = 1 << 16;
    for (size_t at = 0; at < samples.size(); at += chunk)
    {
        const float* channel = samples.data() + at;
        if (!writer->writeFromFloatArrays (&channel, 1, (int) std::min (chunk, samples.size() - at)))
            return false;
    }
    // The header, then a flush (which syncs the file); the writer owns the stream, so its status is
    // read before the writer goes.
    if (!writer->flush())
        return false;
    stream->flush();
    return stream->getStatus().wasOk();
}

/** Has `write` write a temporary file beside `target`, then moves it over the target; on failure the
    temporary file is deleted and the old target left whole. */
juce::String writeWavSafely (const juce::File& target, const std::function<bool (const juce::File& temp)>& write)
{
    const auto temp = temporarySiblingFor (target);
    if (write (temp) && temp.moveFileTo (target))
        return {};
    temp.deleteFile();
    return "couldn't write " + target.getFullPathName();
}

} // namespace

juce::File sceneTrackFile (const Scene& scene, const juce::File& folder, int track)
{
    return folder.getChildFile (scene.truth.tracks[(size_t) track].name + ".wav");
}

juce::String writeSceneFiles (const Scene& scene, const juce::File& folder, int bitsPerSample)
{
    if (scene.error.isNotEmpty())
        return scene.error;
    if (bitsPerSample != 16 && bitsPerSample != 24 && bitsPerSample != 32)
        return "bits per sample must be 16, 24 or 32";
    if (!folder.createDirectory())
        return "couldn't create " + folder.getFullPathName();

    for (size_t t = 0; t < scene.tracks.size(); ++t)
    {
        auto error =
            writeWavSafely (sceneTrackFile (scene, folder, (int) t), [&] (const juce::File& temp)
                             { return writeWav (temp, scene.tracks[t], scene.truth.sampleRate, bitsPerSample); });
        if (error.isNotEmpty())
            return error;
    }

    return replaceFileWithText (folder.getChildFile ("truth.json"),
                                juce::JSON::toString (truthToJson (scene.truth), false));
}

} // namespace vl::test
