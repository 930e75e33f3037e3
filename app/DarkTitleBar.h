#pragma once

namespace vl
{

/** Darkens the native title bar of a window to match the editor: dark mode, a black caption, the
    palette's text colour for the title and its line colour for the border. Only Windows' window
    manager has these attributes; elsewhere, and for a null handle, it does nothing. */
void applyDarkTitleBar (void* nativeWindowHandle);

} // namespace vl
