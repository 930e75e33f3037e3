#pragma once

#include "audio/SessionSource.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <array>
#include <atomic>

namespace vl
{

/** Plays a SessionSource through an audio device: pulls the session-rate audio and converts it to
    the device's rate (five-point Lagrange interpolation, after a low-pass when the device rate is the
    lower). Two output channels get the left and right mix; a mono device gets their average; any
    further channels silence.

    The audio thread takes no lock and allocates and frees nothing: the buffers are sized when the
    device starts for its block size and the highest ratio, and a longer block is played in pieces.
    The ratio is an atomic the audio thread reads once per block.
*/
class PlaybackCallback : public juce::AudioIODeviceCallback
{
public:
    /** Session samples per device sample that the buffers are sized for (a 384 kHz session on a
        48 kHz device). Higher ratios play at this one. */
    static constexpr double maxRatio = 8.0;

    /** Message thread. The source must outlive this object. */
    explicit PlaybackCallback (SessionSource& source);

    /** Message thread, any time: session rate / device rate. */
    void setRatio (double sessionSamplesPerDeviceSample);
    double getRatio() const noexcept { return ratio.load(); }

    /** Called by the device manager while no callback runs: sizes the buffers for the device's
        block size and prepares the source. */
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

    /** Audio thread. */
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;

    /** Prepares as audioDeviceAboutToStart does, for blocks of up to this many device samples. */
    void prepare (int maxBlockSize);

private:
    /** A second-order low-pass (direct form I), the anti-alias filter before downsampling. */
    struct LowPass
    {
        void design (double cutoffFraction) noexcept;  // cutoff / sample rate, below 0.5
        void reset() noexcept { x1 = x2 = y1 = y2 = 0.0; }
        void process (float* samples, int count) noexcept;

        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    };

    void renderDirect (float* const* outputs, int numOutputs, int numSamples) noexcept;
    void renderResampled (float* const* outputs, int numOutputs, int numSamples, double r) noexcept;
    void restartConversion (double r) noexcept;

    SessionSource& source;
    std::atomic<double> ratio { 1.0 };

    // Audio thread (and the start of the device, while no callback runs).
    int blockSize = 0;                     // device samples played per piece
    double lastRatio = 0.0;                // the ratio the filters and history were made for
    juce::AudioBuffer<float> stereo;       // one piece of the source's output at the session rate
    juce::AudioBuffer<float> pending;      // session-rate samples pulled but not consumed yet
    int pendingCount = 0;
    std::array<juce::LagrangeInterpolator, 2> interpolators;
    std::array<std::array<LowPass, 2>, 2> lowPasses;  // per channel, two in series

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlaybackCallback)
};

} // namespace vl
