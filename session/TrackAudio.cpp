#include "TrackAudio.h"

#include <atomic>

namespace vl
{

static uint64_t nextTrackAudioSerial()
{
    static std::atomic<uint64_t> counter { 0 };
    return ++counter;
}

TrackAudio::TrackAudio() : serial (nextTrackAudioSerial()) {}

bool TrackAudio::mapFile (const juce::File& file)
{
    std::vector<float>().swap (samples);
    mapped = std::make_unique<juce::MemoryMappedFile> (file, juce::Range<juce::int64> (0, file.getSize()),
                                                       juce::MemoryMappedFile::readOnly);

    if (mapped->getData() == nullptr)
        mapped.reset();

    return mapped != nullptr;
}

std::shared_ptr<TrackAudio> makeEmptyTrackAudio (const juce::String& name, double rate)
{
    auto audio = std::make_shared<TrackAudio>();
    audio->name = name;
    audio->sourceRate = rate;
    audio->sourceChannels = 1;

    const double count = rate * 10.0;
    audio->samples.assign (count > 0.0 ? (size_t) count : 0, 0.0f);
    return audio;
}

} // namespace vl
