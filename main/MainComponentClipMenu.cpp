#include "main/MainComponent.h"

// Clip gain, pitch and the clip menu.

// Stand-in: will show the clip menu.
void MainComponent::showClipMenu (int) {}

// Stand-in: will act on the clip menu's choice.
void MainComponent::onClipMenuResult (int, int) {}

// Stand-in: will set the clips' gain.
void MainComponent::setClipVolume (const std::vector<int>&, float, bool) {}

// Stand-in: will set the clips' pitch.
void MainComponent::setClipPitch (const std::vector<int>&, int) {}

// Stand-in: will step the clips' gain.
void MainComponent::stepClipVolume (const std::vector<int>&, float) {}

// Stand-in: will list the selected clips by position.
std::vector<int> MainComponent::clipsToAdjust() const
{
    return {};
}
