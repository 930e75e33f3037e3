#include "main/MainComponent.h"

// The track menu and the sync choices.

// Stand-in: will show a track's menu.
void MainComponent::showTrackMenu (int) {}

// Stand-in: will act on the track menu's choice.
void MainComponent::onTrackMenuResult (int, int) {}
