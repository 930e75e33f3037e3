#include "main/MainComponent.h"

// The export dialog and the export thread.

// Stand-in: will open the export dialog.
void MainComponent::showExportDialog() {}

// Stand-in: will store and save the choice, then export.
void MainComponent::onExportChosen (const vl::ExportChoice&) {}

// Stand-in: will check the choice and start the export thread.
void MainComponent::exportWith (const vl::ExportChoice&) {}

// Stand-in: will report the export's outcome.
void MainComponent::exportFinished (const juce::String&, bool) {}
