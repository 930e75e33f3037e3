#include "app/HeadlessExport.h"

#include "main/MainComponent.h"

namespace vl
{

namespace
{
void joinExportThread (MainComponent& editor)
{
    if (editor.exportThread != nullptr && editor.exportThread->joinable())
        editor.exportThread->join();
    editor.exportThread.reset();
}
} // namespace

juce::String exportAndWait (MainComponent& editor, const ExportChoice& choice)
{
    joinExportThread (editor);
    editor.exportWith (choice);

    const bool started = editor.exportThread != nullptr && editor.exportThread->joinable();
    joinExportThread (editor);
    editor.exporting = false;

    if (! started)
        return "nothing was exported: " + editor.statusLine.getText();
    return {};
}

} // namespace vl
