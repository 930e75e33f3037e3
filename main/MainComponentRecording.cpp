#include "main/MainComponent.h"

// Recording into the armed tracks and the audio device setup.

// Stand-in: will start recording into the armed tracks.
void MainComponent::startRecording (bool) {}

// Stand-in: will stop recording and read the takes in.
void MainComponent::stopRecording (bool) {}

// Stand-in: will update the live waveform, length and time display while recording.
void MainComponent::updateWhileRecording() {}

// Stand-in: will arm or disarm a track.
void MainComponent::toggleArm (int) {}

// Stand-in: will write "audio-setup.xml".
void MainComponent::saveAudioSetup() {}
