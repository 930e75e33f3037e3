#pragma once

#include <cstdint>

// The arithmetic of the transport's timer and playhead: pure functions over plain values, so each
// rule can be checked on a table of cases. Times are on the framework's 32-bit millisecond counter,
// which wraps after about 49.7 days; 0 on it stands for "never".

namespace vl
{

/** True once `now` has reached `time` on the millisecond counter, across the counter's wrap: the
    two are taken to lie less than 24.8 days apart. */
bool hasReached (uint32_t now, uint32_t time) noexcept;

/** The editing time one timer tick adds: the seconds since the previous tick, at most 1. Nothing
    on the first tick (previous 0), when either stamp is 0, or when the counter went backwards (it
    wrapped between the ticks, or the stamps are not from one counter). */
double editingSecondsForTick (uint32_t now, uint32_t previousTick) noexcept;

/** True when the last key press or mouse gesture (0 = none yet) lies less than windowMs before
    now. A stamp after now (the counter wrapped) counts as none. */
bool isRecentActivity (uint32_t now, uint32_t lastActivity, uint32_t windowMs = 30000) noexcept;

/** One 16 ms step of a level meter. The level falls by 0.89 a step and jumps up to the newly taken
    peak `taken`; the peak holds for 1500 ms after it was last raised, then falls by 0.96 a step.
    Both read 0 below 0.001. Levels linear. */
void stepMeter (float& level, float& peak, uint32_t& holdUntil, float taken, uint32_t now) noexcept;

/** A seek target kept inside the content: [0, max(contentLength, 0)]. */
int64_t clampToContent (int64_t position, int64_t contentLength) noexcept;

/** How far behind the played position the sound being heard is, in session samples: the device's
    buffer and output latency (device samples) at the session rate. 0 without a device rate. */
double outputDelaySamples (int bufferSize, int outputLatency, double deviceRate, double sessionRate) noexcept;

/** The state of the smooth playhead between audio callbacks. Positions in samples, times in ms. */
struct PlayheadClock
{
    double& basePosition;  // < 0: restart at the next frame
    double& baseTime;
    double& lastShown;
};

/** One display frame of the smooth playhead: where to draw it for a heard position `target`.
    The estimate runs on the clock from its base; a drift of more than 0.06 s from the target
    restarts it there, otherwise the base is pulled 4 % of the error towards the target and the
    playhead never moves backwards. */
double nextPlayheadFrame (PlayheadClock clock, double target, double nowMs, double sessionRate) noexcept;

} // namespace vl
