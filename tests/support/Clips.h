#pragma once

#include "session/Session.h"

namespace vl::test
{

/** A clip whose line is start..end and whose audio is audioStart..audioEnd (track positions). */
inline Clip makeClip (int32_t track, int64_t audioStart, int64_t start, int64_t end, int64_t audioEnd, int32_t id = 0)
{
    Clip c;
    c.id = id;
    c.track = track;
    c.audioStart = audioStart;
    c.start = start;
    c.end = end;
    c.audioEnd = audioEnd;
    return c;
}

/** A clip that plays exactly its line. */
inline Clip makeLine (int32_t track, int64_t start, int64_t end, int32_t id = 0)
{
    return makeClip (track, start, start, end, end, id);
}

} // namespace vl::test
