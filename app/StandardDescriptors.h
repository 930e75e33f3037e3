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

/** Adds report text for standard output. It is held and written in blocks: once some kilobytes are
    held, and at flushStandardOutput. After a failure or an interrupt nothing more is taken. Message
    thread. */
void writeStandardOutput (std::string_view text);

/** Writes the report text held. While a pipe or a terminal can't take more it waits, but never past
    an interrupt (Ctrl+C, SIGTERM, once the handlers are installed): once interrupted, what standard
    output takes at once is written and the rest dropped, so a reader that stops reading can't hold
    the run. After a failure nothing more is written. Message thread. */
void flushStandardOutput();

/** "couldn't write standard output (it is closed)", or with the system's reason ("(broken pipe)"),
    the first time it is asked for after standard output failed; "" otherwise. */
juce::String takeStandardOutputFailure();

/** Says "velmora: " and text, made one line, on standard error, after the report text held. Message
    thread. */
void sayOnStandardError (const juce::String& text);

} // namespace vl
