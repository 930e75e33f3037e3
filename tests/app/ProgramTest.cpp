// The real program on a virtual display: it opens its window, draws it, closes when asked and
// leaves nothing behind but the settings files it keeps.

#include "session/Settings.h"
#include "tests/app/HeadlessRun.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/TempHome.h"
#include "tests/support/BuildPaths.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <map>
#include <set>

namespace vl
{
namespace
{

/** Windows come and go while the test looks at them: a request about one that has just gone fails,
    which is no reason to stop. */
int ignoreXErrors (::Display*, XErrorEvent*)
{
    return 0;
}

/** A connection to the display the test runs on. */
struct VirtualScreen
{
    VirtualScreen() : display (XOpenDisplay (nullptr))
    {
        // A window manager makes these atoms; without one they exist only once a client interns
        // them, and the framework asks for its close protocol only when they already exist.
        XSetErrorHandler (ignoreXErrors);
        if (display != nullptr)
        {
            protocols = XInternAtom (display, "WM_PROTOCOLS", False);
            deleteWindow = XInternAtom (display, "WM_DELETE_WINDOW", False);
            XSync (display, False);
        }
    }
    ~VirtualScreen()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    /** The first window under parent titled title; 0 when there is none. */
    Window find (Window parent, const char* title) const
    {
        // The name is UTF-8 text, which XFetchName would not return.
        XTextProperty name {};
        if (XGetWMName (display, parent, &name) != 0 && name.value != nullptr)
        {
            const bool found = juce::String::fromUTF8 ((const char*) name.value, (int) name.nitems) == title;
            XFree (name.value);
            if (found)
                return parent;
        }

        Window root = 0, up = 0, *children = nullptr;
        unsigned int count = 0;
        Window result = 0;
        if (XQueryTree (display, parent, &root, &up, &children, &count) != 0)
        {
            for (unsigned int i = 0; i < count && result == 0; ++i)
                result = find (children[i], title);
            if (children != nullptr)
                XFree (children);
        }
        return result;
    }

    /** The window's pixels; an invalid image while it isn't viewable. */
    juce::Image capture (Window window) const
    {
        XWindowAttributes attributes {};
        if (XGetWindowAttributes (display, window, &attributes) == 0 || attributes.map_state != IsViewable)
            return {};

        auto* x = XGetImage (display, window, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height,
                             AllPlanes, ZPixmap);
        if (x == nullptr)
            return {};

        juce::Image image (juce::Image::RGB, attributes.width, attributes.height, false);
        for (int y = 0; y < attributes.height; ++y)
            for (int i = 0; i < attributes.width; ++i)
            {
                const auto pixel = XGetPixel (x, i, y);
                image.setPixelAt (i, y, juce::Colour ((juce::uint8) ((pixel >> 16) & 0xff),
                                                      (juce::uint8) ((pixel >> 8) & 0xff), (juce::uint8) (pixel & 0xff)));
            }
        XDestroyImage (x);
        return image;
    }

    /** Asks the window to close, as a window manager's close button does. */
    void askToClose (Window window) const
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long) deleteWindow;
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent (display, window, False, NoEventMask, &event);
        XFlush (display);
    }

    /** The top-level windows now shown: the program's window and any popup it opened. */
    std::set<Window> shownTopLevels() const
    {
        std::set<Window> shown;
        Window root = 0, up = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (display, DefaultRootWindow (display), &root, &up, &children, &count) != 0)
        {
            for (unsigned int i = 0; i < count; ++i)
            {
                XWindowAttributes attributes {};
                if (XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.map_state == IsViewable)
                    shown.insert (children[i]);
            }
            if (children != nullptr)
                XFree (children);
        }
        return shown;
    }

    /** Where window's top left lies in other's coordinates. */
    juce::Point<int> offset (Window window, Window other) const
    {
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates (display, window, other, 0, 0, &x, &y, &child);
        return { x, y };
    }

    /** A left click at (x, y) of window, through the XTest extension: as a real pointer would. */
    void click (Window window, int x, int y) const
    {
        int rootX = 0, rootY = 0;
        Window child = 0;
        XTranslateCoordinates (display, window, DefaultRootWindow (display), x, y, &rootX, &rootY, &child);
        XTestFakeMotionEvent (display, -1, rootX, rootY, CurrentTime);
        XTestFakeButtonEvent (display, 1, True, 20);
        XTestFakeButtonEvent (display, 1, False, 20);
        XFlush (display);
    }

    /** Presses and releases key with the given modifier keys held, through the XTest extension. */
    void type (KeySym key, std::initializer_list<KeySym> modifiers = {}) const
    {
        for (auto m : modifiers)
            XTestFakeKeyEvent (display, XKeysymToKeycode (display, m), True, 0);
        XTestFakeKeyEvent (display, XKeysymToKeycode (display, key), True, 20);
        XTestFakeKeyEvent (display, XKeysymToKeycode (display, key), False, 20);
        for (auto m : modifiers)
            XTestFakeKeyEvent (display, XKeysymToKeycode (display, m), False, 0);
        XFlush (display);
    }

    ::Display* display;
    Atom protocols = 0, deleteWindow = 0;
};

int distinctColours (const juce::Image& image)
{
    std::set<juce::uint32> colours;
    for (int y = 0; y < image.getHeight(); y += 2)
        for (int x = 0; x < image.getWidth(); x += 2)
            colours.insert (image.getPixelAt (x, y).getARGB());
    return (int) colours.size();
}

/** Waits until condition holds, or the program ends, or a minute passes. A generous limit for a
    loaded machine: this waits for the program, it doesn't time it. */
template <typename Condition>
bool waitWhileRunning (juce::ChildProcess& program, Condition&& condition)
{
    for (int i = 0; i < 600 && program.isRunning(); ++i)
    {
        if (condition())
            return true;
        juce::Thread::sleep (100);
    }
    return condition();
}

/** The editor's window once it has drawn itself and settled where it is, with its picture then;
    0 when the program ended first. The window may be made again while the program starts, so it is
    found afresh. */
Window settledWindow (VirtualScreen& x, juce::ChildProcess& program, juce::Image& shot)
{
    Window window = 0;
    if (! waitWhileRunning (program, [&] {
            window = x.find (DefaultRootWindow (x.display), "Velmora v0.055");
            shot = window != 0 ? x.capture (window) : juce::Image();
            return shot.isValid() && distinctColours (shot) > 20;
        }))
        return 0;

    juce::Thread::sleep (500);
    window = x.find (DefaultRootWindow (x.display), "Velmora v0.055");
    shot = x.capture (window);
    return shot.isValid() ? window : 0;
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

/** Every file under folder, as paths relative to it. */
juce::StringArray filesUnder (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles | juce::File::ignoreHiddenFiles))
        names.add (entry.getFile().getRelativePathFrom (folder));
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, ".*", juce::File::findFiles))
        names.addIfNotAlreadyThere (entry.getFile().getRelativePathFrom (folder));
    names.sort (false);
    return names;
}

TEST (Program, OpensItsWindowDrawsItAndClosesCleanly)
{
    test::TempHome home;
    VirtualScreen x;
    ASSERT_NE (x.display, nullptr) << "no display: the program tests run under xvfb-run";

    juce::ChildProcess program;
    ASSERT_TRUE (program.start (juce::StringArray { vl::test::buildFile ("app/velmora").getFullPathName() }, 0));

    const auto waitFor = [&] (auto condition) { return waitWhileRunning (program, condition); };

    Window window = 0;
    ASSERT_TRUE (waitFor ([&] { return (window = x.find (DefaultRootWindow (x.display), "Velmora v0.055")) != 0; }))
        << "no window titled Velmora v0.055";

    // The first frames may still be black, and the window may be made again while the program
    // starts: find it afresh until the editor has drawn itself.
    juce::Image shot;
    waitFor ([&] {
        window = x.find (DefaultRootWindow (x.display), "Velmora v0.055");
        shot = window != 0 ? x.capture (window) : juce::Image();
        return shot.isValid() && distinctColours (shot) > 20;
    });
    ASSERT_TRUE (shot.isValid());
    EXPECT_GE (shot.getWidth(), 1260);
    EXPECT_GE (shot.getHeight(), 560);
    EXPECT_GT (distinctColours (shot), 20) << "the window looks blank";

    const auto folder = vl::test::buildFile ("screenshots");
    folder.createDirectory();
    juce::FileOutputStream out (folder.getChildFile ("velmora-window.png"));
    if (out.openedOk())
    {
        out.setPosition (0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream (shot, out);
    }

    x.askToClose (window);
    ASSERT_TRUE (program.waitForProcessToFinish (60'000)) << "the program did not quit when its window was closed";
    EXPECT_EQ (program.getExitCode(), 0u);

    // Nothing outside the settings folder, and in it only the files the editor keeps.
    const auto config = home.folder().getChildFile (".config");
    const juce::StringArray kept { "LUMEQ/Velmora/audio-setup.xml", "LUMEQ/Velmora/recent.txt", "LUMEQ/Velmora/view.txt" };
    for (const auto& name : filesUnder (config))
        EXPECT_TRUE (kept.contains (name)) << "unexpected file " << name;
}

TEST (Program, AMenuOpensAndClosesAndKeysReachTheEditor)
{
    test::TempHome home;
    VirtualScreen x;
    ASSERT_NE (x.display, nullptr) << "no display: the program tests run under xvfb-run";
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    ASSERT_TRUE (XTestQueryExtension (x.display, &eventBase, &errorBase, &major, &minor));

    juce::ChildProcess program;
    ASSERT_TRUE (program.start (juce::StringArray { vl::test::buildFile ("app/velmora").getFullPathName() }, 0));

    const auto waitFor = [&] (auto condition) { return waitWhileRunning (program, condition); };

    juce::Image shot;
    const Window window = settledWindow (x, program, shot);
    ASSERT_NE (window, 0u) << "the window never drew itself";
    const auto before = x.shownTopLevels();

    // A click on "File" in the menu bar opens its menu as a window of its own; Escape closes it.
    x.click (window, 20, 12);
    std::set<Window> popups;
    ASSERT_TRUE (waitFor ([&] {
        popups.clear();
        for (auto w : x.shownTopLevels())
            if (before.count (w) == 0)
                popups.insert (w);
        return ! popups.empty();
    })) << "no menu opened";
    // Drawn once it no longer shows the window under it.
    const auto menuAt = x.offset (*popups.begin(), window);
    juce::Image menuShot;
    EXPECT_TRUE (waitFor ([&] {
        menuShot = x.capture (*popups.begin());
        if (! menuShot.isValid())
            return false;
        const auto under = shot.getClippedImage (menuShot.getBounds() + menuAt);
        return differingPixels (menuShot, under, menuShot.getBounds()) > menuShot.getWidth() * menuShot.getHeight() / 40;
    })) << "the menu was never drawn";
    keepScreenshot (menuShot, "velmora-file-menu.png");
    EXPECT_GT (menuShot.getHeight(), 100) << "the File menu looks empty";

    x.type (XK_Escape);
    EXPECT_TRUE (waitFor ([&] {
        const auto shown = x.shownTopLevels();
        return std::none_of (popups.begin(), popups.end(), [&] (Window w) { return shown.count (w) != 0; });
    })) << "the menu did not close";

    // Ctrl+T, as the desktop sends it, makes a track: the empty window's overlay goes.
    const auto empty = x.capture (window);
    x.click (window, shot.getWidth() / 3, shot.getHeight() / 2);
    x.type (XK_t, { XK_Control_L });
    const juce::Rectangle<int> lanes (0, 100, shot.getWidth(), shot.getHeight() - 140);
    juce::Image after;
    EXPECT_TRUE (waitFor ([&] {
        after = x.capture (window);
        return after.isValid() && differingPixels (empty, after, lanes) > 2000;
    })) << "the key press changed nothing";
    keepScreenshot (after, "velmora-after-ctrl-t.png");

    // Nothing to keep: the program may ask about a new track, so it is ended here.
    program.kill();
}

TEST (Program, regressionTheHelpMenuGoesWhenTheAboutBoxOpens)
{
    // Help > About left the Help menu painted on the window behind the About box until that closed.
    test::TempHome home;
    VirtualScreen x;
    ASSERT_NE (x.display, nullptr) << "no display: the program tests run under xvfb-run";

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

    juce::ChildProcess program;
    ASSERT_TRUE (program.start (juce::StringArray { vl::test::buildFile ("app/velmora").getFullPathName() }, 0));
    const auto waitFor = [&] (auto condition) { return waitWhileRunning (program, condition); };

    juce::Image before;
    const Window window = settledWindow (x, program, before);
    ASSERT_NE (window, 0u) << "the window never drew itself";
    const auto shownBefore = x.shownTopLevels();

    x.click (window, helpX + helpWidth / 2, 12);
    Window menu = 0;
    ASSERT_TRUE (waitFor ([&] {
        for (auto w : x.shownTopLevels())
            if (shownBefore.count (w) == 0)
                menu = w;
        return menu != 0 && x.capture (menu).isValid();
    })) << "the Help menu did not open";
    juce::Thread::sleep (300);
    const auto menuShot = x.capture (menu);
    const auto menuArea = menuShot.getBounds() + x.offset (menu, window);
    ASSERT_GT (menuShot.getHeight(), 60);

    // About is the last item.
    x.click (menu, menuShot.getWidth() / 2, menuShot.getHeight() - 16);
    Window about = 0;
    ASSERT_TRUE (waitFor ([&] {
        const auto shown = x.shownTopLevels();
        about = 0;
        for (auto w : shown)
            if (shownBefore.count (w) == 0 && w != menu)
                about = w;
        return about != 0 && shown.count (menu) == 0;
    })) << "no About box, or the menu stayed open";

    // Where the menu was, outside the About box, the window shows what it showed before.
    juce::Image after;
    const auto aboutArea = x.capture (about).getBounds() + x.offset (about, window);
    const auto changedUnderTheMenu = [&]
    {
        after = x.capture (window);
        if (! after.isValid())
            return -1;
        int count = 0;
        for (int py = menuArea.getY(); py < menuArea.getBottom(); py += 2)
            for (int px = menuArea.getX(); px < menuArea.getRight(); px += 2)
                if (! aboutArea.contains (px, py) && after.getBounds().contains (px, py))
                    count += after.getPixelAt (px, py) != before.getPixelAt (px, py) ? 1 : 0;
        return count;
    };
    EXPECT_TRUE (waitFor ([&] { return changedUnderTheMenu() == 0; }))
        << changedUnderTheMenu() << " pixels of the menu still show behind the About box";
    keepScreenshot (after, "velmora-after-help-about.png");
    keepScreenshot (x.capture (about), "velmora-about-box.png");
    program.kill();
}

TEST (Program, regressionKeysReachTheEditorAfterADialogOrAChooserCloses)
{
    // After an alert, a chooser or a dialog closed, the framework gave the keyboard to the window
    // itself: Space, Tab or Ctrl+/ did nothing until the window was clicked.
    test::TempHome home;
    VirtualScreen x;
    ASSERT_NE (x.display, nullptr) << "no display: the program tests run under xvfb-run";

    juce::ChildProcess program;
    ASSERT_TRUE (program.start (juce::StringArray { vl::test::buildFile ("app/velmora").getFullPathName() }, 0));
    const auto waitFor = [&] (auto condition) { return waitWhileRunning (program, condition); };

    juce::Image shot;
    const Window window = settledWindow (x, program, shot);
    ASSERT_NE (window, 0u) << "the window never drew itself";
    x.click (window, shot.getWidth() / 3, shot.getHeight() / 2);
    const auto alone = x.shownTopLevels();

    const auto anotherShown = [&]
    {
        for (auto w : x.shownTopLevels())
            if (alone.count (w) == 0)
                return true;
        return false;
    };

    // Another window opens and has the keyboard, or none is left but the editor's.
    const auto waitForAnotherWindow = [&] (bool shown)
    {
        return waitFor ([&] {
            Window other = 0;
            for (auto w : x.shownTopLevels())
                if (alone.count (w) == 0)
                    other = w;
            if (! shown)
                return other == 0;

            Window focus = 0;
            int revert = 0;
            XGetInputFocus (x.display, &focus, &revert);
            return other != 0 && focus == other;
        });
    };

    // A window can have the display's focus a moment before its own keyboard focus is set, and a key
    // typed in that moment is lost (no person is that quick): the closing key is typed again while
    // the window stays.
    const auto closeWith = [&] (KeySym key)
    {
        for (int attempt = 0; attempt < 10 && program.isRunning(); ++attempt)
        {
            x.type (key);
            for (int i = 0; i < 20; ++i)
            {
                if (! anotherShown())
                    return true;
                juce::Thread::sleep (100);
            }
        }
        return false;
    };

    struct Case
    {
        const char* name;
        KeySym open, openModifier, close;
    };
    const Case cases[] = {
        { "the how-to box (F1, closed with Return)", XK_F1, 0, XK_Return },
        { "the open chooser (Ctrl+O, closed with Escape)", XK_o, XK_Control_L, XK_Escape },
    };

    for (const auto& c : cases)
    {
        if (c.openModifier != 0)
            x.type (c.open, { c.openModifier });
        else
            x.type (c.open);
        ASSERT_TRUE (waitForAnotherWindow (true)) << c.name << " did not open";
        ASSERT_TRUE (closeWith (c.close)) << c.name << " did not close";

        // The next key reaches the editor: Ctrl+/ opens the shortcut sheet. The editor takes the
        // keyboard back a moment after the window closed, so the key is typed again while nothing
        // opens; before the mend no key ever reached it.
        bool reached = false;
        for (int attempt = 0; attempt < 10 && ! reached && program.isRunning(); ++attempt)
        {
            x.type (XK_slash, { XK_Control_L });
            for (int i = 0; i < 20 && ! (reached = anotherShown()); ++i)
                juce::Thread::sleep (100);
        }
        EXPECT_TRUE (reached && waitForAnotherWindow (true)) << "after " << c.name << " the keys went nowhere";
        ASSERT_TRUE (closeWith (XK_Escape)) << "the shortcut sheet did not close";
    }
    program.kill();
}

/** Every file under folder with its contents, the desktop's own cache (which the framework's query of
    the desktop settings fills) left out. */
std::map<juce::String, juce::MemoryBlock> contentsUnder (const juce::File& folder)
{
    std::map<juce::String, juce::MemoryBlock> contents;
    for (const auto& name : filesUnder (folder))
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
            EXPECT_EQ (filesUnder (work), juce::StringArray ({ "stderr.txt", "stdout.txt" })) << what;
        }
    work.deleteRecursively();
}

} // namespace
} // namespace vl
