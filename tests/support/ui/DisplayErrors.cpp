// Includes the X11 headers, whose macros must reach no other file: compiled on its own (see
// CMakeLists.txt).

#include "tests/support/ui/DisplayErrors.h"

#include <X11/Xlib.h>

#include <atomic>
#include <cstdio>

namespace vl::test
{

namespace
{
std::atomic<int> ignored { 0 };

int ignoreError (::Display* display, XErrorEvent* error)
{
    ++ignored;

    // The routine ones, left quiet: without a window manager the framework names the atoms it found
    // missing (0) whenever it makes a window; a window that has just gone (another program's, or
    // one of this program's being destroyed) is refused to whoever still asks about it, as a window
    // (BadWindow) or as something to draw from (BadDrawable: the watch's capture of its pixels).
    if ((error->error_code == BadAtom && error->resourceid == None) || error->error_code == BadWindow
        || error->error_code == BadDrawable)
        return 0;

    char text[128] = {};
    XGetErrorText (display, error->error_code, text, (int) sizeof (text));
    std::fprintf (stderr, "X error ignored: %s, request %d.%d, resource 0x%lx\n", text, (int) error->request_code,
                  (int) error->minor_code, error->resourceid);
    return 0;
}
} // namespace

void ignoreDisplayErrors()
{
    // The program links libX11, so the framework's loading of it by name gets this same copy, and
    // its unloading at the end of the GUI side leaves it (and the handler) in place.
    XSetErrorHandler (ignoreError);
}

int ignoredDisplayErrors()
{
    return ignored.load();
}

} // namespace vl::test
