#pragma once

#include "session/Progress.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vl
{

/** Pictures the headless mode writes, made so that a stop is heard within them: the painting asks
    after each band of rows, the PNG encoding after each row. */

/** The work the headless run's pictures make their checks as (interruptCheck), each its own count of
    checks: the painting of the editor's picture, and the encoding of every picture written (the
    editor's and those a script writes). */
inline constexpr const char* paintingWork = "Velmora painting";
inline constexpr const char* encodingWork = "Velmora encoding";

/** The rows painted between two asks of the stop check. */
inline constexpr int pictureBandRows = 256;

/** The whole component painted into a picture of its size (RGB when the component is opaque, else
    ARGB, as the framework's snapshot), a band of rows at a time, asking stop after each band. An
    invalid image when stop said so. Message thread. */
juce::Image paintPicture (juce::Component& component, const CancelCheck& stop);

/** Writes image to out as a PNG, 8 bits a channel, with alpha when the image has it (as the
    framework's writer does), asking stop after each row. False when stop said so, out refused a
    write, or the encoder failed. Any thread. */
bool writePng (const juce::Image& image, juce::OutputStream& out, const CancelCheck& stop);

/** Puts image in place at file as a PNG through replaceFileSafely (the old file stays whole on a
    failure or a stop), its encoding checking as encodingWork. "" or why not. Message thread. */
juce::String writePictureFile (const juce::Image& image, const juce::File& file);

} // namespace vl
