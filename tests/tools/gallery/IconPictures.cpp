// The embedded icons, the icon buttons, the power switch and the open frame.

#include "tests/tools/gallery/Gallery.h"
#include "ui/Drawing.h"
#include "ui/IconButton.h"
#include "ui/Icons.h"
#include "ui/Palette.h"
#include "ui/PowerSwitch.h"

namespace
{
using vl::gallery::Painting;
using vl::gallery::Row;

// Icons go in a grid of 40-pixel cells, eight across and two down, each drawn 24 pixels square
// with an 8-pixel inset. Icon 9, for example, lands in column 1 of row 1, at (48, 48). An icon
// that fails to load leaves its cell empty.
std::unique_ptr<juce::Component> iconSet (bool solid)
{
    return std::make_unique<Painting> (8 * 40, 2 * 40, [solid] (juce::Graphics& g) {
        for (int i = 0; i < vl::ui::embeddedResourceCount; ++i)
            if (auto icon = vl::ui::loadIcon (vl::ui::embeddedFileNames[i], vl::ui::palette::text, solid))
                icon->drawWithin (g, juce::Rectangle<float> ((float) (i % 8) * 40.0f + 8.0f, (float) (i / 8) * 40.0f + 8.0f, 24.0f, 24.0f),
                                  juce::RectanglePlacement::centred, 1.0f);
    });
}

// The transport row as the editor builds it.
std::unique_ptr<juce::Component> transport (std::function<void (vl::ui::IconButton&)> pose)
{
    // Each entry pairs the icon shown when off with the one shown when toggled on, as play and
    // pause do.
    struct Icon
    {
        const char* file;
        const char* onFile;
        bool solid;
        juce::Colour onColour;
    };
    // An onColour left as {} is a default juce::Colour, which is transparent.
    const Icon icons[] = { { "skip-back.svg", "skip-back.svg", true, {} },
                           { "play.svg", "pause.svg", true, {} },
                           { "square.svg", "square.svg", true, {} },
                           { "repeat.svg", "repeat.svg", false, vl::ui::palette::accent },
                           { "follow.svg", "follow.svg", false, vl::ui::palette::accent },
                           { "circle.svg", "circle.svg", true, vl::ui::palette::red },
                           { "bot.svg", "bot.svg", false, vl::ui::palette::accent },
                           { "info.svg", "info.svg", false, {} } };

    // Buttons are 34 pixels square with 4 pixels around each, so the eight entries make one row.
    auto row = std::make_unique<Row> (34, 34, 4);
    for (const auto& icon : icons)
    {
        auto& button = row->make<vl::ui::IconButton> ("");
        button.setIcons (icon.file, icon.onFile, icon.solid);
        // A transparent onColour marks the entries that set no colour, so those buttons keep their
        // own on colour.
        if (! icon.onColour.isTransparent())
            button.setOnColour (icon.onColour);
        // The pose runs after the icons and colours are set, so each picture puts the same state
        // on all eight buttons.
        pose (button);
    }
    return row;
}

std::unique_ptr<juce::Component> powerSwitch (std::function<void (vl::ui::PowerSwitch&)> pose)
{
    // One switch in a row 40 by 28, with the default 8-pixel gap.
    auto row = std::make_unique<Row> (40, 28);
    pose (row->make<vl::ui::PowerSwitch> ("Timing"));
    return row;
}

// Every IconButton picture rebuilds the whole transport row; the pictures differ only in the pose
// applied to each button. The PowerSwitch pictures work the same way on a single switch.
const vl::gallery::Pictures iconPictures {
    { "Icons", "stroked", [] { return iconSet (false); } },
    { "Icons", "solid", [] { return iconSet (true); } },

    { "IconButton", "idle", [] { return transport ([] (auto&) {}); } },
    { "IconButton", "hover", [] { return transport ([] (auto& b) { b.setState (juce::Button::buttonOver); }); } },
    { "IconButton", "down", [] { return transport ([] (auto& b) { b.setState (juce::Button::buttonDown); }); } },
    { "IconButton", "on", [] { return transport ([] (auto& b) { b.setToggleState (true, juce::dontSendNotification); }); } },
    { "IconButton", "show-on", [] { return transport ([] (auto& b) { b.showOn = true; }); } },
    { "IconButton", "disabled", [] { return transport ([] (auto& b) { b.setEnabled (false); }); } },

    { "PowerSwitch", "off", [] { return powerSwitch ([] (auto&) {}); } },
    { "PowerSwitch", "off-hover", [] { return powerSwitch ([] (auto& s) { s.setState (juce::Button::buttonOver); }); } },
    { "PowerSwitch", "on", [] { return powerSwitch ([] (auto& s) { s.setToggleState (true, juce::dontSendNotification); }); } },
    { "PowerSwitch", "on-hover",
      [] {
          return powerSwitch ([] (auto& s) {
              s.setToggleState (true, juce::dontSendNotification);
              s.setState (juce::Button::buttonOver);
          });
      } },
    { "PowerSwitch", "disabled", [] { return powerSwitch ([] (auto& s) { s.setEnabled (false); }); } },

    { "OpenFrame", "panel",
      [] {
          // The colour is set on the context before the call, which receives only the area {10,
          // 10, 140, 70} inside the 160 by 80 painting.
          return std::make_unique<Painting> (160, 80, [] (juce::Graphics& g) {
              g.setColour (vl::ui::palette::line);
              vl::ui::drawOpenFrame (g, { 10, 10, 140, 70 });
          });
      } },
};
} // namespace
