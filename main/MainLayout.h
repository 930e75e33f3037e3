#pragma once

namespace vl
{

/** The left edge of the window's transport group (Original, Timed, the time display, the transport
    buttons and the volume knob; 547 px wide) in a window width wide, with a title titleWidth wide and
    the tool tabs tabStripWidth wide. The group is centred when there is room, never overlaps the
    title's minimum space, and moves left of the tool tabs when it would run into them. */
int transportGroupLeft (int width, int titleWidth, int tabStripWidth);

} // namespace vl
