#pragma once

#include "ui/Look.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace vl::test
{

/** The look-and-feel components get by default: the editor's, or the framework's own. */
enum class DefaultLook
{
    editor,
    framework
};

/** The framework's GUI side for a test or a tool, with or without a display: the message manager,
    the display's errors handled as the real program handles them (see DisplayErrors.h), and by
    default the editor's look as the default look-and-feel for as long as this lives (then the one
    before it again). */
class ScopedGui
{
public:
    explicit ScopedGui (DefaultLook defaultLook = DefaultLook::editor);
    ~ScopedGui();

    ui::Look& look() { return theLook; }

private:
    juce::ScopedJuceInitialiser_GUI initialiser;
    ui::Look theLook;
    juce::LookAndFeel* previousLook = nullptr;
};

/** Runs the message loop until done() holds; false when it still doesn't after boundMs. */
bool runMessagesUntil (const std::function<bool()>& done, int boundMs = 60'000);

/** Runs the message loop until what was posted to it before the call has been delivered, and what
    that posted in turn, a few hops deep. */
void deliverPosted();

/** A ScopedGui for a whole test program, from before its first test to after its last (a test's
    own ScopedGui nests in it). Register it with ::testing::AddGlobalTestEnvironment. The windows a
    test leaves open on a display (an alert the editor showed, a menu) are closed after it, so that
    the next test starts without them. When the program ends from inside a test (an exit, a lost
    display), the framework is left as it is, since that test still holds its objects. */
class GuiEnvironment : public ::testing::Environment
{
public:
    explicit GuiEnvironment (DefaultLook defaultLook);
    ~GuiEnvironment() override;

    void SetUp() override;
    void TearDown() override;

private:
    const DefaultLook defaultLook;
    std::unique_ptr<ScopedGui> gui;
};

} // namespace vl::test
