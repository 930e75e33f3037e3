#pragma once

namespace vl
{

/** Called first thing in main(), before anything can open a descriptor: each of standard input,
    output and error that the process started without (closed, as `>&-` leaves it) is opened on
    /dev/null, read-only. Otherwise the next descriptor the process opens (the framework's message
    socket, a file being written) takes its number, and what is meant for standard output or error
    lands there, or blocks for good once that socket is full. A write to either still fails as on a
    closed descriptor (EBADF). */
void openClosedStandardDescriptors() noexcept;

/** True when standard output was closed as the process started (openClosedStandardDescriptors). Any
    thread. */
bool standardOutputWasClosed() noexcept;

} // namespace vl
