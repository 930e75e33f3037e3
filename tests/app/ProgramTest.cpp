// The real program on a virtual display: it opens its window, draws it, closes when asked and
// leaves nothing behind but the settings files it keeps.

#include "session/Settings.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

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
    ASSERT_TRUE (program.start (juce::StringArray { VELMORA_PROGRAM }, 0));

    // Generous limits for a loaded machine: these wait for the program, they don't time it.
    const auto waitFor = [&] (auto condition)
    {
        for (int i = 0; i < 600 && program.isRunning(); ++i)
        {
            if (condition())
                return true;
            juce::Thread::sleep (100);
        }
        return condition();
    };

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

    const auto folder = juce::File (VELMORA_SCREENSHOT_DIR);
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

} // namespace
} // namespace vl
