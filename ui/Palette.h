#pragma once

#include <juce_graphics/juce_graphics.h>

/** The named colours every view draws with (ARGB). */
namespace vl::ui::palette
{
inline const juce::Colour bg { 0xff000000 };        // window, panel, menu and list background
inline const juce::Colour face { 0xff2a2e32 };      // button and combo face at rest, text editor background
inline const juce::Colour faceDown { 0xff1e2124 };  // button face while pressed
inline const juce::Colour faceOver { 0xff363b40 };  // button and combo face under the mouse
inline const juce::Colour text { 0xffe7e9ea };      // main text, bright icons, slider values, knob value arc
inline const juce::Colour dim { 0xff9197a1 };       // secondary text, idle icons, headers, combo arrows
inline const juce::Colour outline { 0xff6e7681 };   // outlines, scroll-bar thumb, disabled ticks and arcs
inline const juce::Colour line { 0xff22282a };      // 1 px separators and frames
inline const juce::Colour track { 0xff3a4046 };     // empty slider track, disabled knob arc, meter background
inline const juce::Colour accent { 0xff2ec4b6 };    // teal: ticks and other on states
inline const juce::Colour amber { 0xffe6c14a };     // warnings and levels
inline const juce::Colour red { 0xffff4d3a };       // errors and over-level
inline const juce::Colour green { 0xff4fd06a };     // on target
inline const juce::Colour orange { 0xffff9a3c };    // the timeline
inline const juce::Colour white { 0xffffffff };
} // namespace vl::ui::palette
