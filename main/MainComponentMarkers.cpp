#include "main/MainComponent.h"

// Markers.

// Stand-in: will add a marker.
void MainComponent::addMarker (int64_t, int, const juce::String&, bool) {}

// Stand-in: will tie a marker to the line under a position.
void MainComponent::attachMarkerToClip (vl::Marker&, int64_t, int) {}

// Stand-in: will move a marker.
void MainComponent::moveMarker (int, int64_t, bool) {}

// Stand-in: will show a marker's menu.
void MainComponent::showMarkerMenu (int) {}

// Stand-in: will ask for a marker's note.
void MainComponent::editMarkerNote (int) {}
