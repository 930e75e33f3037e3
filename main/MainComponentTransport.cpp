#include "main/MainComponent.h"

#include "session/RenderPlan.h"

// Transport, the timer and the playhead.

// Stand-in: will update the time display, meters, recording, recommendation, loudness, hover help,
// editing time and the autosave on every tick.
void MainComponent::timerCallback()
{
    overview.refreshIfViewChanged();
    updateHoverHelp();
}

// Stand-in: will move the playhead smoothly between audio callbacks while playing.
void MainComponent::smoothPlayhead() {}

// Stand-in: will show the playback position and the length in the time display.
void MainComponent::updateTimeDisplay() {}

void MainComponent::refreshPlayback()
{
    ++planVersion;
    recommendationDue = true;
    sessionSource.setPlan (session.tracks.empty() ? nullptr
                                                  : vl::buildRenderPlan (session, timedLayout, timeline.isTimedView(),
                                                                        playbackWarpQuality));
}

// Stand-in: will move playback and the playhead.
void MainComponent::seekTo (int64_t) {}

// Stand-in: will stop recording or playback.
void MainComponent::stopTransport() {}

// Stand-in: will start or pause playback.
void MainComponent::togglePlay() {}

// Stand-in: will switch between the Original and the Timed view.
void MainComponent::setTimedView (bool) {}

// Stand-in: will play the first selected line with some air around it.
void MainComponent::playSelectedLine() {}

// Stand-in: will loop the selection or switch the loop.
void MainComponent::toggleLoop() {}
