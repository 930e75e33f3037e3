#include "main/MainComponent.h"

// Copy, cut, paste and duplicate.

// Stand-in: will copy the selection.
void MainComponent::copySelection() {}

// Stand-in: will cut or delete the selection.
void MainComponent::cutSelection (bool) {}

// Stand-in: will paste the clipboard at a position.
void MainComponent::pasteClips (int64_t, bool) {}

// Stand-in: will duplicate the selected clips.
void MainComponent::duplicateClips() {}
