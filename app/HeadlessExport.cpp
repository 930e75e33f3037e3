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
    if (editor.session.tracks.empty())
        return "nothing was exported: no tracks are open";

    joinExportThread (editor);
    editor.exportWith (choice);

    const bool started = editor.exportThread != nullptr && editor.exportThread->joinable();
    joinExportThread (editor);
    editor.exporting = false;

    if (! started)
    {
        const auto why = editor.statusLine.getText();
        return why.isNotEmpty() ? why : juce::String ("nothing was exported");
    }

    // The thread has written its result before it ended; the finish it posted is never delivered here.
    const auto result = editor.exportResult;
    if (result == nullptr || ! result->finished)
        return "the export did not finish";
    if (! result->ok)
        return "the export failed: " + result->report;
    return {};
}

} // namespace vl
