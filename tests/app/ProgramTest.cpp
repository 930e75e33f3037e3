// The real program on a virtual display: it opens its window, draws it, closes when asked and
// leaves nothing behind but the settings files it keeps.

#include "main/MainComponent.h"
#include "main/SettingsFiles.h"
#include "session/Session.h"
#include "session/Settings.h"
#include "session/TextBytes.h"
#include "tests/app/HeadlessRun.h"
#include "tests/app/WindowWatch.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/TempHome.h"
#include "tests/support/ui/Gui.h"
#include "tests/support/ui/Pictures.h"
#include "ui/Palette.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vl
{
namespace
{

using Window = test::WindowWatch::Window;

const juce::String title = "Velmora v0.055";
// The end of the session's name that the editor shows left of the transport, below the menu bar,
// and the start of its length beside it: left of the transport however narrow the window.
const juce::Rectangle<int> titleArea { 0, 24, 120, 46 };

int distinctColours (const juce::Image& image)
{
    std::set<juce::uint32> colours;
    for (int y = 0; y < image.getHeight(); y += 2)
        for (int x = 0; x < image.getWidth(); x += 2)
            colours.insert (image.getPixelAt (x, y).getARGB());
    return (int) colours.size();
}

/** Pixels that differ between two images of one size, over the area given. */
int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int count = 0;
    area = area.getIntersection (a.getBounds()).getIntersection (b.getBounds());
    for (int y = area.getY(); y < area.getBottom(); y += 2)
        for (int x = area.getX(); x < area.getRight(); x += 2)
            count += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return count;
}

/** The real program on the display, watched from outside: every wait ends on what the display
    shows, or when the program has ended. */
struct RunningProgram
{
    /** Started as it stands, or by the shell's `script`, which starts it as "$0" (with "exec", so
        that the program is the process watched). */
    explicit RunningProgram (const char* script = nullptr)
    {
        const auto velmora = vl::test::buildFile ("app/velmora").getFullPathName();
        started = script == nullptr ? program.start (juce::StringArray { velmora }, 0)
                                    : program.start (juce::StringArray { "/bin/sh", "-c", script, velmora }, 0);
    }
    /** The start of a `script` that notes the shell's process number, which stays the program's
        once the script goes on with "exec". */
    static juce::String notingItsNumber() { return "echo $$ >\"$HOME/pid\"; exec "; }

    /** The process number a script noted (notingItsNumber); 0 when none was. */
    int processNumber() const { return home.folder().getChildFile ("pid").loadFileAsString().trim().getIntValue(); }

    ~RunningProgram()
    {
        if (program.isRunning())
            program.kill();
    }

    /** Waits until done() holds; false when it doesn't, or the program ends first. */
    bool waitFor (const std::function<bool()>& done)
    {
        return x.waitFor (done, [this] { return program.isRunning(); });
    }

    /** The editor's window once it has drawn itself and shows the same picture twice running, with
        that picture; 0 when it never does. The window may be made again while the program starts,
        so it is looked for afresh each time. */
    Window settledWindow (juce::Image& shot)
    {
        Window window = 0, previous = 0;
        juce::Image last;
        const bool settled = waitFor ([&]
        {
            window = x.find (title);
            shot = window != 0 ? x.capture (window) : juce::Image();
            const bool same = window == previous && shot.isValid() && last.isValid() && shot.getBounds() == last.getBounds()
                           && differingPixels (shot, last, shot.getBounds()) == 0;
            previous = window;
            last = shot;
            return same && distinctColours (shot) > 20;
        });
        return settled ? window : 0;
    }

    /** The editor's window, settled, once a click into its lanes has given it the keyboard. */
    Window focusedWindow (juce::Image& shot)
    {
        const auto window = settledWindow (shot);
        if (window == 0)
            return 0;
        x.click (window, shot.getWidth() / 3, shot.getHeight() / 2);
        return waitFor ([&] { return x.focusedTopLevel() == window; }) ? window : 0;
    }

    /** Waits for the program to end: its exit status. One still running after a generous while (a
        safety net, not a timing) fails the test, saying what it was to end after, and is ended: -1. */
    int statusAtTheEnd (const char* after)
    {
        if (program.waitForProcessToFinish (120'000))
            return (int) program.getExitCode();
        ADD_FAILURE() << "the program didn't end " << after << ": ended after two minutes";
        program.kill();
        return -1;
    }

    /** Asks the window to close and waits for the program to end (statusAtTheEnd). */
    int closeAndWait (Window window)
    {
        x.askToClose (window);
        return statusAtTheEnd ("once its window was asked to close");
    }

    /** What the program said on standard error, where a script sent it ("2>\"$HOME/errors\""). */
    juce::String errorsSaid() const { return home.folder().getChildFile ("errors").loadFileAsString(); }

    /** The top-level windows shown now that were not among those given. */
    std::set<Window> shownBesides (const std::set<Window>& before) const
    {
        std::set<Window> others;
        for (auto w : x.shownTopLevels())
            if (before.count (w) == 0)
                others.insert (w);
        return others;
    }

    /** Once popup has drawn itself: it no longer shows what the window under it showed. */
    bool waitUntilDrawnOver (Window popup, Window window, const juce::Image& windowShot, juce::Image& popupShot)
    {
        return waitFor ([&]
        {
            popupShot = x.capture (popup);
            if (! popupShot.isValid())
                return false;
            const auto under = windowShot.getClippedImage (popupShot.getBounds() + x.offset (popup, window));
            return differingPixels (popupShot, under, popupShot.getBounds()) > popupShot.getWidth() * popupShot.getHeight() / 40;
        });
    }

    test::TempHome home;
    test::WindowWatch x;
    juce::ChildProcess program;
    bool started = false;
};

void keepScreenshot (const juce::Image& shot, const char* name)
{
    const auto folder = vl::test::buildFile ("screenshots");
    folder.createDirectory();
    juce::FileOutputStream out (folder.getChildFile (name));
    if (out.openedOk() && shot.isValid())
    {
        out.setPosition (0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream (shot, out);
    }
}


TEST (Program, OpensItsWindowDrawsItAndClosesCleanly)
{
    RunningProgram p;
    ASSERT_TRUE (p.x.isWatching()) << "no display: the program tests run under xvfb-run";
    ASSERT_TRUE (p.started);

    // The first frames may still be black.
    juce::Image shot;
    const auto window = p.settledWindow (shot);
    ASSERT_NE (window, 0u) << "no window titled " << title << " drew itself";
    EXPECT_GE (shot.getWidth(), 1260);
    EXPECT_GE (shot.getHeight(), 560);
    keepScreenshot (shot, "velmora-window.png");

    EXPECT_EQ (p.closeAndWait (window), 0);

    // Nothing outside the settings folder, and in it only the files the editor keeps.
    const auto config = p.home.folder().getChildFile (".config");
    const juce::StringArray kept { "LUMEQ/Velmora/audio-setup.xml", "LUMEQ/Velmora/recent.txt", "LUMEQ/Velmora/view.txt" };
    for (const auto& name : test::filesUnder (config))
        EXPECT_TRUE (kept.contains (name)) << "unexpected file " << name;
}

TEST (Program, AMenuOpensAndClosesAndKeysReachTheEditor)
{
    RunningProgram p;
    ASSERT_TRUE (p.x.isWatching()) << "no display: the program tests run under xvfb-run";
    ASSERT_TRUE (p.x.canActAsAPerson());
    ASSERT_TRUE (p.started);

    juce::Image shot;
    const Window window = p.settledWindow (shot);
    ASSERT_NE (window, 0u) << "the window never drew itself";
    const auto before = p.x.shownTopLevels();

    // A click on "File" in the menu bar opens its menu as a window of its own; Escape closes it.
    p.x.click (window, 20, 12);
    std::set<Window> popups;
    ASSERT_TRUE (p.waitFor ([&] { return ! (popups = p.shownBesides (before)).empty(); })) << "no menu opened";
    juce::Image menuShot;
    EXPECT_TRUE (p.waitUntilDrawnOver (*popups.begin(), window, shot, menuShot)) << "the menu was never drawn";
    keepScreenshot (menuShot, "velmora-file-menu.png");
    EXPECT_GT (menuShot.getHeight(), 100) << "the File menu looks empty";

    p.x.type ("Escape");
    EXPECT_TRUE (p.waitFor ([&] {
        const auto shown = p.x.shownTopLevels();
        return std::none_of (popups.begin(), popups.end(), [&] (Window w) { return shown.count (w) != 0; });
    })) << "the menu did not close";

    // Ctrl+T, as the desktop sends it once the window has the keyboard, makes a track: the empty
    // window's overlay goes. What it shows before is taken once it has drawn again where the menu was.
    juce::Image empty;
    ASSERT_EQ (p.settledWindow (empty), window);
    p.x.click (window, shot.getWidth() / 3, shot.getHeight() / 2);
    ASSERT_TRUE (p.waitFor ([&] { return p.x.focusedTopLevel() == window; })) << "a click gave the window no keyboard";
    p.x.type ("t", { "Control_L" });
    const juce::Rectangle<int> lanes (0, 100, shot.getWidth(), shot.getHeight() - 140);
    juce::Image after;
    EXPECT_TRUE (p.waitFor ([&] {
        after = p.x.capture (window);
        return after.isValid() && differingPixels (empty, after, lanes) > 2000;
    })) << "the key press changed nothing";
    keepScreenshot (after, "velmora-after-ctrl-t.png");
    // Nothing to keep: the program may ask about a new track, so it is ended as the test ends.
}

TEST (Program, regressionTheHelpMenuGoesWhenTheAboutBoxOpens)
{
    // Help > About left the Help menu painted on the window behind the About box until that closed.
    RunningProgram p;
    ASSERT_TRUE (p.x.isWatching()) << "no display: the program tests run under xvfb-run";
    ASSERT_TRUE (p.x.canActAsAPerson());

    // Where "Help" sits in the menu bar: each item is its text's width in the bar's font plus the
    // bar's height.
    int helpX = 0, helpWidth = 0;
    {
        test::ScopedGui gui;
        MainComponent probe (false);
        const juce::Font font (16.5f, juce::Font::plain);
        for (const auto& name : probe.getMenuBarNames())
        {
            helpWidth = font.getStringWidth (name) + 28;
            if (name == "Help")
                break;
            helpX += helpWidth;
        }
    }
    ASSERT_TRUE (p.started);

    juce::Image before;
    const Window window = p.settledWindow (before);
    ASSERT_NE (window, 0u) << "the window never drew itself";
    const auto shownBefore = p.x.shownTopLevels();

    p.x.click (window, helpX + helpWidth / 2, 12);
    Window menu = 0;
    ASSERT_TRUE (p.waitFor ([&] {
        const auto popups = p.shownBesides (shownBefore);
        menu = popups.empty() ? 0 : *popups.begin();
        return menu != 0;
    })) << "the Help menu did not open";
    const auto menuSeen = juce::Time::getMillisecondCounter();
    juce::Image menuShot;
    ASSERT_TRUE (p.waitUntilDrawnOver (menu, window, before, menuShot)) << "the Help menu was never drawn";
    const auto menuArea = menuShot.getBounds() + p.x.offset (menu, window);
    ASSERT_GT (menuShot.getHeight(), 60);

    // About is the last item. The framework's menu takes no click released within 250 ms of its
    // making (that would be the click that opened it), and it was made before it was seen.
    const auto menuAge = juce::Time::getMillisecondCounter() - menuSeen;
    if (menuAge < 260)
        juce::Thread::sleep ((int) (260 - menuAge));
    p.x.click (menu, menuShot.getWidth() / 2, menuShot.getHeight() - 16);
    Window about = 0;
    ASSERT_TRUE (p.waitFor ([&] {
        const auto shown = p.x.shownTopLevels();
        about = 0;
        for (auto w : shown)
            if (shownBefore.count (w) == 0 && w != menu)
                about = w;
        return about != 0 && shown.count (menu) == 0;
    })) << "no About box, or the menu stayed open";

    // Where the menu was, outside the About box, the window shows what it showed before.
    juce::Image after;
    const auto aboutArea = p.x.capture (about).getBounds() + p.x.offset (about, window);
    const auto changedUnderTheMenu = [&]
    {
        after = p.x.capture (window);
        if (! after.isValid())
            return -1;
        int count = 0;
        for (int py = menuArea.getY(); py < menuArea.getBottom(); py += 2)
            for (int px = menuArea.getX(); px < menuArea.getRight(); px += 2)
                if (! aboutArea.contains (px, py) && after.getBounds().contains (px, py))
                    count += after.getPixelAt (px, py) != before.getPixelAt (px, py) ? 1 : 0;
        return count;
    };
    EXPECT_TRUE (p.waitFor ([&] { return changedUnderTheMenu() == 0; }))
        << changedUnderTheMenu() << " pixels of the menu still show behind the About box";
    keepScreenshot (after, "velmora-after-help-about.png");
    keepScreenshot (p.x.capture (about), "velmora-about-box.png");
}

TEST (Program, regressionKeysReachTheEditorAfterADialogOrAChooserCloses)
{
    // After an alert, a chooser or a dialog closed, the framework gave the keyboard to the window
    // itself: Space, Tab or Ctrl+/ did nothing until the window was clicked.
    RunningProgram p;
    ASSERT_TRUE (p.x.isWatching()) << "no display: the program tests run under xvfb-run";
    ASSERT_TRUE (p.x.canActAsAPerson());
    ASSERT_TRUE (p.started);

    // Each key is typed once its window has the keyboard, and each wait is for the display to show
    // what the key did: nothing is typed again, and nothing waits for a time.
    juce::Image shot;
    const Window window = p.focusedWindow (shot);
    ASSERT_NE (window, 0u) << "the window never drew itself or never took the keyboard";
    const auto alone = p.x.shownTopLevels();

    // Another window is shown and has the keyboard.
    const auto opened = [&]
    {
        const auto others = p.shownBesides (alone);
        return others.size() == 1 && p.x.focusedTopLevel() == *others.begin();
    };
    // None is left but the editor's, and the editor's has the keyboard again.
    const auto closed = [&] { return p.shownBesides (alone).empty() && p.x.focusedTopLevel() == window; };
    // What the display shows, for a failure's message.
    const auto state = [&]
    {
        const auto others = p.shownBesides (alone);
        const auto focus = p.x.focusedTopLevel();
        return juce::String (" (") + juce::String ((int) others.size()) + " other windows shown; the keyboard on "
             + (focus == window ? "the editor's" : focus == 0 ? "no" : others.count (focus) != 0 ? "another" : "an unknown")
             + " window)";
    };

    struct Case
    {
        const char* name;
        const char* open;
        const char* openModifier;  // nullptr for none
        const char* close;
    };
    const Case cases[] = {
        { "the how-to box (F1, closed with Return)", "F1", nullptr, "Return" },
        { "the open chooser (Ctrl+O, closed with Escape)", "o", "Control_L", "Escape" },
    };

    for (const auto& c : cases)
    {
        if (c.openModifier != nullptr)
            p.x.type (c.open, { c.openModifier });
        else
            p.x.type (c.open);
        ASSERT_TRUE (p.waitFor (opened)) << c.name << " did not open" << state();
        p.x.type (c.close);
        ASSERT_TRUE (p.waitFor (closed)) << c.name << " did not close, or the editor's window did not take the keyboard back"
                                         << state();

        // The next key reaches the editor: Ctrl+/ opens the shortcut sheet.
        p.x.type ("slash", { "Control_L" });
        EXPECT_TRUE (p.waitFor (opened)) << "after " << c.name << " the keys went nowhere" << state();
        p.x.type ("Escape");
        ASSERT_TRUE (p.waitFor (closed)) << "the shortcut sheet did not close" << state();
    }
}

/** The status line of the editor that `script` starts (see RunningProgram), as its window shows it
    once settled, with the pointer away from every control (over one, the line shows what that
    control does). */
juce::Image statusLineShown (const char* script)
{
    test::WindowWatch().parkPointer();
    RunningProgram p (script);
    juce::Image shot;
    const auto window = p.settledWindow (shot);
    EXPECT_NE (window, 0u) << "the window never drew itself";
    if (window == 0)
        return {};

    // The info strip's bottom 30 px, right of its button.
    const auto line = shot.getClippedImage ({ 44, shot.getHeight() - 30, shot.getWidth() - 52, 30 }).createCopy();
    EXPECT_NE (p.closeAndWait (window), -1);
    return line;
}

// The window opened what it could of its command line and left an argument that isn't UTF-8 text
// out without naming it: its status line said what it says with no arguments at all.
TEST (Program, regressionAnArgumentThatIsNotTextIsNamedAsNotOpened)
{
    ASSERT_TRUE (test::WindowWatch().canActAsAPerson()) << "no display: the program tests run under xvfb-run";

    // The argument's bytes are made by the shell: no text of the test can hold them.
    const auto plain = statusLineShown ("exec \"$0\"");
    const auto named = statusLineShown ("exec \"$0\" \"$(printf 'a\\377b.wav')\"");
    ASSERT_TRUE (plain.isValid() && named.isValid());
    keepScreenshot (named, "velmora-not-text-argument.png");
    EXPECT_GT (differingPixels (plain, named, plain.getBounds()), 100)
        << "the status line says no more than it does with no arguments";
}

// Started in a working folder that was deleted, the window took a relative argument against the root
// and opened what that path leads to from there (here the other recording). It opens only the
// absolute one, and names the other as not opened.
TEST (Program, regressionARelativeArgumentIsNotOpenedWhenTheWorkingFolderIsGone)
{
    const auto recordings = test::conversationFiles();
    const auto script = "mkdir \"$HOME/gone\" && cd \"$HOME/gone\" && rmdir \"$HOME/gone\" && exec \"$0\" \""
                      + recordings[0].getFullPathName() + "\" \"" + recordings[1].getFullPathName().substring (1) + "\"";
    test::WindowWatch().parkPointer();
    RunningProgram p (script.toRawUTF8());
    ASSERT_TRUE (p.x.isWatching() && p.started) << "no display: the program tests run under xvfb-run";

    // The set opened is noted as the most recent once the open is done.
    const auto recent = vl::settingsFolder().getChildFile ("recent.txt");
    ASSERT_TRUE (p.waitFor ([&] { return recent.existsAsFile(); })) << "nothing was opened";
    EXPECT_EQ (vl::parseRecentList (recent.loadFileAsString()).joinIntoString ("\n"), recordings[0].getFullPathName());

    juce::Image shot;
    const auto window = p.settledWindow (shot);
    ASSERT_NE (window, 0u) << "the window never drew itself";
    keepScreenshot (shot, "velmora-working-folder-gone.png");
    EXPECT_EQ (p.closeAndWait (window), 0);
}

/** Where the process's descriptor leads, as the system shows it ("/dev/null", "socket:[12345]"). */
std::string descriptorTarget (int process, int descriptor)
{
    char target[4096];
    const auto path = "/proc/" + std::to_string (process) + "/fd/" + std::to_string (descriptor);
    const auto length = ::readlink (path.c_str(), target, sizeof (target));
    return length > 0 ? std::string (target, (size_t) length) : std::string ("(closed)");
}

// Started with standard input, output and error closed, the window's own descriptors took their
// numbers: the framework's message socket became its standard output, where anything printed went.
TEST (Program, regressionClosedStandardDescriptorsAreNotTheWindowsOwn)
{
    const auto script = RunningProgram::notingItsNumber() + "\"$0\" <&- >&- 2>&-";
    RunningProgram p (script.toRawUTF8());
    ASSERT_TRUE (p.x.isWatching() && p.started) << "no display: the program tests run under xvfb-run";

    juce::Image shot;
    const auto window = p.settledWindow (shot);
    ASSERT_NE (window, 0u) << "the window never drew itself";
    for (const int descriptor : { 0, 1, 2 })
        EXPECT_EQ (descriptorTarget (p.processNumber(), descriptor), "/dev/null") << "descriptor " << descriptor;
    EXPECT_EQ (p.closeAndWait (window), 0);
}

/** The window of a program started by a script that notes its number, once it has drawn itself and
    taken the keyboard; 0, with the test failed, when it never does. */
Window readyWindow (RunningProgram& p)
{
    if (! p.x.canActAsAPerson() || ! p.started)
    {
        ADD_FAILURE() << "no display: the program tests run under xvfb-run";
        return 0;
    }
    juce::Image shot;
    const auto window = p.focusedWindow (shot);
    if (window == 0)
        ADD_FAILURE() << "the window never drew itself or never took the keyboard";
    else if (p.processNumber() <= 0)
        ADD_FAILURE() << "the script noted no process number";
    return p.processNumber() > 0 ? window : 0;
}

/** Whether the process has the signal ignored, as the system shows it. */
bool ignores (int process, int signal)
{
    const auto status = juce::File ("/proc/" + juce::String (process) + "/status").loadFileAsString();
    const auto ignored = status.fromFirstOccurrenceOf ("SigIgn:", false, false).upToFirstOccurrenceOf ("\n", false, false);
    return ((ignored.trim().getHexValue64() >> (signal - 1)) & 1) != 0;
}

// The window, started with Ctrl+C ignored (as a shell starts a background job), quit on the Ctrl+C
// meant for the job in the foreground: the framework's handler took the signal over the ignore. A
// window started with Ctrl+C taken still quits on it. A hang-up, which the window takes as a
// termination, stays ignored too when it was (nohup).
TEST (Program, regressionAnIgnoreOfCtrlCInheritedStays)
{
    // The shell's trap can't take back an ignore it started with (a test runner may start the tests
    // so); env sets either, whatever the runner left.
    const struct
    {
        const char* what;
        const char* signalHandling;  // for env
        int signal;
        bool stays;
    } cases[] = {
        { "Ctrl+C ignored", "--ignore-signal=INT", SIGINT, true },
        { "Ctrl+C taken", "--default-signal=INT", SIGINT, false },
        { "a hang-up ignored", "--ignore-signal=HUP", SIGHUP, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto script = RunningProgram::notingItsNumber() + "env " + c.signalHandling + " \"$0\"";
        RunningProgram p (script.toRawUTF8());
        const auto window = readyWindow (p);
        ASSERT_NE (window, 0u);
        ASSERT_EQ (::kill (p.processNumber(), c.signal), 0);

        if (c.stays)
        {
            // Still there and taking keys: Ctrl+/ opens the shortcut sheet and Escape closes it.
            const auto alone = p.x.shownTopLevels();
            p.x.type ("slash", { "Control_L" });
            EXPECT_TRUE (p.waitFor ([&] { return p.shownBesides (alone).size() == 1; })) << "the signal ended the program";
            p.x.type ("Escape");
            EXPECT_TRUE (p.waitFor ([&] { return p.shownBesides (alone).empty(); }));
            // A signal heard by a handler may be acted on later (a termination at the next look):
            // the system still has it ignored.
            EXPECT_TRUE (ignores (p.processNumber(), c.signal)) << "the ignore was taken over";
            p.x.askToClose (window);
        }

        EXPECT_EQ (p.statusAtTheEnd (c.stays ? "once its window was asked to close" : "after the signal"), 0);
    }
}

/** A script (RunningProgram) that starts the window on the conversation, noting its number, its
    standard error sent to "$HOME/errors", and Ctrl+C, a termination, a hang-up and a write past the
    file-size limit taken as a shell leaves them. */
juce::String conversationScript()
{
    const auto recordings = test::conversationFiles();
    return RunningProgram::notingItsNumber() + "env --default-signal=INT,TERM,HUP,XFSZ \"$0\" \""
         + recordings[0].getFullPathName() + "\" \"" + recordings[1].getFullPathName() + "\" 2>\"$HOME/errors\"";
}

/** The autosave of a window on these recordings, named after them as the editor names it. */
juce::File autosaveOf (const juce::Array<juce::File>& recordings)
{
    Session session;
    for (const auto& recording : recordings)
    {
        session.tracks.emplace_back();
        session.tracks.back().audio = std::make_shared<TrackAudio>();
        session.tracks.back().audio->path = recording.getFullPathName();
    }
    return settingsFolder().getChildFile ("Sessions").getChildFile (session.tracksKey() + ".vl");
}

/** Where the window shows the session's name: the title area's pixels in the main text's colour (the
    empty editor's "No session" is dimmed). Empty while it shows none. */
juce::Rectangle<int> nameShown (const juce::Image& shot)
{
    return shot.isValid() ? test::whereColourIs (shot.getClippedImage (titleArea), ui::palette::text) : juce::Rectangle<int>();
}

/** Waits for the end of the open the program started with: the set opened is noted as the most
    recent, and the window shows the session's name. Until then a key finds no lines to act on, and
    the window's redraws are the open's. */
bool waitForTheOpen (RunningProgram& p, Window window)
{
    const auto recent = settingsFolder().getChildFile ("recent.txt");
    return p.waitFor ([&] { return recent.existsAsFile() && ! nameShown (p.x.capture (window)).isEmpty(); });
}

/** Types ] into the window once the open has ended (waitForTheOpen), which marks every line after the
    playhead as a bad take, and waits for the edit itself to show: the star after the session's name,
    which takes the name further right. */
bool markBadTakes (RunningProgram& p, Window window)
{
    const auto name = nameShown (p.x.capture (window));
    if (name.isEmpty())
        return false;
    p.x.type ("bracketright");
    return p.waitFor ([&] { return nameShown (p.x.capture (window)).getRight() > name.getRight() + 2; });
}

TEST (Program, regressionATerminationQuitsThroughTheShutdownKeepingTheEdits)
{
    // SIGTERM (a logout, a shutdown, kill) ended the window where it stood: an edit made less than
    // 0.8 s before never reached the autosave, and a take being recorded was left unfinished.
    RunningProgram p (conversationScript().toRawUTF8());
    const auto window = readyWindow (p);
    ASSERT_NE (window, 0u);
    ASSERT_TRUE (waitForTheOpen (p, window)) << "the open never ended";

    // The signal follows as soon as the edit shows.
    ASSERT_TRUE (markBadTakes (p, window)) << "the key made no edit";
    ASSERT_EQ (::kill (p.processNumber(), SIGTERM), 0);

    EXPECT_EQ (p.statusAtTheEnd ("after the termination"), 0);
    EXPECT_EQ (p.errorsSaid(), "");
    const auto autosave = autosaveOf (test::conversationFiles());
    ASSERT_TRUE (autosave.existsAsFile()) << "no autosave";
    EXPECT_TRUE (autosave.loadFileAsString().contains ("\"struck\"")) << "the autosave lacks the edit";
}

// A termination or Ctrl+C, which quit without asking to save, while the autosave couldn't be written
// (a full disk; here the file-size limit) ended the window with status 0 and not a word: the edits
// were gone, said once on a status line that went with the window. Now it says so, and ends with 1.
// A hang-up (the terminal closed) ended it where it stood, the last edits never autosaved: it quits
// as a termination does.
TEST (Program, regressionAQuitWithoutAskingThatCouldntKeepTheEditsSaidNothing)
{
    const struct
    {
        const char* what;
        int signal;
    } cases[] = { { "a termination", SIGTERM }, { "Ctrl+C", SIGINT }, { "a hang-up", SIGHUP } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        RunningProgram p (conversationScript().toRawUTF8());
        const auto window = readyWindow (p);
        ASSERT_NE (window, 0u);

        // The disk fills once the open has written what it keeps, the recent list last: from then on
        // no file of the program's can grow past 1 KiB. The conversation's autosave is larger (about
        // 5 KiB); the file that takes standard error has room for the line.
        ASSERT_TRUE (waitForTheOpen (p, window)) << "the open never ended";
        const rlimit full { 1024, 1024 };
        ASSERT_EQ (::prlimit (p.processNumber(), RLIMIT_FSIZE, &full, nullptr), 0);
        ASSERT_TRUE (markBadTakes (p, window)) << "the key made no edit";
        ASSERT_EQ (::kill (p.processNumber(), c.signal), 0);

        const auto autosave = autosaveOf (test::conversationFiles());
        EXPECT_EQ (p.statusAtTheEnd ("after the signal"), 1);
        EXPECT_EQ (p.errorsSaid(), "velmora: couldn't keep the unsaved edits in the autosave (it is larger than this "
                                   "process may write): " + autosave.getFullPathName() + "\n");
        EXPECT_FALSE (autosave.exists());
    }
}

// Two links to a font folder from inside it made the framework's font scan at start walk an endless
// tree of paths: the window never opened.
TEST (Program, regressionFontFoldersThatLoopLetTheWindowOpen)
{
    RunningProgram p ("cd \"$HOME\" && mkdir -p .fonts .local/share/fonts/x && ln -s . .fonts/a && ln -s . .fonts/b "
                      "&& ln -s .. .local/share/fonts/x/up && ln -s ../.. .local/share/fonts/x/up2 && exec \"$0\"");
    ASSERT_TRUE (p.x.isWatching()) << "no display: the program tests run under xvfb-run";
    ASSERT_TRUE (p.started);

    juce::Image shot;
    const auto window = p.settledWindow (shot);
    ASSERT_NE (window, 0u) << "the window never drew itself";
    EXPECT_EQ (p.closeAndWait (window), 0);
}

/** A display that takes a program's connection and never answers it: the program waits in its start
    for as long as it stays. */
struct SilentDisplay
{
    SilentDisplay()
    {
        // A display's number n is TCP port 6000 + n; one that no other program holds.
        for (int n = 100; n < 400 && name.isEmpty(); ++n)
        {
            listening = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address {};
            address.sin_family = AF_INET;
            address.sin_port = htons ((uint16_t) (6000 + n));
            address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
            if (::bind (listening, (const sockaddr*) &address, sizeof (address)) == 0 && ::listen (listening, 4) == 0)
                name = "127.0.0.1:" + juce::String (n);
            else
                ::close (std::exchange (listening, -1));
        }
    }

    ~SilentDisplay()
    {
        for (const int fd : { listening, taken })
            if (fd >= 0)
                ::close (fd);
    }

    /** Waits for the program's connection and takes it; false when none came in a generous while. */
    bool waitForTheProgram()
    {
        pollfd fd { listening, POLLIN, 0 };
        if (listening < 0 || ::poll (&fd, 1, 120'000) != 1)
            return false;
        taken = ::accept4 (listening, nullptr, nullptr, SOCK_CLOEXEC);
        return taken >= 0;
    }

    juce::String name;  // for DISPLAY; empty when no port was free
    int listening = -1, taken = -1;
};

// Ctrl+C and a termination were held back until the application took them, after its start: a start
// that didn't end (the font scan of looping folders, a display that never answers) could be ended
// only by SIGKILL. Now either ends it at once, nothing written; a Ctrl+C ignored from the start stays
// ignored.
TEST (Program, regressionASignalDuringTheStartEndsIt)
{
    const struct
    {
        const char* what;
        const char* signalHandling;  // for env
        std::vector<int> signals;    // sent in turn
        int status;
    } cases[] = {
        { "Ctrl+C", "--default-signal=INT", { SIGINT }, 130 },
        { "a termination", "--default-signal=INT", { SIGTERM }, 143 },
        // Signals pending together are taken lowest first: an ignore that didn't hold would end it
        // with 130.
        { "Ctrl+C ignored, then a termination", "--ignore-signal=INT", { SIGINT, SIGTERM }, 143 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SilentDisplay display;
        ASSERT_TRUE (display.name.isNotEmpty()) << "no free display number";
        const auto script = RunningProgram::notingItsNumber() + "env " + c.signalHandling + " DISPLAY=" + display.name
                          + " \"$0\" 2>\"$HOME/errors\"";
        RunningProgram p (script.toRawUTF8());
        ASSERT_TRUE (p.started);
        ASSERT_TRUE (display.waitForTheProgram()) << "the program never reached the display";
        ASSERT_GT (p.processNumber(), 0);

        for (const int signal : c.signals)
            ASSERT_EQ (::kill (p.processNumber(), signal), 0);
        EXPECT_EQ (p.statusAtTheEnd ("after the signal during its start"), c.status);
        EXPECT_EQ (p.errorsSaid(), "velmora: interrupted\n");
        EXPECT_EQ (test::filesUnder (p.home.folder()), juce::StringArray ({ "errors", "pid" }))
            << "something was written";
    }
}

// A write past the file-size limit (ulimit -f) ended the window by SIGXFSZ, without a word: the tests
// of the limit ran only the headless mode. The window says the write failed, and stays.
TEST (Program, regressionAWritePastTheFileSizeLimitIsSaidAndTheWindowStays)
{
    // The conversation's decoded copies for the cache are far larger than the limit. The limit as a
    // shell sets it: the signal at its default (the tests ignore it).
    const auto recordings = test::conversationFiles();
    const auto script = "exec env --default-signal=XFSZ prlimit --fsize=262144: \"$0\" \""
                      + recordings[0].getFullPathName() + "\" \"" + recordings[1].getFullPathName() + "\"";
    RunningProgram p (script.toRawUTF8());
    ASSERT_TRUE (p.x.isWatching()) << "no display: the program tests run under xvfb-run";
    ASSERT_TRUE (p.started);

    // Its picture once it shows its warning icon: before it paints, its place shows the window below.
    Window alert = 0;
    juce::Image shot;
    const auto icon = ui::Look::alertIconArea().toNearestInt();
    ASSERT_TRUE (p.waitFor ([&] {
        alert = p.x.find ("Couldn't open");
        if (alert == 0 || ! (shot = p.x.capture (alert)).getBounds().contains (icon))
            return false;
        return ! test::whereColourIs (shot.getClippedImage (icon), ui::palette::amber).isEmpty();
    })) << "no alert said the open failed, or the program ended (" << (int) p.program.getExitCode() << ")";
    keepScreenshot (shot, "velmora-write-past-the-limit.png");
    p.x.askToClose (alert);
    ASSERT_TRUE (p.waitFor ([&] { return p.x.find ("Couldn't open") == 0; })) << "the alert didn't close";

    const auto window = p.x.find (title);
    ASSERT_NE (window, 0u);
    EXPECT_EQ (p.closeAndWait (window), 0);
}

/** Every file under folder with its contents, the desktop's own cache (which the framework's query of
    the desktop settings fills) left out. */
std::map<juce::String, juce::MemoryBlock> contentsUnder (const juce::File& folder)
{
    std::map<juce::String, juce::MemoryBlock> contents;
    for (const auto& name : test::filesUnder (folder))
        if (! name.startsWith (".cache/"))
            folder.getChildFile (name).loadFileAsData (contents[name]);
    return contents;
}

TEST (Program, regressionWithoutADisplayItSaysSoAndWritesNothing)
{
    // The window centred itself on a screen that didn't exist: a segmentation fault, nothing said.
    test::TempHome home;
    const auto settings = home.folder().getChildFile (".config/LUMEQ/Velmora");
    ASSERT_TRUE (settings.createDirectory());
    ASSERT_TRUE (settings.getChildFile ("view.txt").replaceWithText ("zoom 1000\n"));
    ASSERT_TRUE (settings.getChildFile ("recent.txt").replaceWithText ("/nowhere/show.vl\n"));
    const auto tone = home.folder().getChildFile ("tone.wav");
    ASSERT_TRUE (test::writeAudioFile (tone, { test::sine (48000, 220.0, 48000.0, 0.3f) }, 48000.0, 16));
    const auto session = home.folder().getChildFile ("show.vl");
    ASSERT_TRUE (vl::test::sourceFile ("tests/data").getChildFile ("sessions/minimal.vl").copyFileTo (session));
    const auto before = contentsUnder (home.folder());

    const auto work = test::makeTemporaryFolder ("velmora-nodisplay-");
    ASSERT_NE (work, juce::File());
    const juce::StringArray commandLines[] = { {}, { tone.getFullPathName() }, { session.getFullPathName() },
                                               { "--original", tone.getFullPathName(), session.getFullPathName() } };
    for (const char* display : { "", ":987" })
        for (const auto& arguments : commandLines)
        {
            test::RunOptions options;
            options.display = *display != 0;
            if (options.display)
                options.environment.set ("DISPLAY", display);
            const auto outcome = test::runProgram (work, arguments, options);
            const auto what = "DISPLAY \"" + juce::String (display) + "\", arguments \"" + arguments.joinIntoString (" ") + "\"";
            EXPECT_EQ (outcome.status, 1) << what;
            EXPECT_EQ (outcome.errors, "velmora: no display to open the window on (the headless mode is --snapshot)\n") << what;
            EXPECT_TRUE (outcome.lines.isEmpty()) << what;
            EXPECT_TRUE (contentsUnder (home.folder()) == before) << what << ": something was written under HOME";
            EXPECT_EQ (test::filesUnder (work), juce::StringArray ({ "stderr.txt", "stdout.txt" })) << what;
        }
    work.deleteRecursively();
}

// Its name overran the framework's copy of it at start; the window now says why it can't start. The
// alert, shown without the editor's window, had none of the display's events that wait unread
// handled: a close request taken in with the answer to a question the framework asked the display
// waited there for the next event, and the program never ended.
TEST (Program, regressionAHomeFolderWhoseNameIsNotTextIsSaidInAnAlert)
{
    // The home folder's name is made by the shell: no text of the test can hold its bytes.
    const auto script = "exec 2>\"$HOME/errors\"; odd=\"$HOME/$(printf 'h\\351')\"; mkdir \"$odd\" && HOME=\"$odd\" exec \"$0\"";
    RunningProgram p (script);
    if (! p.x.isWatching())
        GTEST_SKIP() << "no display";
    ASSERT_TRUE (p.started);
    const auto odd = p.home.folder().getFullPathName().toStdString() + "/h\xe9";

    Window alert = 0;
    juce::Image shot;
    ASSERT_TRUE (p.waitFor ([&] { return (alert = p.x.find ("Couldn't start")) != 0 && distinctColours (shot = p.x.capture (alert)) > 4; }))
        << "no alert said why it couldn't start";
    EXPECT_EQ (p.x.find (title), 0u) << "the editor's window opened";
    keepScreenshot (shot, "couldnt-start.png");

    EXPECT_EQ (p.closeAndWait (alert), 1);
    EXPECT_EQ (p.errorsSaid(), "velmora: the home folder's name is not UTF-8 text: " + vl::escapedBytes (odd.c_str()) + "\n");
    // Nothing of ours is made there (the desktop's settings tool that the framework asks for the
    // theme keeps its own cache).
    EXPECT_FALSE (juce::File (juce::String (odd)).getChildFile (".config").exists());
}

} // namespace
} // namespace vl

