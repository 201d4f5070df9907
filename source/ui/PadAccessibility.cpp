// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/PadAccessibility.h"

namespace cwl::ui
{
namespace
{
    // Read-only value for the pad row. The text is built by calling the stored function each time
    // a screen reader asks, so it always describes the pad that is current at that moment.
    // setValueAsString ignores its input to match isReadOnly.
    class PadValue final : public juce::AccessibilityTextValueInterface
    {
    public:
        explicit PadValue (std::function<juce::String()> valueIn) : value (std::move (valueIn)) {}
        bool isReadOnly() const override { return true; }
        juce::String getCurrentValueAsString() const override { return value(); }
        void setValueAsString (const juce::String&) override {}

    private:
        std::function<juce::String()> value;
    };
} // namespace

// Press is always registered. showMenu is added only when it holds a callable, so the default
// empty function leaves the handler without a menu action. The handler takes ownership of the
// PadValue and reports the whole row with the list role.
std::unique_ptr<juce::AccessibilityHandler> createPadAccessibility (juce::Component& component,
                                                                    std::function<juce::String()> value,
                                                                    std::function<void()> press,
                                                                    std::function<void()> showMenu)
{
    juce::AccessibilityActions actions;
    actions.addAction (juce::AccessibilityActionType::press, std::move (press));
    if (showMenu)
        actions.addAction (juce::AccessibilityActionType::showMenu, std::move (showMenu));
    return std::make_unique<juce::AccessibilityHandler> (component, juce::AccessibilityRole::list, std::move (actions),
                                                         juce::AccessibilityHandler::Interfaces {
                                                             std::make_unique<PadValue> (std::move (value)) });
}

void notifyValueChanged (juce::Component& component)
{
    // With no handler on the component nothing is sent, so this can be called freely after every
    // change.
    if (auto* handler = component.getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
}

void makePadsFocusable (juce::Component& component, const juce::String& title, const juce::String& description)
{
    component.setWantsKeyboardFocus (true);
    // Tab still reaches the component, but a click leaves the focus where it was.
    component.setMouseClickGrabsKeyboardFocus (false);
    component.setTitle (title);
    component.setDescription (description);
}
} // namespace cwl::ui
