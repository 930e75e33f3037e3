#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace vl::test
{

/** A stand-in for a sound card: named input channels of which some are active, and a thread of its
    own that calls one callback for a fixed number of blocks, as a device's audio thread does. The
    inputs of block b, channel c, sample i hold signal (c, b * blockSize + i). */
class FakeDevice : public juce::AudioIODevice
{
public:
    FakeDevice (int numInputNames, juce::BigInteger activeInputs, int numOutputs, double rate, int blockSize)
        : juce::AudioIODevice ("Fake", "Fake"), inputNames (numInputNames), active (activeInputs),
          outputs (numOutputs), sampleRate (rate), blockSize (blockSize)
    {
    }

    ~FakeDevice() override { join(); }

    std::function<float (int channel, int64_t sample)> signal = [] (int, int64_t) { return 0.0f; };

    /** Calls callback->audioDeviceAboutToStart on the calling thread, then runs `blocks` callbacks on
        the device's own thread. perBlock, when set, runs on that thread after each callback. */
    void run (juce::AudioIODeviceCallback& callback, int blocks, std::function<void (int)> perBlock = {})
    {
        callback.audioDeviceAboutToStart (this);
        worker = std::thread ([this, &callback, blocks, perBlock]
        {
            std::vector<int> channels;
            for (int c = 0; c < 64; ++c)
                if (active[c])
                    channels.push_back (c);

            juce::AudioBuffer<float> in ((int) channels.size(), blockSize), out (outputs, blockSize);
            for (int b = 0; b < blocks; ++b)
            {
                for (size_t k = 0; k < channels.size(); ++k)
                    for (int i = 0; i < blockSize; ++i)
                        in.setSample ((int) k, i, signal (channels[k], (int64_t) b * blockSize + i));
                for (int c = 0; c < outputs; ++c)
                    juce::FloatVectorOperations::fill (out.getWritePointer (c), 0.5f, blockSize);

                callback.audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), in.getNumChannels(),
                                                           out.getArrayOfWritePointers(), outputs, blockSize, {});
                lastOutputSilent = lastOutputSilent && (outputs == 0 || out.getMagnitude (0, blockSize) == 0.0f);
                if (perBlock)
                    perBlock (b);
            }
        });
    }

    void join()
    {
        if (worker.joinable())
            worker.join();
    }

    std::atomic<bool> lastOutputSilent { true };

    juce::StringArray getOutputChannelNames() override
    {
        juce::StringArray names;
        for (int i = 0; i < outputs; ++i)
            names.add ("Out " + juce::String (i + 1));
        return names;
    }
    juce::StringArray getInputChannelNames() override
    {
        juce::StringArray names;
        for (int i = 0; i < inputNames; ++i)
            names.add ("In " + juce::String (i + 1));
        return names;
    }
    juce::Array<double> getAvailableSampleRates() override { return { sampleRate }; }
    juce::Array<int> getAvailableBufferSizes() override { return { blockSize }; }
    int getDefaultBufferSize() override { return blockSize; }
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override {}
    bool isOpen() override { return true; }
    void start (juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return true; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return blockSize; }
    double getCurrentSampleRate() override { return sampleRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override
    {
        juce::BigInteger active;
        active.setRange (0, outputs, true);
        return active;
    }
    juce::BigInteger getActiveInputChannels() const override { return active; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    int inputNames;
    juce::BigInteger active;
    int outputs;
    double sampleRate;
    int blockSize;
    std::thread worker;
};

/** The device type of one FakeDevice with two outputs at 48 kHz: a device manager given it has a
    device to play through on a machine without a sound card. Nothing calls its callbacks. */
class FakeOutputType : public juce::AudioIODeviceType
{
public:
    FakeOutputType() : juce::AudioIODeviceType ("Fake") {}

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override { return { "Fake" }; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool) const override { return device != nullptr ? 0 : -1; }
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override
    {
        return new FakeDevice (0, {}, 2, 48000.0, 480);
    }
};

/** Makes the fake output the device manager's current device. */
inline void openFakeOutput (juce::AudioDeviceManager& devices)
{
    devices.addAudioDeviceType (std::make_unique<FakeOutputType>());
    devices.setCurrentAudioDeviceType ("Fake", true);
}

} // namespace vl::test
