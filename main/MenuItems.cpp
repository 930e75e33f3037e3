/*
 * Builds one popup menu item from its parts and appends it, moving the action in so the item
 * carries and runs it itself.
 */
#include "main/MenuItems.h"

namespace vl
{

void addMenuItem (juce::PopupMenu& menu, int itemId, const juce::String& text, const juce::String& shortcutText,
                  bool enabled, std::function<void()> action, bool ticked)
{
    juce::PopupMenu::Item item (text);
    item.itemID = itemId;
    item.shortcutKeyDescription = shortcutText;
    item.isEnabled = enabled;
    item.isTicked = ticked;
    item.action = std::move (action);
    menu.addItem (std::move (item));
}

} // namespace vl
