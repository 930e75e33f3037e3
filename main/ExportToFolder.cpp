/*
 * Builds an export choice with only its folder set and passes it to the editor.
 */
#include "main/ExportToFolder.h"

#include "main/MainComponent.h"

namespace vl
{

void exportToFolder (MainComponent& editor, const juce::String& folder)
{
    ExportChoice choice;
    choice.folder = folder;
    editor.exportWith (choice);
}

} // namespace vl
