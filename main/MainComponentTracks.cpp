#include "main/MainComponent.h"

// Adding, deleting and reading into tracks.

// Stand-in: will add a silent track.
void MainComponent::newAudioTrack() {}

// Stand-in: will delete a track with its lines.
void MainComponent::deleteTrack (int) {}

// Stand-in: will choose a file to read into a track.
void MainComponent::importAudioIntoTrack (int) {}

// Stand-in: will read a file into a track.
void MainComponent::replaceTrackAudio (int, const juce::File&, bool, bool) {}

// Stand-in: will show the empty area's menu.
void MainComponent::showEmptyAreaMenu() {}
