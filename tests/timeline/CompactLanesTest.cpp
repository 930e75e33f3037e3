#include "TimelineTestKit.h"
#include "tests/support/Clips.h"
#include "tests/support/ui/Pictures.h"

#include "timeline/TimelineView.h"
#include "ui/Palette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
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

// An edit has only the columns its lines were and are drawn in composed again. What a line is drawn
// with can change through others (a crossfade takes its fade away, another track's lines colour its
// bleed): after each edit the kept lanes must equal lanes composed afresh.
TEST (CompactLanes, keptColumnsFollowEditedLines)
{
    using Edit = std::function<void (ManyLines&)>;
    const auto next = [] (ManyLines& m, int k)
    {
        // The line placed right after line k on its track.
        const auto& clips = m.session.edit.clips;
        int best = -1;
        for (int i = 0; i < (int) clips.size(); ++i)
            if (clips[(size_t) i].track == clips[(size_t) k].track && m.layout.starts[(size_t) i] > m.layout.starts[(size_t) k]
                && (best < 0 || m.layout.starts[(size_t) i] < m.layout.starts[(size_t) best]))
                best = i;
        return best;
    };
    struct Case
    {
        const char* name;
        bool timed;
        Edit edit, setup = {};
    };
    const Case cases[] = {
        { "gain", true, [] (ManyLines& m) { m.session.edit.clips[60].gainDb = -20.0f; } },
        { "fade out", true, [] (ManyLines& m) { m.session.edit.clips[61].fadeOut = 20000; } },
        { "line moved", true, [] (ManyLines& m) { m.layout.starts[62] += 300000; } },
        { "moved onto its neighbour: a crossfade", true, [next] (ManyLines& m)
          { m.layout.starts[(size_t) next (m, 63)] = m.layout.starts[63] + 20000; } },
        { "retimed from a line on", true, [] (ManyLines& m)
          {
              for (auto& s : m.layout.starts)
                  if (s > m.layout.starts[64])
                      s += 15000;
          } },
        { "left out", true, [] (ManyLines& m) { m.layout.starts[65] = -1; } },
        { "struck", true, [] (ManyLines& m) { m.session.edit.clips[66].struck = true; } },
        { "removed", true, [] (ManyLines& m)
          {
              m.session.edit.clips.erase (m.session.edit.clips.begin() + 67);
              m.layout.starts.erase (m.layout.starts.begin() + 67);
          } },
        { "split", true, [] (ManyLines& m)
          {
              auto& clips = m.session.edit.clips;
              auto rest = clips[68];
              const int64_t cut = (rest.start + rest.end) / 2;
              clips[68].end = clips[68].audioEnd = cut;
              rest.start = rest.audioStart = cut;
              rest.id = 1000;
              m.layout.starts.push_back (m.layout.starts[68] + cut - clips[68].start + 8000);
              clips.insert (clips.begin() + 69, rest);
              m.layout.starts.insert (m.layout.starts.begin() + 69, m.layout.starts.back());
              m.layout.starts.pop_back();
          } },
        { "to another track", true, [] (ManyLines& m) { auto& c = m.session.edit.clips[70]; c.track = (c.track + 1) % 3; } },
        { "two lines that overlap swap places in the list", true, [next] (ManyLines& m)
          {
              // The later one is drawn over the other.
              const auto k = (size_t) next (m, 71);
              std::swap (m.session.edit.clips[71], m.session.edit.clips[k]);
              std::swap (m.layout.starts[71], m.layout.starts[k]);
          },
          [next] (ManyLines& m) { m.layout.starts[(size_t) next (m, 71)] = m.layout.starts[71] + 6000; } },
        { "a line twice, with its id", true, [] (ManyLines& m)
          {
              m.session.edit.clips.push_back (m.session.edit.clips[73]);
              m.layout.starts.push_back (m.layout.starts[73]);
          } },
        { "Original: a line moved to where another track's bleed region starts", false, [] (ManyLines& m)
          {
              // The region's colour is that of the first other speaker heard where it starts.
              for (auto& c : m.session.edit.clips)
                  if (c.track == 0)
                  {
                      c.audioStart = 40000;
                      c.start = 42000;
                      c.end = 52000;
                      c.audioEnd = 54000;
                      break;
                  }
          } },
        { "Original: trimmed", false, [] (ManyLines& m) { m.session.edit.clips[74].end -= 4000; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto scene = [&c] (bool edited)
        {
            auto m = std::make_unique<ManyLines> (c.timed);
            m->view.samplesPerPixel = 4800.0;  // lines 3 to 10 px wide, most apart
            if (c.setup)
            {
                c.setup (*m);
                m->view.setSession (&m->session, c.timed ? &m->layout : nullptr);
            }
            if (edited)
            {
                c.edit (*m);
                m->view.setSession (&m->session, c.timed ? &m->layout : nullptr);
            }
            return m;
        };
        const auto expected = test::paintComponent (scene (true)->view, ui::palette::bg);
        auto kept = scene (false);
        const auto before = test::paintComponent (kept->view, ui::palette::bg);
        c.edit (*kept);
        kept->view.setSession (&kept->session, c.timed ? &kept->layout : nullptr);
        const auto after = test::paintComponent (kept->view, ui::palette::bg);

        int differing = 0, changed = 0;
        for (int y = kept->view.laneBounds (0).getY(); y < after.getHeight(); ++y)
            for (int x = kept->view.headerWidth; x < after.getWidth(); ++x)
            {
                changed += after.getPixelAt (x, y) != before.getPixelAt (x, y) ? 1 : 0;
                if (after.getPixelAt (x, y) != expected.getPixelAt (x, y) && ++differing < 10)
                    ADD_FAILURE() << x << ", " << y;
            }
        EXPECT_EQ (differing, 0);
        EXPECT_GT (changed, 0) << "the edit shows";
    }
}

namespace
{
/** Notes what a component asks to have repainted. */
struct RepaintLog : juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { return invalidate ({ 0, 0, 1 << 20, 1 << 20 }); }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        asked = asked.getUnion (area);
        return true;
    }
    void releaseResources() override {}

    juce::Rectangle<int> asked;
};
} // namespace

// On screen a paint composes for its budget and shows the columns it left as the bare lane, never
// what they showed at the zoom before; the lanes ask to be repainted, and once every column is
// composed they show what one paint without a budget shows.
TEST (CompactLanes, aBudgetedPaintLeavesBareColumnsForTheNextFrames)
{
    {
        // Lanes with nothing to compose (this crashed the window's first paint after a new track).
        ManyLines none (true);
        none.session.edit.clips.clear();
        none.layout.starts.clear();
        none.view.setSession (&none.session, &none.layout);
        none.view.setComposeBudget (3.0);
        test::paintComponent (none.view, ui::palette::bg);
        EXPECT_FALSE (none.view.isComposing());
    }

    for (const bool timed : { true, false })
    {
        SCOPED_TRACE (timed ? "Timed" : "Original");
        ManyLines whole (timed), budgeted (timed);
        whole.view.samplesPerPixel = 12000.0;
        const auto expected = test::paintComponent (whole.view, ui::palette::bg);

        auto& view = budgeted.view;
        test::paintComponent (view, ui::palette::bg);  // the lanes composed at another zoom
        view.samplesPerPixel = 12000.0;
        view.setComposeBudget (1e-9);                   // one piece a paint
        view.setVisible (true);
        auto* log = new RepaintLog();
        view.setCachedComponentImage (log);

        const auto first = test::paintComponent (view, ui::palette::bg);
        EXPECT_TRUE (view.isComposing());
        const auto playheadX = (int) view.sampleToX (view.playhead);
        int left = 0, wrong = 0;
        for (int y = view.laneBounds (0).getY(); y < first.getHeight(); ++y)
            for (int x = view.headerWidth; x < first.getWidth(); ++x)
            {
                const auto pixel = first.getPixelAt (x, y);
                if (pixel == expected.getPixelAt (x, y) || std::abs (x - playheadX) <= 1)
                    continue;
                ++left;
                if (pixel != ui::palette::bg && ++wrong < 10)
                    ADD_FAILURE() << "neither composed nor bare at " << x << ", " << y;
            }
        EXPECT_GT (left, 1000);
        EXPECT_EQ (wrong, 0);

        juce::Image last;
        int paints = 1;
        while (view.isComposing() && paints < 500)
        {
            log->asked = {};
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
            ASSERT_TRUE (log->asked.contains (view.getLocalBounds().withTrimmedLeft (view.headerWidth).withTrimmedTop (view.laneBounds (0).getY())))
                << "the lanes ask for the next frame";
            last = test::paintComponent (view, ui::palette::bg);
            ++paints;
        }
        EXPECT_FALSE (view.isComposing());
        EXPECT_GT (paints, 10);
        int differing = 0;
        for (int y = view.laneBounds (0).getY(); y < last.getHeight(); ++y)
            for (int x = view.headerWidth; x < last.getWidth(); ++x)
                if (last.getPixelAt (x, y) != expected.getPixelAt (x, y) && ++differing < 10)
                    ADD_FAILURE() << x << ", " << y;
        EXPECT_EQ (differing, 0);
        view.setCachedComponentImage (nullptr);
    }
}
