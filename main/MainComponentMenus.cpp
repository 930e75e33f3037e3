#include "main/MainComponent.h"

// The menu bar.

juce::StringArray MainComponent::getMenuBarNames()
{
    return { "File", "Edit", "View", "Options", "Help" };
}

// Stand-in: will build the File, Edit, View, Options and Help menus.
juce::PopupMenu MainComponent::getMenuForIndex (int, const juce::String&)
{
    return {};
}

// Every item carries its own action.
void MainComponent::menuItemSelected (int, int) {}
