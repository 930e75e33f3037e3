// The audio device selector of juce_audio_utils, the one class of that module the editor uses,
// compiled without the rest of the module (see Juce.cmake), with the Linux stand-in for the
// Bluetooth MIDI pairing dialogue it offers when one is available (never here).
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_utils/gui/juce_AudioDeviceSelectorComponent.cpp>
#include <juce_audio_utils/native/juce_linux_BluetoothMidiDevicePairingDialogue.cpp>
