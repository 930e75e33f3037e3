#include "WarpRig.h"

#include "main/RecommendationTexts.h"
#include "main/WholeMixLoudness.h"
#include "session/RenderPlan.h"
#include "tests/support/Ebur128Reference.h"

#include <gtest/gtest.h>


#include <algorithm>
#include <cmath>

using namespace vl;
using vl::test::at;
using vl::test::WarpRig;

namespace
{
/** Two speakers of 24 s taking turns two lines at a time: six 0.9 s pauses and five 0.6 s replies,
    enough for a recommendation. */
Session conversation()
{
    Session session;
    session.sampleRate = test::rigRate;
    test::addWordyTrack (session, "Ann", 24.0, 220.0);
    test::addWordyTrack (session, "Bob", 24.0, 330.0);
    session.tracks[1].gain = -4.0f;
    session.tracks[1].pan = 0.5f;

    double t = 0.5;
    for (int i = 0; i < 12; ++i)
    {
        test::addLine (session, (i / 2) % 2, t, t + 1.0);
        t += 1.0 + (i % 2 == 0 ? 0.9 : 0.6);
    }
    return session;
}

/** Runs the message loop until the whole show is measured, at most about 20 s. */
bool waitForMeasurement (MainComponent& main)
{
    for (int i = 0; i < 2000 && ! main.wholeShow.measured; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    return main.wholeShow.measured;
}

bool meterTabOpen (const MainComponent& main)
{
    const auto& tabs = main.toolsDock.openTabs;
    return std::find (tabs.begin(), tabs.end(), main.meterTab) != tabs.end();
}

/** libebur128 on the plan rendered whole, in the blocks the measurement renders. */
std::unique_ptr<test::Ebur128Reference> libebur128Of (const RenderPlan& plan)
{
    auto reference = std::make_unique<test::Ebur128Reference> (plan.sampleRate, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    renderMixInBlocks (plan, {}, [&] (const float* left, const float* right, int n) { reference->add (left, right, n); });
    return reference;
}
} // namespace

TEST (RecommendedTiming, appliedWithUndo)
{
    WarpRig rig (conversation());
    auto& main = *rig.main;
    const auto original = main.session.edit.rules;

    main.updateRecommendedTiming();
    EXPECT_FALSE (main.recommendationDue);
    ASSERT_TRUE (main.recommendation.recommended);
    EXPECT_TRUE (main.robotButton.isEnabled());
    EXPECT_FALSE (main.robotButton.getToggleState());
    EXPECT_TRUE (main.timingPanel.hasStats);
    EXPECT_TRUE (main.robotButton.getTooltip().startsWith ("Recommended for this recording: max pause "));
    EXPECT_EQ (main.toolsDock.rowOf (main.timingTab).note,
               timingToolNote (main.recommendation.originalSeconds, main.recommendation.timedSeconds));

    const auto recommended = main.recommendation.recommendedRules;
    main.useRecommendedTiming();
    const auto& rules = main.session.edit.rules;
    EXPECT_EQ (rules.maxPause, recommended.maxPause);
    EXPECT_EQ (rules.minReply, recommended.minReply);
    EXPECT_EQ (rules.maxReply, recommended.maxReply);
    EXPECT_EQ (rules.fixOverlap, recommended.fixOverlap);
    EXPECT_EQ (rules.leadIn, original.leadIn);
    EXPECT_EQ (rules.tail, original.tail);
    EXPECT_EQ (rules.fade, original.fade);
    EXPECT_EQ (main.maxPauseRow.slider.getValue(), (double) recommended.maxPause);
    EXPECT_EQ (rig.undoLabel(), "Use the recommended timing");
    EXPECT_EQ (rig.status(), recommendedTimingText (recommended));

    // In use now: the robot shows it, and pressing it again records nothing.
    main.updateRecommendedTiming();
    EXPECT_TRUE (main.robotButton.getToggleState());
    EXPECT_TRUE (main.robotButton.getTooltip().startsWith ("Recommended for this recording (in use): max pause "));
    main.useRecommendedTiming();
    EXPECT_EQ (rig.steps(), 2u);

    main.undo();
    EXPECT_EQ (main.session.edit.rules.maxPause, original.maxPause);
    EXPECT_EQ (main.session.edit.rules.maxReply, original.maxReply);
}

TEST (RecommendedTiming, withoutARecommendationOrTracks)
{
    // Three lines are too few to recommend anything.
    auto session = conversation();
    session.edit.clips.resize (3);
    WarpRig rig (std::move (session));
    auto& main = *rig.main;
    main.updateRecommendedTiming();
    EXPECT_FALSE (main.robotButton.isEnabled());
    EXPECT_EQ (main.robotButton.getTooltip(), "Recommended: needs a few pauses and replies to go on.");
    const auto steps = rig.steps();
    main.useRecommendedTiming();
    EXPECT_EQ (rig.steps(), steps);

    WarpRig empty ({});
    empty.main->wholeShow.measured = true;
    empty.main->timingPanel.hasStats = true;
    empty.main->updateRecommendedTiming();
    EXPECT_FALSE (empty.main->timingPanel.hasStats);
    EXPECT_FALSE (empty.main->wholeShow.measured);
    EXPECT_FALSE (empty.main->robotButton.isEnabled());
    EXPECT_EQ (empty.main->toolsDock.rowOf (empty.main->timingTab).note, "");
}

TEST (RecommendedTiming, texts)
{
    struct Case
    {
        double original, timed;
        const char* note;
    };
    for (const auto& c : { Case { 10.0, 10.04, "as recorded" }, Case { 10.0, 9.96, "as recorded" },
                           Case { 10.0, 9.9, "0.1 s shorter" }, Case { 20.0, 12.26, "7.7 s shorter" },
                           Case { 10.0, 12.26, "2.3 s longer" } })
        EXPECT_EQ (timingToolNote (c.original, c.timed), c.note) << c.original << " " << c.timed;

    TimingRules r;
    r.maxPause = 0.6f;
    r.minReply = 0.15f;
    r.maxReply = 0.4f;
    r.fixOverlap = 0.25f;
    EXPECT_EQ (recommendedTimingText (r), "The recommended timing for this recording: max pause 0.60 s, replies 0.15 "
                                          "to 0.40 s, overlaps up to 0.25 s (Ctrl+Z puts yours back).");
    EXPECT_EQ (robotTooltip (true, r, false),
               "Recommended for this recording: max pause 0.60 s, replies 0.15 to 0.40 s, overlaps fixed up to 0.25 s. "
               "From its own pauses and replies: the slow ones brought in, the quick ones left alone. Click to use "
               "them.");

    // The rules in force match within 5 ms.
    auto near = r;
    near.maxReply += 0.004f;
    EXPECT_TRUE (rulesMatchRecommendation (near, r));
    near.fixOverlap += 0.01f;
    EXPECT_FALSE (rulesMatchRecommendation (near, r));

    EXPECT_EQ (loudnessToolNote (true, -16.24f), "-16.2 LUFS");
    EXPECT_EQ (loudnessToolNote (false, -16.24f), "");
}

TEST (WholeMixLoudness, measuredOnlyWhileTheMeterIsOpenAndAfterAChange)
{
    WarpRig rig (conversation());
    auto& main = *rig.main;
    ASSERT_FALSE (meterTabOpen (main));

    main.updateRecommendedTiming();
    EXPECT_EQ (main.loudnessDueTime, 0u);

    main.toolsDock.openTool (main.meterTab);
    EXPECT_TRUE (main.recommendationDue);  // a change of the dock's layout
    main.updateRecommendedTiming();
    EXPECT_NE (main.loudnessDueTime, 0u);

    // Once started, the same plan is not measured again; the next plan is.
    main.startLoudnessJob();
    EXPECT_EQ (main.loudnessDueTime, 0u);
    EXPECT_TRUE (main.wholeShow.measuring);
    main.updateRecommendedTiming();
    EXPECT_EQ (main.loudnessDueTime, 0u);
    main.retime();
    main.updateRecommendedTiming();
    EXPECT_NE (main.loudnessDueTime, 0u);
}

TEST (WholeMixLoudness, agreesWithLibebur128OnTheRenderedMix)
{
    WarpRig rig (conversation());
    auto& main = *rig.main;
    main.toolsDock.openTool (main.meterTab);
    main.timeline.setTimedView (false);  // the Timed mix is measured whichever view is shown

    main.startLoudnessJob();
    ASSERT_TRUE (waitForMeasurement (main));
    EXPECT_FALSE (main.wholeShow.measuring);

    const auto reference = libebur128Of (*buildRenderPlan (main.session, main.timedLayout, true));
    // The loudness range of 20 s rests on a handful of windows (libebur128 hops 1 s, the meter 0.1 s):
    // too few to compare; the meter's own tests compare it on longer programme.
    EXPECT_NEAR (main.wholeShow.integrated, reference->integrated(), 0.1);
    EXPECT_GT (main.wholeShow.loudnessRange, 0.0f);
    EXPECT_NEAR (main.wholeShow.truePeak, reference->truePeakDb(), 0.3);
    EXPECT_GE (main.wholeShow.maxShortTerm, main.wholeShow.integrated);
    EXPECT_GE (main.wholeShow.maxMomentary, main.wholeShow.maxShortTerm);
    EXPECT_EQ (main.toolsDock.rowOf (main.meterTab).note, loudnessToolNote (true, main.wholeShow.integrated));
    EXPECT_EQ (main.meterPanel.wholeShow.integrated, main.wholeShow.integrated);
}

TEST (WholeMixLoudness, regressionSupersededJobsStopAndTheirResultsAreDropped)
{
    // A plan change used to leave the previous job rendering the whole mix to the end, and its late
    // result could replace a newer one.
    WarpRig rig (conversation());
    auto& main = *rig.main;
    main.toolsDock.openTool (main.meterTab);

    main.startLoudnessJob();
    const auto first = main.loudnessCancel;
    const auto firstSerial = main.loudnessJobSerial;
    main.startLoudnessJob();
    EXPECT_TRUE (first->load());
    EXPECT_FALSE (main.loudnessCancel->load());
    EXPECT_EQ (main.loudnessJobSerial, firstSerial + 1);

    ui::MeterPanel::WholeShow stale;
    stale.measured = true;
    stale.integrated = 3.0f;
    main.showLoudness (firstSerial, stale);
    EXPECT_FALSE (main.wholeShow.measured);

    ASSERT_TRUE (waitForMeasurement (main));
    EXPECT_LT (main.wholeShow.integrated, 0.0f);
}

TEST (WholeMixLoudness, regressionAMeasurementOfTracksThatWentIsDropped)
{
    // Once the last track had gone, a job still measuring it used to show its loudness anyway.
    WarpRig rig (conversation());
    auto& main = *rig.main;
    main.toolsDock.openTool (main.meterTab);
    main.startLoudnessJob();
    const auto serial = main.loudnessJobSerial;
    const auto cancel = main.loudnessCancel;

    main.session = {};
    main.retime();
    main.updateRecommendedTiming();
    EXPECT_TRUE (cancel->load());

    ui::MeterPanel::WholeShow late;
    late.measured = true;
    late.integrated = -20.0f;
    main.showLoudness (serial, late);
    EXPECT_FALSE (main.wholeShow.measured);
    EXPECT_EQ (main.toolsDock.rowOf (main.meterTab).note, "");
}

TEST (WholeMixLoudness, aCancelledMeasurementLeavesNoResult)
{
    const auto session = conversation();
    const auto layout = computeTimedLayout (session.edit.clips, session.edit.syncs, session.edit.rules, session.sampleRate);
    const auto plan = buildRenderPlan (session, layout, true);
    const int blocks = (int) ((plan->length + wholeMixBlock - 1) / wholeMixBlock);
    ASSERT_GT (blocks, 3);

    // Asked before every block and once after the last; a yes at any point leaves out as it was.
    for (int stopAt : { 1, 3, blocks + 1 })
    {
        int asked = 0;
        WholeMixLoudness out;
        out.integrated = 42.0f;
        EXPECT_FALSE (measureWholeMix (*plan, [&] { return ++asked >= stopAt; }, out)) << stopAt;
        EXPECT_EQ (asked, stopAt);
        EXPECT_EQ (out.integrated, 42.0f);
    }

    int asked = 0;
    WholeMixLoudness out;
    EXPECT_TRUE (measureWholeMix (*plan, [&] { return ++asked > blocks + 1; }, out));
    EXPECT_EQ (asked, blocks + 1);
    EXPECT_GT (out.integrated, -70.0f);

    // An empty plan is measured as silence.
    WholeMixLoudness silent;
    silent.integrated = 42.0f;
    EXPECT_TRUE (measureWholeMix (RenderPlan {}, {}, silent));
    EXPECT_EQ (silent.integrated, -100.0f);
    EXPECT_EQ (silent.loudnessRange, 0.0f);
    EXPECT_EQ (silent.truePeak, -100.0f);
}
