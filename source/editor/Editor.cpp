#include "editor/Editor.h"

#include <utility>

namespace vorn
{
namespace
{
    // The knob row: four places 176 pixels apart, centred in the window.
    juce::Rectangle<int> knobBounds (int column) { return { 176 * column + 25, 137, 162, 137 }; }

    // The switch row at the bottom, right of the footer's line.
    juce::Rectangle<int> switchBounds (int column)
    {
        return column == 0 ? juce::Rectangle<int> { 421, 282, 188, 36 } : juce::Rectangle<int> { 626, 282, 89, 36 };
    }

    // The circuit button sits where the headroom switch does, in the legacy arrangement.
    constexpr int circuitButtonColumn = 0;
    const juce::Rectangle<int> circuitButtonBounds { 431, 286, 172, 28 };

    const char* const circuitButtonDescription = "Moves this instance from the legacy network to the 245F phase network, for good.";

    const char* const phaseNetworkWindowDescription = "Runs the 245F phase network.";
    const char* const legacyWindowDescription = "Runs the legacy network of the earlier circuit revision, as the project was saved. "
                                                "The button Use 245F circuit moves this instance to the 245F phase network.";

    /** A control's caption on the panel: its parameter's name, in capitals. */
    juce::String captionOf (const ParameterInfo& parameter) { return juce::String (parameter.name).toUpperCase(); }
} // namespace

Editor::SwitchControl::SwitchControl (const ParameterInfo& info, FocusMarks& marks) : parameter (info), button (captionOf (info), marks) {}

Editor::Editor (juce::AudioProcessor& owner, juce::AudioProcessorValueTreeState& state, std::atomic<bool>& circuitRequest)
    : juce::AudioProcessorEditor (owner), parameters (state), useLegacyCircuit (circuitRequest)
{
    // JUCE lays its splash over every new editor; the product is GPL v3, whose terms let us take
    // it away.
    for (int i = getNumChildComponents(); --i >= 0;)
        if (auto* splash = dynamic_cast<juce::JUCESplashScreen*> (getChildComponent (i)))
            delete splash;

    setLookAndFeel (&rackLook);

    // Tab order: the panel's reading order, with the circuit button in the place of the switch it
    // stands in for (only one of the two is ever shown).
    int focusOrder = 1;

    for (const auto parameter : panelOrder())
    {
        const auto* info = &parameterInfo (parameter);
        if (info->isSwitch)
        {
            auto& control = *switches.emplace_back (std::make_unique<SwitchControl> (*info, focusMarks));
            control.attachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (parameters, info->id, control.button);
            control.button.setColour (juce::ToggleButton::textColourId, creamColour);
            control.button.setColour (juce::ToggleButton::tickColourId, amberColour);
            addAndMakeVisible (control.button);

            // The switches' captions are painted in capitals; a screen reader says the parameters' names.
            if (auto* hostParameter = parameters.getParameter (info->id))
                control.button.setTitle (hostParameter->getName (64));
            control.button.setDescription (info->description());
            control.button.setExplicitFocusOrder (focusOrder++);
            if (info->panel.column == circuitButtonColumn)
                circuitButton.setExplicitFocusOrder (focusOrder++);
            continue;
        }

        auto& control = *knobs.emplace_back (std::make_unique<KnobControl> (*info, focusMarks));
        auto& knob = control.knob;
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 75, 23);
        knob.setColour (juce::Slider::textBoxTextColourId, inkColour);
        knob.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
        knob.setColour (juce::Slider::textBoxBackgroundColourId, valueBoxColour);
        knob.setName (captionOf (*info));
        addAndMakeVisible (knob);

        if (auto* hostParameter = parameters.getParameter (info->id))
            knob.setTitle (hostParameter->getName (64));
        knob.setDescription (info->description());
        knob.setExplicitFocusOrder (focusOrder++);

        // The attachment gives the knob its parameter's range, texts and double-click default.
        control.attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (parameters, info->id, knob);
        if (*info->unit != 0)
            knob.setTextValueSuffix (juce::String (" ") + info->unit);
    }

    circuitButton.setComponentID ("use245F");
    circuitButton.setTitle (circuitButton.getButtonText());
    circuitButton.setDescription (circuitButtonDescription);
    circuitButton.setColour (juce::TextButton::buttonColourId, amberColour);
    circuitButton.setColour (juce::TextButton::textColourOffId, inkColour);
    circuitButton.onClick = [this] { switchToPhaseNetwork(); };
    addChildComponent (circuitButton);

    // Screen readers see the window as a group of the controls, titled with the product's name;
    // its description names the circuit. Nothing takes the keyboard focus when the window opens
    // (hosts keep Space for their transport), and a click on the bare panel leaves it where it is.
    setTitle ("VORN Tevran Stereo");
    setFocusContainerType (FocusContainerType::focusContainer);
    setMouseClickGrabsKeyboardFocus (false);
    addMouseListener (&focusMarks, true);

    setSize (windowWidth, windowHeight);

    // Show the arrangement of the processor's circuit before the first paint.
    timerCallback();
    startTimerHz (8);
}

Editor::~Editor()
{
    stopTimer();
    removeMouseListener (&focusMarks);
    setLookAndFeel (nullptr);
}

std::unique_ptr<juce::AccessibilityHandler> Editor::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::group);
}

void Editor::resized() { layOutControls(); }

bool Editor::shows (const ParameterInfo& parameter) const noexcept
{
    return parameter.actsOn (shownCircuit);
}

void Editor::layOutControls()
{
    for (auto& control : knobs)
        control->knob.setBounds (knobBounds (control->parameter.panel.column));
    for (auto& control : switches)
        control->button.setBounds (switchBounds (control->parameter.panel.column));
    circuitButton.setBounds (circuitButtonBounds);

    // The controls of the arrangement appear before the others go: a control that had the
    // keyboard focus and disappears hands it straight to the first control of the new
    // arrangement, not along the ones about to go.
    std::vector<std::pair<juce::Component*, bool>> arrangement;
    for (auto& control : knobs)
        arrangement.emplace_back (&control->knob, shows (control->parameter));
    for (auto& control : switches)
        arrangement.emplace_back (&control->button, shows (control->parameter));
    arrangement.emplace_back (&circuitButton, shownCircuit == Circuit::legacyNetwork);

    for (const auto& [control, shown] : arrangement)
        if (shown)
            control->setVisible (true);

    for (const auto& [control, shown] : arrangement)
        if (! shown)
            control->setVisible (false);

    setDescription (shownCircuit == Circuit::legacyNetwork ? legacyWindowDescription : phaseNetworkWindowDescription);
}

void Editor::timerCallback()
{
    const auto requested = legacyNetworkIf (useLegacyCircuit.load());

    if (requested == shownCircuit)
        return;

    shownCircuit = requested;
    layOutControls();
    repaint();

    // Screen readers keep their own copy of the window's elements: other controls and another
    // description are news to them.
    if (auto* handler = getAccessibilityHandler())
    {
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::structureChanged);
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::titleChanged);
    }
}

void Editor::switchToPhaseNetwork()
{
    useLegacyCircuit.store (false);

    // The circuit is saved state but no parameter: tell the host the project has changed.
    processor.updateHostDisplay (juce::AudioProcessorListener::ChangeDetails {}.withNonParameterStateChanged (true));

    timerCallback();
}

} // namespace vorn
