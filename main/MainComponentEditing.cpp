#include "main/MainComponent.h"

// Line editing commands.

// Stand-in: will list the lines a command acts on.
std::vector<int> MainComponent::linesToActOn (bool) const
{
    return {};
}

// Stand-in: will list the indices of the selected clips in clip order.
std::vector<int> MainComponent::selectedClipIndices() const
{
    return {};
}

// Stand-in: will mark or bring back the lines as bad takes.
void MainComponent::toggleBadTake() {}

// Stand-in: will mark one clip as a bad take.
void MainComponent::setBadTake (int) {}

// Stand-in: will mark or unmark bleed.
void MainComponent::toggleBleed() {}

// Stand-in: will cut the bleed out of a clip (-1: every clip).
void MainComponent::cutOutBleed (int) {}

// Stand-in: will cut a stretch out of a clip.
int MainComponent::cutOutOfClip (int, int64_t, int64_t, bool)
{
    return 0;
}

// Stand-in: will split a clip.
int MainComponent::splitClipAt (int, int64_t, int64_t)
{
    return -1;
}

// Stand-in: will split at the time selection.
void MainComponent::splitSelection() {}

// Stand-in: will split at the playhead.
void MainComponent::splitAtPlayhead() {}

// Stand-in: will join the selected clips.
void MainComponent::joinClips() {}

// Stand-in: will anchor or free the selected lines.
void MainComponent::toggleAnchor() {}

// Stand-in: will trim a line's start or end.
void MainComponent::trimLine (int, bool, int64_t, bool) {}

// Stand-in: will trim a line keeping its fade's inner edge.
void MainComponent::trimKeepingFade (int, bool, int64_t, int64_t, bool) {}

// Stand-in: will set a clip's fade length.
void MainComponent::setFade (int, bool, int64_t, bool) {}

// Stand-in: will set a clip's fade curve and pivot.
void MainComponent::setFadeShape (int, bool, float, float, bool) {}

// Stand-in: will move a line (and the lines after it).
void MainComponent::moveLine (int, int64_t, bool, bool) {}

// Stand-in: will select the next or previous line.
void MainComponent::selectAdjacentLine (int) {}
