#include "main/MainComponent.h"

// Warp and tempo commands.

// Stand-in: will add a warp marker at the playhead.
void MainComponent::addWarpMarkerAtPlayhead() {}

// Stand-in: will remove warp markers.
void MainComponent::removeWarpMarkers (std::vector<int>, bool) {}

// Stand-in: will pull the words onto the grid.
void MainComponent::warpToGrid() {}

// Stand-in: will add warp markers at the words.
void MainComponent::addWarpMarkersAtWords() {}

// Stand-in: will set a clip's warp markers.
void MainComponent::setClipWarpMarkers (int, const std::vector<vl::WarpMarker>&, bool) {}

// Stand-in: will set the tempo.
void MainComponent::setTempo (bool, double, int64_t, bool) {}

// Stand-in: will switch warping on or off.
void MainComponent::setWarpEnabled (bool) {}

// Stand-in: will refresh the Warp panel, its note and the timeline's warp display.
void MainComponent::warpSummaryText() {}

// Stand-in: will list the kept selected clips.
std::vector<int> MainComponent::selectedKeptClipIds() const
{
    return {};
}
