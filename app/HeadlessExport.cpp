#include "app/HeadlessExport.h"

#include "main/MainComponent.h"

namespace vl
{

namespace
{
/** Waits for the export under way to write its files (however long that takes), then lets its
    thread go. */
void joinExportThread (MainComponent& editor)
{
    if (editor.exportThread != nullptr)
        editor.exportThread->finish();
    editor.exportThread.reset();
}
} // namespace

juce::String exportAndWait (MainComponent& editor, const std::function<void()>& start)
{
    if (editor.session.tracks.empty())
        return "nothing was exported: no tracks are open";

    joinExportThread (editor);
    editor.exporting = false;

    // Every export the editor starts gets a result of its own.
    const auto before = editor.exportResult;
    start();
    const auto result = editor.exportResult;
    const bool started = result != before && editor.exportThread != nullptr;

    joinExportThread (editor);
    editor.exporting = false;

    if (! started)
    {
        const auto why = editor.statusLine.getText();
        return why.isNotEmpty() ? why : juce::String ("nothing was exported");
    }

    // The thread has written its result before it ended; the finish it posted is never delivered here.
    if (result == nullptr || ! result->finished)
        return "the export did not finish";
    if (! result->ok)
        return "the export failed: " + result->report;
    // A track left out is a file asked for and not written: the run failed, as when it was the only one.
    return result->leftOut.joinIntoString (" ");
}

} // namespace vl
