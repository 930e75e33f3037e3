/*
 * Plays a session source through an audio device, converting the session rate to the device rate
 * when they differ. Each device callback is cut into pieces of at most blockSize samples. At a
 * ratio of one a piece is pulled straight into `stereo`. At any other ratio it is pulled into
 * `pending`, low-passed when downsampling, and interpolated into `stereo`. `copyOut` then spreads
 * the stereo pair over the device's channels. `prepare` must run before any callback, because it
 * sizes both buffers for blockSize times maxRatio; a new ratio resets the interpolators and
 * filters at the next piece.
 */
#include "audio/PlaybackCallback.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vl
{

PlaybackCallback::PlaybackCallback (SessionSource& sourceToPlay) : source (sourceToPlay)
{
    // Gives the buffers a size for 512-sample blocks before any device starts.
    prepare (512);
}

void PlaybackCallback::setRatio (double sessionSamplesPerDeviceSample)
{
    // NaN, infinite, zero and negative ratios are ignored, so the last accepted ratio stays;
    // larger ones are clamped, so 12.0 plays as 8.0.
    if (std::isfinite (sessionSamplesPerDeviceSample) && sessionSamplesPerDeviceSample > 0.0)
        ratio.store (std::min (sessionSamplesPerDeviceSample, maxRatio));
}

void PlaybackCallback::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    prepare (device != nullptr ? device->getCurrentBufferSizeSamples() : 512);
}

void PlaybackCallback::audioDeviceStopped() {}

void PlaybackCallback::prepare (int maxBlockSize)
{
    blockSize = juce::jlimit (64, 8192, maxBlockSize);
    // Session samples one piece can need: 512 device samples at ratio 8 need 4096, plus 8 spare
    // for the interpolator's extra reads, so 4104.
    const int sessionBlock = (int) std::ceil (blockSize * maxRatio) + 8;

    stereo.setSize (2, sessionBlock, false, true, false);
    pending.setSize (2, sessionBlock, false, true, false);
    pendingCount = 0;
    // Zero matches no accepted ratio, so the first resampled piece always restarts the conversion.
    lastRatio = 0.0;
    source.prepareToPlay (sessionBlock, 0.0);
}

void PlaybackCallback::audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs,
                                                         int numSamples, const juce::AudioIODeviceCallbackContext&)
{
    juce::ScopedNoDenormals noDenormals;
    const double r = ratio.load();

    for (int done = 0; done < numSamples;)
    {
        // Working in pieces keeps every pull within the buffers sized in prepare, even when the
        // device delivers more samples than it announced.
        const int n = std::min (blockSize, numSamples - done);
        // Only the first eight channels are passed on, offset to this piece; channels past eight
        // are cleared after the loop.
        float* piece[8] = {};
        const int channels = std::min (numOutputs, 8);
        for (int c = 0; c < channels; ++c)
            piece[c] = outputs[c] != nullptr ? outputs[c] + done : nullptr;

        // Ratios within 1e-9 of one skip interpolation and filtering entirely.
        if (std::abs (r - 1.0) < 1e-9)
            renderDirect (piece, channels, n);
        else
            renderResampled (piece, channels, n, r);

        done += n;
    }

    for (int c = 8; c < numOutputs; ++c)
        if (outputs[c] != nullptr)
            juce::FloatVectorOperations::clear (outputs[c], numSamples);
}

namespace
{
/** Left and right to the device's outputs: their average for one, silence beyond two. */
void copyOut (const float* left, const float* right, float* const* outputs, int numOutputs, int n) noexcept
{
    if (numOutputs == 1 && outputs[0] != nullptr)
    {
        juce::FloatVectorOperations::copy (outputs[0], left, n);
        juce::FloatVectorOperations::add (outputs[0], right, n);
        juce::FloatVectorOperations::multiply (outputs[0], 0.5f, n);
        return;
    }

    for (int c = 0; c < numOutputs; ++c)
    {
        if (outputs[c] == nullptr)
            continue;
        if (c < 2)
            juce::FloatVectorOperations::copy (outputs[c], c == 0 ? left : right, n);
        else
            juce::FloatVectorOperations::clear (outputs[c], n);
    }
}
} // namespace

void PlaybackCallback::renderDirect (float* const* outputs, int numOutputs, int numSamples) noexcept
{
    // Switching back from a conversion drops what it had pulled ahead (a few samples).
    pendingCount = 0;
    lastRatio = 1.0;

    source.getNextAudioBlock (juce::AudioSourceChannelInfo (&stereo, 0, numSamples));
    copyOut (stereo.getReadPointer (0), stereo.getReadPointer (1), outputs, numOutputs, numSamples);
}

void PlaybackCallback::restartConversion (double r) noexcept
{
    lastRatio = r;
    pendingCount = 0;
    for (auto& interpolator : interpolators)
        interpolator.reset();

    // Downsampling: cut what the device rate cannot carry, at 45 % of it, before interpolating.
    for (auto& channel : lowPasses)
        for (auto& filter : channel)
        {
            // The cutoff is a fraction of the session rate: at r = 2 it is 0.225, which is 45 % of
            // the device rate. At r <= 1 the value 0.0 makes design choose a pass-through.
            filter.design (r > 1.0 ? 0.45 / r : 0.0);
            filter.reset();
        }
}

void PlaybackCallback::renderResampled (float* const* outputs, int numOutputs, int numSamples, double r) noexcept
{
    if (r != lastRatio)
        restartConversion (r);

    // Each output sample consumes r inputs; the interpolator may take up to two more than n * r.
    const int needed = std::min ((int) std::ceil (numSamples * r) + 2, pending.getNumSamples());
    if (pendingCount < needed)
    {
        const int pull = needed - pendingCount;
        // New samples are appended after those still waiting from earlier pieces.
        source.getNextAudioBlock (juce::AudioSourceChannelInfo (&pending, pendingCount, pull));
        // Only the newly pulled samples are filtered; the filter state carries over from the
        // previous pull, so the signal stays continuous.
        if (r > 1.0)
            for (int c = 0; c < 2; ++c)
                for (auto& filter : lowPasses[(size_t) c])
                    filter.process (pending.getWritePointer (c, pendingCount), pull);
        pendingCount += pull;
    }

    int used = 0;
    // Both channels get the same ratio and length, so the count kept from the right channel stands
    // for both.
    for (int c = 0; c < 2; ++c)
        used = interpolators[(size_t) c].process (r, pending.getReadPointer (c), stereo.getWritePointer (c), numSamples);
    used = std::min (used, pendingCount);

    pendingCount -= used;
    // Moves the unconsumed tail to the front, so the next pull appends right after it.
    for (int c = 0; c < 2; ++c)
        std::memmove (pending.getWritePointer (c), pending.getReadPointer (c, used), sizeof (float) * (size_t) pendingCount);

    copyOut (stereo.getReadPointer (0), stereo.getReadPointer (1), outputs, numOutputs, numSamples);
}

void PlaybackCallback::LowPass::design (double cutoffFraction) noexcept
{
    // Any fraction outside (0, 0.5), including 0 when upsampling, makes the section pass samples
    // through unchanged.
    if (! (cutoffFraction > 0.0 && cutoffFraction < 0.5))
    {
        b0 = 1.0;
        b1 = b2 = a1 = a2 = 0.0;
        return;
    }

    // A Butterworth section (Q = 1/sqrt 2), bilinear transform.
    const double w0 = juce::MathConstants<double>::twoPi * cutoffFraction;
    const double alpha = std::sin (w0) / juce::MathConstants<double>::sqrt2;
    const double cosw = std::cos (w0);
    const double a0 = 1.0 + alpha;
    b0 = (1.0 - cosw) / 2.0 / a0;
    b1 = (1.0 - cosw) / a0;
    b2 = b0;
    a1 = -2.0 * cosw / a0;
    a2 = (1.0 - alpha) / a0;
}

void PlaybackCallback::LowPass::process (float* samples, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const double x = samples[i];
        // Direct form I: the last two inputs and outputs are held in double between calls, so the
        // filter runs across piece boundaries.
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        samples[i] = (float) y;
    }
}

} // namespace vl
