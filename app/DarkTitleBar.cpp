#include "app/DarkTitleBar.h"

namespace vl
{

void applyDarkTitleBar (void* nativeWindowHandle)
{
    // The X11 title bar belongs to the window manager and has no colour attributes to set.
    (void) nativeWindowHandle;
}

} // namespace vl
