#include "SessionSource.h"

#include <algorithm>
#include <cmath>

namespace vl
{

namespace
{
/** Raises a published peak: a plain comparison, then a store. A take (exchange with 0) between the
    two loses this callback's peak, which costs one tick of a level display and no lock. */
void raise (std::atomic<float>& peak, float value) noexcept
{
    if (value > peak.load (std::memory_order_relaxed))
        peak.store (value, std::memory_order_relaxed);
}
float largestMagnitude (const float* samples, int n) noexcept
{
    const auto range = juce::FloatVectorOperations::findMinAndMax (samples, n);
    return std::max (-range.getStart(), range.getEnd());
}
} // namespace

SessionSource::SessionSource()
{
    for (auto& p : trackPeaks)
        p.store (0.0f);
    for (auto& p : outputPeaks)
        p.store (0.0f);
}

SessionSource::~SessionSource()
{
    livePlan.store (nullptr);
    retired.clear();
    plan.reset();
}

//==============================================================================
void SessionSource::prepareToPlay (int samplesPerBlockExpected, double)
{
    const auto size = (size_t) std::max (8192, samplesPerBlockExpected);
    left.resize (size, 0.0f);
    right.resize (size, 0.0f);
    work.resize (size, 0.0f);
}

void SessionSource::releaseResources() {}

void SessionSource::setNextReadPosition (juce::int64 p)
{
    position.store (std::max<juce::int64> (0, p));
}

juce::int64 SessionSource::getNextReadPosition() const
{
    return position.load();
}

juce::int64 SessionSource::getTotalLength() const
{
    return planLength.load();
}

bool SessionSource::isLooping() const
{
    return false;
}

//==============================================================================
void SessionSource::setPlan (std::shared_ptr<const RenderPlan> newPlan)
{
    livePlan.store (newPlan.get());
    planLength.store (newPlan != nullptr ? newPlan->length : 0);

    if (plan != nullptr)
        retired.push_back (std::move (plan));
    plan = std::move (newPlan);
    releaseRetiredPlans();
}

void SessionSource::releaseRetiredPlans()
{
    // A retired plan is no longer in livePlan, so no callback can start rendering it. One that took
    // it before the swap announced it in planInUse before checking livePlan again (acquirePlan),
    // and every access here is sequentially consistent: when planInUse shows something else, the
    // callback is done with it.
    const auto* inUse = planInUse.load();
    retired.erase (std::remove_if (retired.begin(), retired.end(), [inUse] (const auto& p) { return p.get() != inUse; }),
                   retired.end());
}

void SessionSource::playRange (int64_t from, int64_t stop)
{
    position.store (from);
    stopAt.store (stop);
    playing.store (true);
}

void SessionSource::setGain (float linear)
{
    gain.store (linear);
}

void SessionSource::setLoop (int64_t start, int64_t end, bool on)
{
    loopStart.store (start);
    loopEnd.store (end);
    looping.store (on && start < end);
}

float SessionSource::takeOutputPeak (int channel)
{
    return outputPeaks[(size_t) (channel & 1)].exchange (0.0f);
}

float SessionSource::takeTrackPeak (int track)
{
    return track >= 0 && track < maxTrackPeaks ? trackPeaks[(size_t) track].exchange (0.0f) : 0.0f;
}

LoudnessReadings SessionSource::getReadings() const
{
    LoudnessReadings r;
    r.momentary = readings.momentary.load();
    r.shortTerm = readings.shortTerm.load();
    r.integrated = readings.integrated.load();
    r.loudnessRange = readings.loudnessRange.load();
    r.truePeakDb = readings.truePeakDb.load();
    return r;
}

void SessionSource::requestMeterReset()
{
    resetMeter.store (true);
    readings.momentary.store (-100.0f);
    readings.shortTerm.store (-100.0f);
    readings.integrated.store (-100.0f);
    readings.loudnessRange.store (0.0f);
    readings.truePeakDb.store (-100.0f);
}

//==============================================================================
const RenderPlan* SessionSource::acquirePlan() noexcept
{
    // Announce the plan, then make sure it is still the live one: if setPlan swapped it meanwhile,
    // the message thread may not have seen the announcement, so take the new plan instead.
    auto* p = livePlan.load();
    for (;;)
    {
        planInUse.store (p);
        auto* again = livePlan.load();
        if (again == p)
            return p;
        p = again;
    }
}

SessionSource::Transport SessionSource::beginBlock() noexcept
{
    Transport t;
    t.startPosition = t.position = position.load();
    t.played = t.position == lastEnd ? playedSinceSeek.load() : 0;   // moved since: a seek
    t.stopAt = stopAt.load();
    return t;
}

void SessionSource::endBlock (const Transport& t) noexcept
{
    lastEnd = t.position;

    // Compare-and-set rather than plain stores: a seek or play the message thread made during this
    // callback must not be overwritten by where the callback got to.
    auto expected = t.startPosition;
    if (! position.compare_exchange_strong (expected, t.position))
        return;

    playedSinceSeek.store (t.played);

    if (t.reachedStop)
    {
        auto expectedStop = t.stopAt;
        stopAt.compare_exchange_strong (expectedStop, -1);
        auto wasPlaying = true;
        playing.compare_exchange_strong (wasPlaying, false);
    }
}

void SessionSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    const juce::ScopedNoDenormals noDenormals;
    info.clearActiveBufferRegion();

    if (! playing.load())
    {
        lastEnd = -1;
        return;
    }

    // The plan stays alive until planInUse lets go of it at the end of the callback.
    struct LetGo
    {
        std::atomic<const RenderPlan*>& inUse;
        ~LetGo() { inUse.store (nullptr); }
    } letGo { planInUse };

    const auto* current = acquirePlan();
    if (current == nullptr)
    {
        lastEnd = -1;
        return;
    }

    const auto capacity = (int) std::min ({ left.size(), right.size(), work.size() });
    if (capacity == 0 || info.numSamples <= 0)
        return;   // never prepared: silence, nothing moves

    auto t = beginBlock();
    const bool loopOn = looping.load();
    const auto loopFrom = loopStart.load();
    const auto loopTo = loopEnd.load();
    const auto outputGain = gain.load();
    const auto trackCount = current->tracks.size();
    const bool withTrackPeaks = trackCount <= (size_t) maxTrackPeaks;
    auto* buffer = info.buffer;
    const auto channels = buffer->getNumChannels();

    // Runs end at the stop position, the loop end and the scratch size; a request longer than the
    // scratch (a resampling ratio changed without a new prepare) just takes more runs.
    int done = 0;
    while (done < info.numSamples)
    {
        auto end = current->length;
        if (t.stopAt >= 0)
            end = std::min (end, t.stopAt);

        const bool loopActive = loopOn && t.position < loopTo;
        if (loopActive)
            end = std::min (end, loopTo);

        if (t.position >= end)
        {
            t.reachedStop = true;
            break;
        }

        const auto run = (int) std::min<int64_t> ({ end - t.position, (int64_t) (info.numSamples - done),
                                                    (int64_t) capacity });

        float peaks[maxTrackPeaks] = {};
        current->render (t.position, run, left.data(), right.data(), work.data(), withTrackPeaks ? peaks : nullptr);

        if (withTrackPeaks)
            for (size_t k = 0; k < trackCount; ++k)
                raise (trackPeaks[k], peaks[k]);

        raise (outputPeaks[0], largestMagnitude (left.data(), run));
        raise (outputPeaks[1], largestMagnitude (right.data(), run));

        if (current->sampleRate != meterRate)
        {
            meterRate = current->sampleRate;
            meter.prepare (meterRate);
        }
        if (resetMeter.exchange (false))
            meter.reset();
        meter.process (left.data(), right.data(), run);

        const auto at = info.startSample + done;
        if (channels == 1)
        {
            auto* out = buffer->getWritePointer (0, at);
            juce::FloatVectorOperations::add (out, left.data(), right.data(), run);
            juce::FloatVectorOperations::multiply (out, 0.5f * outputGain, run);
        }
        else
        {
            for (int c = 0; c < channels; ++c)
                juce::FloatVectorOperations::copyWithMultiply (buffer->getWritePointer (c, at),
                                                               (c & 1) == 0 ? left.data() : right.data(), outputGain,
                                                               run);
        }

        t.position += run;
        t.played += run;
        done += run;

        if (loopActive && t.position >= loopTo)
        {
            t.position = loopFrom;
            t.played = 0;
        }
    }

    endBlock (t);

    if (meterRate > 0.0 && ! resetMeter.load())
        publishReadings();
}

void SessionSource::publishReadings() noexcept
{
    const auto r = meter.getReadings();
    readings.momentary.store (r.momentary);
    readings.shortTerm.store (r.shortTerm);
    readings.integrated.store (r.integrated);
    readings.loudnessRange.store (r.loudnessRange);
    readings.truePeakDb.store (r.truePeakDb);
}

} // namespace vl
