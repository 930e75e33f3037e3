// The standard controls as the look draws them.

#include "tests/tools/gallery/Gallery.h"
#include "ui/Look.h"
#include "ui/Palette.h"

namespace
{
using vl::gallery::Painting;
using vl::gallery::Row;

std::unique_ptr<juce::Component> textButton (std::function<void (juce::TextButton&)> pose)
{
    // One button, 120 by 28, with the row's default gap.
    auto row = std::make_unique<Row> (120, 28);
    auto& button = row->make<juce::TextButton> ("Save");
    // Setting the caption explicitly means the text shown does not depend on what the constructor
    // does with the name it is given.
    button.setButtonText ("Save");
    pose (button);
    return row;
}

std::unique_ptr<juce::Component> comboBox (bool enabled)
{
    auto row = std::make_unique<Row> (180, 26);
    auto& box = row->make<juce::ComboBox>();
    // Item ids start at 1 because a ComboBox uses id 0 to mean nothing is selected.
    box.addItem ("48000 Hz", 1);
    box.addItem ("44100 Hz", 2);
    // Selecting without notification and then disabling shows "48000 Hz" in both pictures; only
    // the enabled flag differs.
    box.setSelectedId (1, juce::dontSendNotification);
    box.setEnabled (enabled);
    return row;
}

// Each label is set to a 12-point font with an outline in the line colour, so the label's bounds
// show in the picture. Text longer than the width shows how the look fits it, with or without the
// wrap property.
std::unique_ptr<juce::Component> label (const juce::String& text, int width, int height,
                                        std::function<void (juce::Label&)> pose = {})
{
    auto row = std::make_unique<Row> (width, height);
    auto& l = row->make<juce::Label> ("", text);
    l.setFont (juce::Font (12.0f));
    l.setColour (juce::Label::outlineColourId, vl::ui::palette::line);
    // An empty std::function throws when called, so the optional pose is checked first.
    if (pose)
        pose (l);
    return row;
}

std::unique_ptr<juce::Component> slider (juce::Slider::SliderStyle style, double min, double max, double value,
                                         std::function<void (juce::Slider&)> pose = {})
{
    // Only RotaryHorizontalVerticalDrag counts as rotary here. It gets a 48-pixel square with no
    // text box; every other style gets 200 by 24 with the text box on the left.
    const bool rotary = style == juce::Slider::RotaryHorizontalVerticalDrag;
    auto row = std::make_unique<Row> (rotary ? 48 : 200, rotary ? 48 : 24);
    auto& s = row->make<juce::Slider> (style, rotary ? juce::Slider::NoTextBox : juce::Slider::TextBoxLeft);
    // The 0.1 interval snaps values to tenths; every value the pictures pass (0.0, 0.5, 0.6, 0.7,
    // -0.5) is already on that step.
    s.setRange (min, max, 0.1);
    s.setValue (value, juce::dontSendNotification);
    if (style == juce::Slider::LinearBar)
    {
        // As the editor's rule rows set them up.
        s.setTextValueSuffix (" s");
        s.getProperties().set ("valueFont", 16.0);
        // The track is drawn in the accent colour at partial opacity, and the next line makes the
        // text box outline transparent, so only the bar and its value show.
        s.setColour (juce::Slider::trackColourId, vl::ui::palette::accent.withAlpha ((juce::uint8) 0x73));
        s.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    }
    if (pose)
        pose (s);
    return row;
}

// Only the menu names are used for drawing. Each menu is empty and a selection does nothing.
struct BarModel : juce::MenuBarModel
{
    juce::StringArray getMenuBarNames() override { return { "File", "Edit", "View", "Tools", "Help" }; }
    juce::PopupMenu getMenuForIndex (int, const juce::String&) override { return {}; }
    void menuItemSelected (int, int) override {}
};

std::unique_ptr<juce::Component> menuBar (bool enabled)
{
    // The model is declared before the bar, so it is constructed first and already exists when the
    // bar receives its address. The bar then fills the whole 420 by 28 area.
    struct Bar : juce::Component
    {
        Bar()
        {
            addAndMakeVisible (bar);
            setSize (420, 28);
            bar.setBounds (getLocalBounds());
        }
        BarModel model;
        juce::MenuBarComponent bar { &model };
    };
    auto bar = std::make_unique<Bar>();
    // The enabled flag goes on the inner MenuBarComponent, not on the wrapper.
    bar->bar.setEnabled (enabled);
    return bar;
}

// Popup items as a menu window shows them: one row each, with the look's ideal height.
std::unique_ptr<juce::Component> menuItems (bool plain)
{
    // Entries are filled positionally in field order. So "Save" is active and highlighted, "Show
    // Overview" and "44100 Hz" are ticked, "Recent" has a submenu, the third entry from the end is
    // a separator, and "Undo" is inactive.
    struct Item
    {
        juce::String text, shortcut;
        bool separator = false, active = true, highlighted = false, ticked = false, subMenu = false;
    };
    const std::vector<Item> items { { "Open Tracks...", "Ctrl+O" },
                                    { "Save", "Ctrl+S", false, true, true },
                                    { "Show Overview", "", false, true, false, true },
                                    { "Recent", "", false, true, false, false, true },
                                    { "", "", true },
                                    { "Undo", "Ctrl+Z", false, false },
                                    { "44100 Hz", "", false, true, false, true } };

    // Items are captured by value, so the list lives as long as the painting's function.
    return std::make_unique<Painting> (260, 200, [items, plain] (juce::Graphics& g) {
        // The plain look is built once, on the first paint that reaches this line, and is then
        // shared by every later paint.
        static vl::ui::Look plainLook (true);
        // A dynamic_cast to a reference throws std::bad_cast if the default look is not a
        // vl::ui::Look.
        auto& look = plain ? plainLook : dynamic_cast<vl::ui::Look&> (juce::LookAndFeel::getDefaultLookAndFeel());
        g.fillAll (look.findColour (juce::PopupMenu::backgroundColourId));
        // Rows stack from y = 4, each as tall as the look's ideal height for a standard height of
        // 20. Only the height is used; every row is drawn the full 260 pixels wide.
        int y = 4;
        for (const auto& item : items)
        {
            int w = 0, h = 0;
            look.getIdealPopupMenuItemSize (item.text, item.separator, 20, w, h);
            // The two nullptr arguments are the icon and the text colour, so the look falls back
            // to its own colours and draws no icon.
            look.drawPopupMenuItem (g, { 0, y, 260, h }, item.separator, item.active, item.highlighted, item.ticked,
                                    item.subMenu, item.text, item.shortcut, nullptr, nullptr);
            y += h;
        }
    });
}

const vl::gallery::Pictures lookPictures {
    { "TextButton", "normal", [] { return textButton ([] (auto&) {}); } },
    { "TextButton", "hover", [] { return textButton ([] (auto& b) { b.setState (juce::Button::buttonOver); }); } },
    { "TextButton", "down", [] { return textButton ([] (auto& b) { b.setState (juce::Button::buttonDown); }); } },
    { "TextButton", "toggled", [] { return textButton ([] (auto& b) { b.setToggleState (true, juce::dontSendNotification); }); } },
    { "TextButton", "toggled-on-colour",
      [] {
          // The on colour is set before toggling, so the toggled button is drawn with the accent.
          return textButton ([] (auto& b) {
              b.setColour (juce::TextButton::buttonOnColourId, vl::ui::palette::accent);
              b.setToggleState (true, juce::dontSendNotification);
          });
      } },
    { "TextButton", "disabled", [] { return textButton ([] (auto& b) { b.setEnabled (false); }); } },

    { "ToggleButton", "on",
      [] {
          auto row = std::make_unique<Row> (160, 24);
          // make returns the new button, so its toggle state is set in the same expression.
          row->make<juce::ToggleButton> ("Dither").setToggleState (true, juce::dontSendNotification);
          return row;
      } },

    { "ComboBox", "normal", [] { return comboBox (true); } },
    { "ComboBox", "disabled", [] { return comboBox (false); } },

    { "Label", "plain", [] { return label ("Longest pause", 160, 24); } },
    { "Label", "small", [] { return label ("Longest pause", 160, 24, [] (auto& l) { l.getProperties().set ("small", true); }); } },
    { "Label", "tall-one-line", [] { return label ("A text too long to stay on one line of this label", 160, 60); } },
    { "Label", "wrap",
      [] {
          // Same text and size as tall-one-line; only the wrap property differs, so the two
          // pictures compare side by side.
          return label ("A text too long to stay on one line of this label", 160, 60,
                        [] (auto& l) { l.getProperties().set ("wrap", true); });
      } },
    { "Label", "line-break", [] { return label ("First line\nSecond line", 160, 60); } },
    { "Label", "disabled", [] { return label ("Longest pause", 160, 24, [] (auto& l) { l.setEnabled (false); }); } },

    { "Slider", "bar", [] { return slider (juce::Slider::LinearBar, 0.0, 2.0, 0.5); } },
    { "Slider", "bar-disabled",
      [] { return slider (juce::Slider::LinearBar, 0.0, 2.0, 0.5, [] (auto& s) { s.setEnabled (false); }); } },
    { "Slider", "horizontal", [] { return slider (juce::Slider::LinearHorizontal, 0.0, 1.0, 0.6); } },
    { "Slider", "horizontal-at-start", [] { return slider (juce::Slider::LinearHorizontal, 0.0, 1.0, 0.0); } },
    { "Slider", "rotary", [] { return slider (juce::Slider::RotaryHorizontalVerticalDrag, 0.0, 1.0, 0.7); } },
    { "Slider", "rotary-centre", [] { return slider (juce::Slider::RotaryHorizontalVerticalDrag, -1.0, 1.0, 0.0); } },
    { "Slider", "rotary-bipolar", [] { return slider (juce::Slider::RotaryHorizontalVerticalDrag, -1.0, 1.0, -0.5); } },
    { "Slider", "rotary-disabled",
      [] {
          return slider (juce::Slider::RotaryHorizontalVerticalDrag, 0.0, 1.0, 0.7,
                         [] (auto& s) { s.setEnabled (false); });
      } },

    { "MenuBar", "normal", [] { return menuBar (true); } },
    { "MenuBar", "disabled", [] { return menuBar (false); } },
    { "MenuBar", "item-states",
      [] {
          // The model and bar are made on each paint and never shown. They exist only because the
          // look's menu bar calls take a bar argument.
          return std::make_unique<Painting> (300, 28, [] (juce::Graphics& g) {
              auto& look = juce::LookAndFeel::getDefaultLookAndFeel();
              BarModel model;
              juce::MenuBarComponent bar (&model);
              // The background is drawn as if the mouse were over the bar.
              look.drawMenuBarBackground (g, 300, 28, true, bar);
              const char* names[] = { "Idle", "Over", "Open" };
              for (int i = 0; i < 3; ++i)
              {
                  // Saving the state undoes each setOrigin before the next item, so the items sit
                  // at x = 0, 100 and 200 instead of drifting further right.
                  juce::Graphics::ScopedSaveState state (g);
                  g.setOrigin (i * 100, 0);
                  // Item 1 is drawn with the mouse over it and item 2 with its menu open; item 0
                  // is idle.
                  look.drawMenuBarItem (g, 100, 28, i, names[i], i == 1, i == 2, true, bar);
              }
          });
      } },
    { "PopupMenu", "items", [] { return menuItems (false); } },
    { "PopupMenu", "plain-items", [] { return menuItems (true); } },
};
} // namespace
