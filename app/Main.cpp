#include "app/CommandLine.h"
#include "app/StandardDescriptors.h"
#include "app/VelmoraApplication.h"
#include "session/Interrupt.h"

#include <cstdlib>
#include <cstring>

namespace
{
// The arguments that are not UTF-8 text, which the framework never sees: the application names them.
juce::StringArray argumentsNotText;
// The home or working folder whose name isn't text, which the window says.
juce::String folderNotText;

juce::JUCEApplicationBase* createApplication()
{
    // The framework has started; the application's own start (the font scan, the display's opening)
    // writes nothing and ends at Ctrl+C or a termination until the application takes them.
    vl::endAtInterruptUntilTaken ("velmora: interrupted\n");
    return new VelmoraApplication (argumentsNotText, folderNotText);
}
} // namespace

// The headless mode (--snapshot) never reaches a display, even where there is one: it opens nothing
// there, and its run is the same with or without one. The framework connects to the display as it
// starts, before the application sees its arguments, and takes :0 when DISPLAY is unset; a name
// without a colon is no display at all.
// Ctrl+C and a termination are held back while the framework starts, then end the process at once
// until the application takes them (session/Interrupt.h): the framework's own handler would only
// note a Ctrl+C for an event loop that runs after the whole headless run, and would take it over an
// ignore the process inherited.
// A write past the file-size limit fails as on a full disk, with its words, rather than ending the
// process by SIGXFSZ; a write into a pipe whose reader has gone fails too, rather than by SIGPIPE.
// The framework is given only the arguments that are UTF-8 text: one that isn't can't be taken for
// the path or the script it shows.
// A home or working folder whose name isn't text is said before anything is made from it; the
// headless mode ends there.
// Standard input, output or error closed at the start is opened on /dev/null first of all, before
// anything else can take its number.
extern "C" int main (int argc, char* argv[])
{
    vl::openClosedStandardDescriptors();
    vl::holdInterruptSignals();
    vl::keepWritingPastFileSizeLimit();
    vl::keepWritingIntoABrokenPipe();

    bool headless = false;
    for (int i = 1; i < argc; ++i)
        headless = headless || std::strcmp (argv[i], "--snapshot") == 0;

    folderNotText = vl::folderNameNotText();
    if (headless && folderNotText.isNotEmpty())
    {
        vl::sayOnStandardError (folderNotText);
        return 1;
    }

    if (headless)
        ::setenv ("DISPLAY", "none", 1);

    auto arguments = vl::sortArguments (argc, argv);
    argumentsNotText = arguments.notText;

    juce::JUCEApplicationBase::createInstance = &createApplication;
    return juce::JUCEApplicationBase::main ((int) arguments.text.size() - 1, arguments.text.data());
}
