#include "editor/Controls.h"

#include "dsp/ExactComparison.h"
#include "editor/RackLook.h"

namespace vorn
{
namespace
{
    /** Keys with Ctrl, Alt or Command stay with the host's shortcuts. */
    bool hasShortcutModifier (const juce::KeyPress& key)
    {
        const auto modifiers = key.getModifiers();
        return modifiers.isCtrlDown() || modifiers.isAltDown() || modifiers.isCommandDown();
    }

    /** The first Tab after the mouse shows where the focus is instead of moving it on: after a
        click, or when the host's window became active and JUCE focused the first control without
        a mark, the keyboard user starts from the control that has the focus. */
    bool tabOnlyShowsTheFocus (FocusMarks& marks, const juce::Component& control, const juce::KeyPress& key)
    {
        if (! key.isKeyCode (juce::KeyPress::tabKey) || hasShortcutModifier (key) || marks.isShownOn (control))
            return false;

        marks.keyUsed();
        return true;
    }

    /** Space and Return press a button of the panel. */
    bool pressesButton (const juce::KeyPress& key)
    {
        return (key.isKeyCode (juce::KeyPress::spaceKey) || key.isKeyCode (juce::KeyPress::returnKey)) && ! hasShortcutModifier (key);
    }
} // namespace

//==============================================================================
void FocusMarks::focusGained (juce::Component& control, juce::Component::FocusChangeType cause)
{
    switch (cause)
    {
        case juce::Component::focusChangedByMouseClick:
            setShown (false);
            break;

        case juce::Component::focusChangedByTabKey:
            setShown (true);
            break;

        case juce::Component::focusChangedDirectly:
            // An accessibility client gives its focus to the control's element before it moves the
            // keyboard focus there. When JUCE moves the focus by itself, the element gets it only
            // afterwards, and the mark stays as it was.
            if (auto* handler = control.getAccessibilityHandler(); handler != nullptr && handler->hasFocus (false))
                setShown (true);
            break;
    }

    control.repaint();
}

void FocusMarks::setShown (bool shouldBeShown)
{
    if (shown == shouldBeShown)
        return;

    shown = shouldBeShown;

    if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
        focused->repaint();
}

void FocusMarks::draw (juce::Graphics& g, juce::Rectangle<int> controlBounds)
{
    const auto area = controlBounds.toFloat();

    g.setColour (amberColour);
    g.drawRoundedRectangle (area.reduced (1.5f), 6.0f, 3.0f);

    g.setColour (inkColour);
    g.drawRoundedRectangle (area.reduced (3.5f), 4.5f, 1.0f);
}

//==============================================================================
Knob::Knob (FocusMarks& focusMarks) : FocusMarked (focusMarks)
{
    setWantsKeyboardFocus (true);

    // The value box below the knob belongs to it: Tab goes from knob to knob, not into the box.
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
}

void Knob::childrenChanged()
{
    juce::Slider::childrenChanged();

    // A screen reader hears the knob as one element, which reads its value and takes a typed one;
    // the value box (made anew whenever the look changes) would only repeat it.
    for (auto* child : getChildren())
    {
        child->setAccessible (false);

        // A value typed in (Return) or given up (Escape) hands the focus back to the knob, which
        // the box would otherwise take away with its text editor, leaving the keyboard nowhere.
        // When the box closes because the focus went elsewhere, the focus stays there.
        if (auto* box = dynamic_cast<juce::Label*> (child))
            box->onEditorHide = [this, box]
            {
                if (box->isParentOf (juce::Component::getCurrentlyFocusedComponent()))
                    grabKeyboardFocus();
            };
    }
}

bool Knob::keyPressed (const juce::KeyPress& key)
{
    // Tab while a value is being typed takes the value and goes on to the next control, as it
    // does from the knob itself, instead of going round inside the knob.
    if (key.isKeyCode (juce::KeyPress::tabKey) && ! hasShortcutModifier (key) && ! hasKeyboardFocus (false))
    {
        marks.keyUsed();
        moveKeyboardFocusToSibling (! key.getModifiers().isShiftDown());
        return true;
    }

    if (tabOnlyShowsTheFocus (marks, *this, key))
        return true;

    if (hasShortcutModifier (key))
        return false;

    const double position = valueToProportionOfLength (getValue());
    const double arrow = key.getModifiers().isShiftDown() ? fineStep : arrowStep;
    const int code = key.getKeyCode();
    double target;

    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        target = position + arrow;
    else if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        target = position - arrow;
    else if (code == juce::KeyPress::pageUpKey)
        target = position + pageStep;
    else if (code == juce::KeyPress::pageDownKey)
        target = position - pageStep;
    else if (code == juce::KeyPress::homeKey)
        target = 0.0;
    else if (code == juce::KeyPress::endKey)
        target = 1.0;
    else
        return false;

    marks.keyUsed();

    // While the mouse turns the knob, its gesture is open: a key would open another inside it.
    if (getThumbBeingDragged() < 0)
        moveToProportion (juce::jlimit (0.0, 1.0, target));

    return true;
}

void Knob::moveToProportion (double proportion)
{
    const double target = proportionOfLengthToValue (proportion);

    // At either end the knob stays where it is, and the host's undo history gets no empty step.
    if (exactlyEqual (target, getValue()))
        return;

    const ScopedDragNotification gesture (*this);
    setValue (target, juce::sendNotificationSync);
}

// Over the value box, so that the mark runs round the whole knob.
void Knob::paintOverChildren (juce::Graphics& g)
{
    if (marks.isShownOn (*this))
        FocusMarks::draw (g, getLocalBounds());
}

//==============================================================================
template <typename ButtonType>
bool PanelButtonBase<ButtonType>::keyPressed (const juce::KeyPress& key)
{
    if (tabOnlyShowsTheFocus (this->marks, *this, key))
        return true;

    if (! this->isEnabled() || ! pressesButton (key))
        return false;

    this->marks.keyUsed();
    press();
    return true;
}

template <typename ButtonType>
void PanelButtonBase<ButtonType>::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    ButtonType::paintButton (g, highlighted, down);

    if (this->marks.isShownOn (*this))
        FocusMarks::draw (g, this->getLocalBounds());
}

template class PanelButtonBase<juce::ToggleButton>;
template class PanelButtonBase<juce::TextButton>;

void PanelSwitch::press() { setToggleState (! getToggleState(), juce::sendNotificationSync); }

void PanelButton::press()
{
    if (isEnabled() && onClick != nullptr)
        onClick();
}

std::unique_ptr<juce::AccessibilityHandler> PanelButton::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (
        *this, juce::AccessibilityRole::button, juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press, [this] { press(); }));
}

} // namespace vorn
