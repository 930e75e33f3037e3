#include "ClockDrift.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <cmath>

namespace vl
{

namespace
{
struct ReplyEvent
{
    double direction = 0.0; // +1 the track answers the reference, -1 the reference answers the track
    double t = 0.0;         // seconds from the centre, track time
    double gap = 0.0;       // answer start minus the end answered, seconds
};

double latestEnd (const std::vector<SpeechSegment>& segments)
{
    double latest = segments.front().end;

    for (auto& s : segments)
        latest = std::max (latest, s.end);

    return latest;
}

double det3 (double m00, double m01, double m02, double m10, double m11, double m12, double m20, double m21, double m22)
{
    return m00 * (m11 * m22 - m12 * m21) - m01 * (m10 * m22 - m12 * m20) + m02 * (m10 * m21 - m11 * m20);
}

/** g = a + b d + c d t by least squares over the events, with the standard error of c. */
struct GapFit
{
    bool ok = false; // the normal equations could be solved
    double a = 0.0, b = 0.0, c = 0.0;
    double stderrC = 0.0;
    int count = 0;
};

template <typename Keep> GapFit fitGaps (const std::vector<ReplyEvent>& events, Keep keep)
{
    GapFit fit;
    double s1 = 0, sd = 0, sdt = 0, sdd = 0, sddt = 0, sddtt = 0, sg = 0, sgd = 0, sgdt = 0;

    for (auto& ev : events)
    {
        if (! keep (ev))
            continue;

        const double d = ev.direction, t = ev.t, g = ev.gap;
        s1 += 1.0;
        sd += d;
        sdt += d * t;
        sdd += d * d;
        sddt += d * d * t;
        sddtt += d * d * t * t;
        sg += g;
        sgd += g * d;
        sgdt += g * d * t;
    }

    fit.count = (int) s1;
    const double det = det3 (s1, sd, sdt, sd, sdd, sddt, sdt, sddt, sddtt);

    if (! (std::abs (det) >= 1e-12))
        return fit;

    fit.a = det3 (sg, sd, sdt, sgd, sdd, sddt, sgdt, sddt, sddtt) / det;
    fit.b = det3 (s1, sg, sdt, sd, sgd, sddt, sdt, sgdt, sddtt) / det;
    fit.c = det3 (s1, sd, sg, sd, sdd, sgd, sdt, sddt, sgdt) / det;

    double squares = 0.0;

    for (auto& ev : events)
        if (keep (ev))
        {
            const double r = ev.gap - (fit.a + fit.b * ev.direction + fit.c * ev.direction * ev.t);
            squares += r * r;
        }

    // Var (c) = variance x (the cofactor of the t-t entry) / determinant.
    const double variance = squares / (double) std::max (fit.count - 3, 1);
    const double cofactor = s1 * sdd - sd * sd;
    fit.stderrC = std::sqrt (variance * std::max (0.0, cofactor / det));
    fit.ok = true;
    return fit;
}
} // namespace

DriftResult estimateDrift (const std::vector<SpeechSegment>& reference, const std::vector<SpeechSegment>& track,
                           double offsetSeconds)
{
    DriftResult result;

    if (reference.size() < 20 || track.size() < 20 || ! std::isfinite (offsetSeconds))
        return result;

    const double lo = std::max (reference.front().start, track.front().start + offsetSeconds);
    const double hi = std::min (latestEnd (reference), latestEnd (track) + offsetSeconds);
    const double span = hi - lo;
    result.centreSeconds = (lo + hi) / 2.0 - offsetSeconds;

    if (! (span >= 1200.0))
        return result;

    const double centre = result.centreSeconds;
    const size_t nb = track.size();

    std::vector<double> placedStarts (nb), placedEnds (nb);
    std::vector<ReplyEvent> events;
    events.reserve (reference.size() + nb);

    double delta = 0.0; // offset correction, seconds; serves the fit only
    double D = 0.0;     // drift, seconds per second
    double lastStderr = 0.0;
    int lastCount = 0;
    GapFit firstHalf, secondHalf;
    double placedWith = 0.0; // the drift the halves were fitted with

    for (int pass = 0; pass < 6; ++pass)
    {
        for (size_t k = 0; k < nb; ++k)
        {
            const double shift = offsetSeconds + delta + (track[k].start - centre) * D;
            placedStarts[k] = track[k].start + shift;
            placedEnds[k] = track[k].end + shift;
        }

        events.clear();

        // The track answering the reference.
        for (size_t j = 0, p = 0; j < reference.size(); ++j)
        {
            const double e = reference[j].end;

            while (p < nb && e - 0.4 > placedStarts[p])
                ++p;

            if (p == nb)
                break;

            const double s = placedStarts[p];
            const double next = j + 1 < reference.size() ? reference[j + 1].start : 1e18;

            if (s <= e + 1.5 && s < next)
                events.push_back ({ 1.0, track[p].start - centre, s - e });
        }

        // The reference answering the track.
        for (size_t k = 0, p = 0; k < nb; ++k)
        {
            const double e = placedEnds[k];

            while (p < reference.size() && e - 0.4 > reference[p].start)
                ++p;

            if (p == reference.size())
                break;

            const double s = reference[p].start;
            const double next = k + 1 < nb ? placedStarts[k + 1] : 1e18;

            if (s <= e + 1.5 && s < next)
                events.push_back ({ -1.0, e - offsetSeconds - centre, s - e });
        }

        const auto N = (int) events.size();

        if (N < 40)
        {
            result.drift = 0.0;
            return result;
        }

        const auto fit = fitGaps (events, [] (const ReplyEvent&) { return true; });

        if (! fit.ok)
        {
            result.drift = 0.0;
            return result;
        }

        const double b = fit.b, c = fit.c;
        lastStderr = fit.stderrC;
        lastCount = N;

        // Each half of the recording on its own, as the last pass placed the track.
        firstHalf = fitGaps (events, [] (const ReplyEvent& ev) { return ev.t < 0.0; });
        secondHalf = fitGaps (events, [] (const ReplyEvent& ev) { return ev.t >= 0.0; });
        placedWith = D;

        // The correction as a whole stays within 0.3 s of the caller's placement.
        delta = std::clamp (delta - b, -0.3, 0.3);
        D -= c;

        if (std::abs (b) < 0.002 && std::abs (c) * span < 0.002)
            break;
    }

    result.drift = D;
    result.replies = lastCount;
    result.stderrPpm = lastStderr * 1e6;

    // Each half's drift: the last pass's residual drift in it, on top of D.
    const auto halfDrift = [placedWith] (const GapFit& f) { return placedWith - f.c; };
    result.halvesPpm = { halfDrift (firstHalf) * 1e6, halfDrift (secondHalf) * 1e6 };

    // Reply gaps scatter widely and not always alike along a recording, so a drift is taken only
    // when the evidence is plain: its error well inside it (under a quarter of it, and three errors
    // within 10 ppm), and each half of the recording on its own pointing the same way and agreeing
    // with the whole within 2.5 of their combined errors (a jump of the offset half-way, or a bias
    // in one stretch, looks like a drift to the whole but not to its halves; 1 ppm is close enough
    // for replies that fit the line exactly). Otherwise none: a wrong drift misplaces a track more
    // than none at all.
    const bool clear = std::abs (D) > 4.0 * lastStderr && 3.0 * lastStderr <= 10e-6;
    const auto halfAgrees = [&] (const GapFit& f)
    {
        return f.ok && f.count >= 20 && halfDrift (f) * D > 0.0 &&
               std::abs (halfDrift (f) - D) <= std::max (2.5 * std::hypot (f.stderrC, lastStderr), 1e-6);
    };
    result.ok = clear && halfAgrees (firstHalf) && halfAgrees (secondHalf) && std::abs (D) * span >= 0.02;
    return result;
}

DriftResult driftFromOffsets (const std::vector<OffsetMeasure>& measures, double* offsetAtCentre)
{
    DriftResult result;
    std::vector<OffsetMeasure> kept;

    for (const auto& m : measures)
        if (std::isfinite (m.trackSeconds) && std::isfinite (m.offsetSeconds))
            kept.push_back (m);

    if (kept.empty())
        return result;

    double lo = kept.front().trackSeconds, hi = lo;

    for (const auto& m : kept)
    {
        lo = std::min (lo, m.trackSeconds);
        hi = std::max (hi, m.trackSeconds);
    }

    result.centreSeconds = (lo + hi) / 2.0;
    result.replies = (int) kept.size();
    const double span = hi - lo;

    // Each series centred on its own means; the slope pooled over them.
    std::map<int, std::array<double, 3>> series; // count, sum of t, sum of offset

    for (const auto& m : kept)
    {
        auto& s = series[m.series];
        s[0] += 1.0;
        s[1] += m.trackSeconds;
        s[2] += m.offsetSeconds;
    }

    double stt = 0.0, sto = 0.0;

    for (const auto& m : kept)
    {
        const auto& s = series[m.series];
        const double dt = m.trackSeconds - s[1] / s[0], d_o = m.offsetSeconds - s[2] / s[0];
        stt += dt * dt;
        sto += dt * d_o;
    }

    if (kept.size() < 10 || span < 60.0 || ! (stt > 0.0))
        return result;

    const double D = sto / stt;
    double squares = 0.0;

    for (const auto& m : kept)
    {
        const auto& s = series[m.series];
        const double r = (m.offsetSeconds - s[2] / s[0]) - D * (m.trackSeconds - s[1] / s[0]);
        squares += r * r;
    }

    const auto freedom = (double) std::max<int64_t> (1, (int64_t) kept.size() - 1 - (int64_t) series.size());
    const double stderrDrift = std::sqrt (squares / freedom / stt);

    if (offsetAtCentre != nullptr)
    {
        double sum = 0.0;

        for (const auto& [id, s] : series)
            sum += s[2] / s[0] + D * (result.centreSeconds - s[1] / s[0]);

        *offsetAtCentre = sum / (double) series.size();
    }

    result.drift = D;
    result.stderrPpm = stderrDrift * 1e6;
    result.ok = std::abs (D) > 3.0 * stderrDrift && std::abs (D) * span >= 0.002;
    return result;
}

} // namespace vl
