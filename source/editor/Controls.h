#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

namespace vorn
{

/** Whether the control that has keyboard focus shows the focus mark, the amber outline that
    keyboard users follow through the panel.

    The keyboard brings the mark (Tab, or any key a control handles), and so does an accessibility
    client that moves its focus to a control; the mouse takes it away. A click gives a control
    keyboard focus without a mark, so that the panel looks to a mouse user exactly as it always
    has. Focus that moves by itself (the host's window becomes active again and JUCE gives the
    focus back, or the control that had it disappears with its circuit's arrangement) leaves the
    mark as it was.

    The editor listens with it to every mouse press inside the window. */
class FocusMarks : public juce::MouseListener
{
public:
    /** A control of the panel gained keyboard focus. */
    void focusGained (juce::Component& control, juce::Component::FocusChangeType cause);

    /** A control of the panel handled a key. */
    void keyUsed() { setShown (true); }

    bool isShownOn (const juce::Component& control) const { return shown && control.hasKeyboardFocus (false); }

    void mouseDown (const juce::MouseEvent&) override { setShown (false); }

    /** The mark, drawn just inside a control's bounds: an amber band with an ink edge inside it,
        so that it shows on the cream panel, on the dark footer and around the amber button. */
    static void draw (juce::Graphics& g, juce::Rectangle<int> controlBounds);

private:
    void setShown (bool shouldBeShown);

    bool shown = false;
};

/** What every control of the panel shares: it tells the focus marks when it gains keyboard
    focus, and draws itself again when it loses it, so that its mark comes and goes. */
template <typename ComponentType>
class FocusMarked : public ComponentType
{
public:
    template <typename... Arguments>
    explicit FocusMarked (FocusMarks& focusMarks, Arguments&&... arguments)
        : ComponentType (std::forward<Arguments> (arguments)...), marks (focusMarks)
    {
    }

    void focusGained (juce::Component::FocusChangeType cause) override
    {
        ComponentType::focusGained (cause);
        marks.focusGained (*this, cause);
    }

    void focusLost (juce::Component::FocusChangeType cause) override
    {
        ComponentType::focusLost (cause);
        this->repaint();
    }

protected:
    FocusMarks& marks;
};

/** A knob of the panel: a rotary slider drawn by RackLook, which also takes the keyboard.

    Arrows move it by a hundredth of its travel (a thousandth with Shift), Page Up and Page Down
    by a tenth, Home and End to its ends. The travel is the parameter's normalised range, which
    the attachment gives the slider, so the steps are even along the knob's scale even where the
    parameter is skewed. Each key press is one gesture of its own (begin, set, end), so that a host
    records it as automation and undoes it as one step. */
class Knob : public FocusMarked<juce::Slider>
{
public:
    explicit Knob (FocusMarks& focusMarks);

    static constexpr double arrowStep = 0.01;
    static constexpr double fineStep = 0.001;
    static constexpr double pageStep = 0.1;

    bool keyPressed (const juce::KeyPress& key) override;
    void paintOverChildren (juce::Graphics& g) override;
    void childrenChanged() override;

private:
    void moveToProportion (double proportion);
};

/** A button of the panel: Space and Return press it at once, as a click does, and its focus mark
    is drawn over it. */
template <typename ButtonType>
class PanelButtonBase : public FocusMarked<ButtonType>
{
public:
    PanelButtonBase (const juce::String& caption, FocusMarks& focusMarks) : FocusMarked<ButtonType> (focusMarks, caption) {}

    /** What a click does. */
    virtual void press() = 0;

    bool keyPressed (const juce::KeyPress& key) override;
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
};

// Both kinds are compiled once, with the controls' source.
extern template class PanelButtonBase<juce::ToggleButton>;
extern template class PanelButtonBase<juce::TextButton>;

/** A switch of the panel ("MONO", "ANALOG HEADROOM"). A press turns it over through the same
    call a click makes, so its attachment sets the parameter as one gesture. */
class PanelSwitch : public PanelButtonBase<juce::ToggleButton>
{
public:
    using PanelButtonBase::PanelButtonBase;

    void press() override;
};

/** The panel's push button ("Use 245F circuit"). Space, Return and an accessibility client's
    press run its action at once, as a click does. (JUCE's own button takes only Return and runs
    the action later, from the message loop.) */
class PanelButton : public PanelButtonBase<juce::TextButton>
{
public:
    using PanelButtonBase::PanelButtonBase;

    void press() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
};

} // namespace vorn
