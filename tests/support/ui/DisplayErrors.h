#pragma once

namespace vl::test
{

/** Has the display's protocol errors (a request it refused) ignored for the rest of the program, as
    the framework has them ignored in the real program: there it installs its handler only in a
    standalone application, and a test program would otherwise end inside the first one, such as the
    framework's naming of an atom that only a window manager makes. An error other than those
    routine ones (that, and a window that has gone, asked about or drawn from) leaves a line on
    standard error. A lost connection still ends the program. */
void ignoreDisplayErrors();

/** How many protocol errors were ignored since the program started. */
int ignoredDisplayErrors();

} // namespace vl::test
