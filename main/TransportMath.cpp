/*
 * Each function reads only its arguments; stepMeter and nextPlayheadFrame also write the caller's
 * state through references, so the meter values and the playhead clock persist with the caller
 * between calls.
 */
#include "main/TransportMath.h"

#include <algorithm>
#include <cmath>

namespace vl
{

bool hasReached (uint32_t now, uint32_t time) noexcept
{
    // The unsigned difference read as signed survives the wrap: now 5 and time 0xFFFFFFF0 differ
    // by 21, which is reached.
    return (int32_t) (now - time) >= 0;
}

double editingSecondsForTick (uint32_t now, uint32_t previousTick) noexcept
{
    // now < previousTick catches a wrap, giving 0 instead of a difference of nearly 49.7 days.
    if (now == 0 || previousTick == 0 || now < previousTick)
        return 0.0;

    return std::min ((double) (now - previousTick) / 1000.0, 1.0);
}

bool isRecentActivity (uint32_t now, uint32_t lastActivity, uint32_t windowMs) noexcept
{
    return lastActivity != 0 && now >= lastActivity && now - lastActivity < windowMs;
}

void stepMeter (float& level, float& peak, uint32_t& holdUntil, float taken, uint32_t now) noexcept
{
    constexpr float floor = 0.001f;

    // Level 0.5 with taken 0.1 becomes max(0.445, 0.1) = 0.445.
    level = std::max (level * 0.89f, taken);
    if (level < floor)
        level = 0.0f;

    if (taken >= peak)
    {
        peak = taken;
        holdUntil = now + 1500;
    }
    else if (! hasReached (holdUntil, now))
    {
        peak *= 0.96f;
        if (peak < floor)
            peak = 0.0f;
    }
}

int64_t clampToContent (int64_t position, int64_t contentLength) noexcept
{
    return std::clamp<int64_t> (position, 0, std::max<int64_t> (contentLength, 0));
}

double outputDelaySamples (int bufferSize, int outputLatency, double deviceRate, double sessionRate) noexcept
{
    if (! (deviceRate > 0.0) || ! (sessionRate > 0.0))
        return 0.0;

    // 512 + 256 device samples at 44100 Hz, with a 48000 Hz session, give 768 * 48000 / 44100,
    // about 835.9.
    return ((double) std::max (0, bufferSize) + (double) std::max (0, outputLatency)) * sessionRate / deviceRate;
}

double nextPlayheadFrame (PlayheadClock clock, double target, double nowMs, double sessionRate) noexcept
{
    // The clock's fields are references, so restarting also updates the caller's state for the
    // next frame.
    const auto restart = [&]
    {
        clock.basePosition = target;
        clock.baseTime = nowMs;
        clock.lastShown = target;
        return target;
    };

    if (clock.basePosition < 0.0)
        return restart();

    const double estimate = clock.basePosition + (nowMs - clock.baseTime) * 0.001 * sessionRate;
    if (std::abs (estimate - target) > 0.06 * sessionRate)
        return restart();

    // Moving the base by 4 % of the error corrects the drift over many frames instead of in one
    // jump; an estimate of 1000 against a target of 1100 moves the base by 4.
    clock.basePosition += 0.04 * (target - estimate);
    clock.lastShown = std::max (clock.lastShown, estimate);
    return clock.lastShown;
}

} // namespace vl
