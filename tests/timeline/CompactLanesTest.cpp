#include "TimelineTestKit.h"
#include "tests/support/Clips.h"
#include "tests/support/ui/Pictures.h"

#include "timeline/TimelineView.h"
#include "ui/Palette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <utility>

using namespace vl;

namespace
{
/** Three speakers' minute of bursts, 400 short lines among them (with fades, gains and crossfades)
    and bleed regions, in a view where every line is a few pixels wide. */
struct ManyLines
{
    explicit ManyLines (bool timed, bool withRecordings = true)
    {
        const int64_t length = 48000 * 60;
        std::mt19937 random (5);
        std::uniform_int_distribution<int64_t> onset (0, length - 48000);
        for (const char* name : { "anna", "ben", "cleo" })
        {
            std::vector<float> samples ((size_t) length);
            for (int b = 0; b < 80; ++b)
                for (int64_t i = onset (random), end = std::min (length, i + 9600); i < end; ++i)
                    samples[(size_t) i] = 0.4f * (float) std::sin (0.05 * (double) i);
            session.tracks.push_back (test::makeTrack (name, std::move (samples)));
            test::computePeaks (session.tracks.back());
            if (! withRecordings)
                session.tracks.back().audio = nullptr;  // peaks only, as a take being recorded has
            session.edit.syncs.push_back ({});
        }
        session.tracks[1].bleedRegions = { { 48000, 480000 }, { 1440000, 1600000 } };
        session.tracks[2].bleedRegions = { { 900000, 1300000 } };
        session.edit.rules.fade = 0.01f;

        std::uniform_int_distribution<int> speaker (0, 2), percent (0, 99);
        int64_t at = 4800;
        for (int i = 0; i < 400; ++i)
        {
            const int64_t start = onset (random), end = start + 12000 + percent (random) * 300;
            auto clip = test::makeClip (speaker (random), start - 2400, start, end, std::min (length, end + 2400), i + 1);
            clip.fadeIn = percent (random) < 40 ? 4800 : 0;
            clip.fadeOutCurve = (float) (percent (random) - 50) / 60.0f;
            clip.gainDb = (float) (percent (random) % 5) - 2.0f;
            clip.bleed = percent (random) < 10;
            session.edit.clips.push_back (clip);
            layout.starts.push_back (at);
            at += end - start + (percent (random) < 20 ? -4000 : 6000);  // some overlap: crossfades
        }
        layout.length = at;

        test::show (view, session, timed ? &layout : nullptr, 1400, 500);
        view.samplesPerPixel = 24000.0;  // lines under 2 px wide
        view.viewStart = 0.0;
        view.selectedClipIds = { 3, 4, 5, 200 };
    }

    Session session;
    TimedLayout layout;
    TimelineView view;
};
} // namespace

// A full paint composes the lanes' narrow clips side by side on threads (several lanes with many
// columns to compose); strips of 40 columns are composed on the painting thread. Both must give the
// same picture, in the Timed view (crossfades composed) and in the Original one (bleed regions and
// the bleed colours of three speakers).
TEST (CompactLanes, composedSideBySideAsOneStripAtATime)
{
    // Tracks without a recording are composed on the painting thread.
    for (const auto& [timed, withRecordings] : { std::pair { true, true }, { false, true }, { false, false } })
    {
        SCOPED_TRACE (testing::Message() << (timed ? "Timed" : "Original") << (withRecordings ? "" : ", no recordings"));
        ManyLines whole (timed, withRecordings), strips (timed, withRecordings);
        const auto expected = test::paintComponent (whole.view, ui::palette::bg);

        juce::Image image (juce::Image::ARGB, expected.getWidth(), expected.getHeight(), true);
        for (int x = 0; x < image.getWidth(); x += 40)
        {
            juce::Graphics g (image);
            g.reduceClipRegion (x, 0, 40, image.getHeight());
            g.fillAll (ui::palette::bg);
            strips.view.paintEntireComponent (g, true);
        }

        // The lanes (the headers' antialiased shapes may differ by a step where a strip ends).
        int differing = 0;
        for (int y = whole.view.laneBounds (0).getY(); y < image.getHeight(); ++y)
            for (int x = whole.view.headerWidth; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y) != expected.getPixelAt (x, y) && ++differing < 10)
                    ADD_FAILURE() << x << ", " << y;
        EXPECT_EQ (differing, 0);
    }
}
