#pragma once

#include <juce_core/juce_core.h>

#include <string_view>

namespace vl
{

/** Called first thing in main(), before anything can open a descriptor: each of standard input,
    output and error that the process started without (closed, as `>&-` leaves it) is opened on
    /dev/null, read-only. Otherwise the next descriptor the process opens (the framework's message
    socket, a file being written) takes its number, and what is meant for standard output or error
    lands there, or blocks for good once that socket is full. A write to either still fails as on a
    closed descriptor (EBADF). */
void openClosedStandardDescriptors() noexcept;

/** Writes report text to standard output at once, unbuffered. While a pipe or a terminal can't take
    more it waits, but never past an interrupt (Ctrl+C, SIGTERM, once the handlers are installed):
    a reader that stops reading can't hold the run, and the rest of the text is dropped. After a
    failure nothing more is written. Message thread. */
void writeStandardOutput (std::string_view text);

/** Why standard output couldn't take all of the report: " (it is closed)", " (" + the system's
    reason + ")", or "" when it took everything written to it. */
juce::String standardOutputFailure();

} // namespace vl
