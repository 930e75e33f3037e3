#pragma once

#include "session/Session.h"

namespace vl::test
{

/** A made-up interview held in memory: two speakers ("Anna" and "Ben") taking turns, `turns` lines
    each of about three seconds with a pause before each reply, at 48 kHz, with waveform peaks. The
    recordings are noise shaped like speech, so the lanes show something. */
Session smallInterview (int turns = 8);

} // namespace vl::test
