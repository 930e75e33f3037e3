#include "main/MainComponent.h"

// The recommended timing and the whole-mix loudness.

// Stand-in: will compute the recommendation and refresh the tools' notes.
void MainComponent::updateRecommendedTiming()
{
    recommendationDue = false;
}

// Stand-in: will apply the recommended rules.
void MainComponent::useRecommendedTiming() {}

// Stand-in: will start measuring the whole mix's loudness on the pool.
void MainComponent::startLoudnessJob()
{
    loudnessDueTime = 0;
}

// Stand-in: will show a finished loudness measurement.
void MainComponent::showLoudness (uint32_t, const vl::ui::MeterPanel::WholeShow&) {}
