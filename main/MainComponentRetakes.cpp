#include "main/MainComponent.h"

// Retake suggestions.

// Stand-in: will select the next suggested retake.
void MainComponent::nextSuggestion() {}

// Stand-in: will mark every suggested retake as bad.
void MainComponent::markSuggestedRetakes() {}

// Stand-in: will mark every line before or after the playhead.
void MainComponent::markBeforeOrAfterPlayhead (bool) {}

// Stand-in: will stop suggesting a clip.
void MainComponent::dismissSuggestion (int) {}
