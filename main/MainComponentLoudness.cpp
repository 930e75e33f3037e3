#include "main/MainComponent.h"

#include "main/RecommendationTexts.h"
#include "main/WholeMixLoudness.h"
#include "session/Interrupt.h"
#include "session/RenderPlan.h"

#include <algorithm>

// The recommended timing and the whole-mix loudness.

namespace
{
/** What the Meter panel shows of a finished measurement. */
vl::ui::MeterPanel::WholeShow measuredShow (const vl::WholeMixLoudness& loudness)
{
    vl::ui::MeterPanel::WholeShow show;
    show.measuring = false;
    show.measured = true;
    show.integrated = loudness.integrated;
    show.loudnessRange = loudness.loudnessRange;
    show.maxShortTerm = loudness.maxShortTerm;
    show.maxMomentary = loudness.maxMomentary;
    show.truePeak = loudness.truePeak;
    return show;
}

/** Measures one Timed mix on the loudness worker and posts the result, unless it was cancelled: by
    its own flag (a newer job started, the component is going) or by its worker (the component is
    going). The stop is heard at the next block. */
void measureLoudness (const vl::RenderPlan& plan, const vl::CancelCheck& stopped,
                      juce::Component::SafePointer<MainComponent> owner, uint32_t serial)
{
    vl::WholeMixLoudness loudness;
    if (! vl::measureWholeMix (plan, stopped, loudness))
        return;

    const auto result = measuredShow (loudness);

    // The pointer is only read on the message thread, where the component may have gone.
    juce::MessageManager::callAsync ([owner, serial, result]
    {
        if (auto* component = owner.getComponent())
            component->showLoudness (serial, result);
    });
}
} // namespace

void MainComponent::updateRecommendedTiming()
{
    recommendationDue = false;

    if (session.tracks.empty())
    {
        timingPanel.hasStats = false;
        timingPanel.repaint();
        toolsDock.setToolNote (timingTab, {});

        // A measurement of the tracks that went must not show up over the empty session.
        if (loudnessCancel != nullptr)
            loudnessCancel->store (true);
        loudnessJobSerial += 1;
        loudnessDueTime = 0;

        wholeShow = {};
        meterPanel.setWholeShow (wholeShow);
        toolsDock.setToolNote (meterTab, {});

        robotButton.setEnabled (false);
        warpSummaryText();
        return;
    }

    recommendation = vl::computeTimingStats (session.edit.clips, session.edit.syncs, session.edit.rules, timedLayout,
                                             session.originalLength(), session.sampleRate, (int32_t) session.trackCount());

    std::vector<juce::String> names;
    for (const auto& track : session.tracks)
        names.push_back (track.audio != nullptr ? track.audio->name : juce::String());
    timingPanel.setStats (recommendation, names, timeline.isTimedView());

    toolsDock.setToolNote (timingTab, vl::timingToolNote (recommendation.originalSeconds, recommendation.timedSeconds));

    const bool recommended = recommendation.recommended;
    const bool inUse = recommended && vl::rulesMatchRecommendation (session.edit.rules, recommendation.recommendedRules);
    robotButton.setEnabled (recommended);
    robotButton.setToggleState (inUse, juce::dontSendNotification);
    robotButton.setTooltip (vl::robotTooltip (recommended, recommendation.recommendedRules, inUse));

    // The whole show is measured 500 ms after the last change of what plays, while the Meter tool is
    // among the open tabs.
    const bool meterOpen = toolsDock.open
                        && std::find (toolsDock.openTabs.begin(), toolsDock.openTabs.end(), meterTab)
                               != toolsDock.openTabs.end();
    if (meterOpen && planVersion != measuredPlanVersion)
        loudnessDueTime = juce::Time::getMillisecondCounter() + 500;

    toolsDock.setToolNote (meterTab, vl::loudnessToolNote (wholeShow.measured, wholeShow.integrated));
    warpSummaryText();
}

void MainComponent::useRecommendedTiming()
{
    if (session.tracks.empty() || ! recommendation.recommended)
        return;

    if (! timeline.isTimedView())
        setTimedView (true);

    const auto& recommended = recommendation.recommendedRules;
    auto& rules = session.edit.rules;
    rules.maxPause = recommended.maxPause;
    rules.minReply = recommended.minReply;
    rules.maxReply = recommended.maxReply;
    rules.fixOverlap = recommended.fixOverlap;

    updateControls();
    retime();
    pushUndo ("Use the recommended timing");
    statusLine.setText (vl::recommendedTimingText (rules), juce::dontSendNotification);
}

void MainComponent::startLoudnessJob()
{
    loudnessDueTime = 0;
    if (session.tracks.empty())
        return;

    measuredPlanVersion = planVersion;

    // Every job has its own flag, so cancelling the old one never stops the new one.
    if (loudnessCancel != nullptr)
        loudnessCancel->store (true);
    loudnessCancel = std::make_shared<std::atomic<bool>> (false);
    loudnessJobSerial += 1;

    wholeShow.measuring = true;
    meterPanel.setWholeShow (wholeShow);

    // The Timed mix whichever view is shown: mute, solo, gains and room tone in, the monitor volume out.
    auto plan = vl::buildRenderPlan (session, timedLayout, true);
    const bool started = loudnessWorker.add (
        [plan, owner = juce::Component::SafePointer<MainComponent> (this), serial = loudnessJobSerial] (
            const vl::CancelCheck& stopped) { measureLoudness (*plan, stopped, owner, serial); },
        loudnessCancel);

    // No thread to be had: the old readings stay, not marked measuring.
    if (! started)
    {
        wholeShow.measuring = false;
        meterPanel.setWholeShow (wholeShow);
    }
}

bool MainComponent::measureWholeShowNow()
{
    // Whatever a job is still measuring is out of date once this result stands.
    if (loudnessCancel != nullptr)
        loudnessCancel->store (true);
    loudnessJobSerial += 1;
    loudnessDueTime = 0;
    measuredPlanVersion = planVersion;

    vl::WholeMixLoudness loudness;
    const auto plan = vl::buildRenderPlan (session, timedLayout, true);
    if (! vl::measureWholeMix (*plan, vl::interruptCheck (loudnessWorker.getName()), loudness))
        return false;
    showLoudness (loudnessJobSerial, measuredShow (loudness));
    return true;
}

void MainComponent::showLoudness (uint32_t serial, const vl::ui::MeterPanel::WholeShow& result)
{
    // A newer job started since: its result is the one to show.
    if (serial != loudnessJobSerial)
        return;

    wholeShow = result;
    meterPanel.setWholeShow (wholeShow);
    toolsDock.setToolNote (meterTab, vl::loudnessToolNote (true, wholeShow.integrated));
}
