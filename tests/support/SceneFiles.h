#pragma once

#include "Scene.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace vl::test
{

/** The WAV file of one track: <folder>/<speaker name>.wav. */
juce::File sceneTrackFile (const Scene& scene, const juce::File& folder, int track);

/** Writes every track as a mono WAV (16 or 24-bit integer, or 32-bit float) and the truth as
    <folder>/truth.json, creating the folder. Each file is written beside its target under a unique
    name, checked, then moved into place. Returns an error text, empty when all were written. */
juce::String writeSceneFiles (const Scene& scene, const juce::File& folder, int bitsPerSample = 24);

} // namespace vl::test
