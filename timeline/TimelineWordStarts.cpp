#include "TimelineView.h"

#include "timeline/WordStarts.h"

#include <algorithm>

namespace vl
{

const std::vector<int64_t>& TimelineView::wordStartsForTrack (int track) const
{
    static const std::vector<int64_t> none;
    if (session == nullptr || track < 0 || (size_t) track >= session->tracks.size()
        || session->tracks[(size_t) track].audio == nullptr)
        return none;

    const auto& audio = *session->tracks[(size_t) track].audio;
    if (const auto found = wordStartCache.find (audio.getSerial()); found != wordStartCache.end())
        return found->second;

    // Keyed by the recording's serial, which no later recording reuses; recordings the session no
    // longer holds are let go here.
    std::erase_if (wordStartCache, [this] (const auto& entry)
    {
        return std::none_of (session->tracks.begin(), session->tracks.end(), [&entry] (const Track& t)
        {
            return t.audio != nullptr && t.audio->getSerial() == entry.first;
        });
    });
    if (wordStartCache.size() > 32)
        wordStartCache.clear();

    return wordStartCache[audio.getSerial()]
        = detectWordStarts (audio.data(), audio.size(), session->sampleRate, audio.size());
}

} // namespace vl
