#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace vl::test
{

/** A sine of the given frequency (Hz) and peak amplitude, sample i at time i / rate. */
std::vector<float> sine (int64_t count, double frequency, double rate, float amplitude = 0.5f, double phase = 0.0);

/** Writes one vector per channel with the framework's writer for the file's extension (.wav, .aif,
    .aiff, .flac, .ogg). bits: 8, 16, 24 or 32 (32 is float in WAV). False when anything failed. */
bool writeAudioFile (const juce::File& file, const std::vector<std::vector<float>>& channels, double rate,
                     int bits = 24);

/** Encodes a WAV file to MP3 with the lame program; false when lame is missing or fails. */
bool encodeMp3 (const juce::File& wav, const juce::File& mp3, const juce::StringArray& options = { "-b", "128" });

/** True when the lame program can be run. */
bool haveLame();

/** Encodes a WAV file to MPEG 1 layer II in plain stereo (or mono) at kbps with ffmpeg; false when it
    fails. */
bool encodeMp2 (const juce::File& wav, const juce::File& mp2, int kbps);

/** Marks every frame of a stereo layer II file that encodeMp2 wrote as joint stereo with this mode
    extension (0 to 3: the boundary at 4, 8, 12 or 16 subbands), leaving the coded audio as it is;
    false when the file isn't such a file. */
bool markAsJointStereo (const juce::File& mp2, int modeExtension);

/** Every sample of the file read through the framework's readers, one vector per channel. */
std::vector<std::vector<float>> readAudioFile (const juce::File& file);

/** A raw file of little-endian 32-bit floats, as the cache of decoded audio holds them. */
std::vector<float> readFloatFile (const juce::File& file);

} // namespace vl::test
