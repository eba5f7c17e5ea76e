#include "editor/Editor.h"

#include <algorithm>
#include <utility>

namespace vorn
{
namespace
{
    // The knob row: four places 176 pixels apart, centred in the window.
    juce::Rectangle<int> knobBounds (int column) { return { 176 * column + 25, 137, 162, 137 }; }

    // The switch row at the bottom, right of the footer's line.
    juce::Rectangle<int> switchBounds (int column) { return column == 0 ? juce::Rectangle<int> { 421, 282, 188, 36 } : juce::Rectangle<int> { 626, 282, 89, 36 }; }

    // The circuit button sits where the headroom switch does, in the legacy arrangement.
    constexpr int circuitButtonColumn = 0;
    const juce::Rectangle<int> circuitButtonBounds { 431, 286, 172, 28 };

    /** What a screen reader says of a control besides its name and value. */
    const char* descriptionOf (Parameter parameter)
    {
        switch (parameter)
        {
            case Parameter::gain: return "Level of the input into the 245F phase network; at 3.58 it passes unchanged.";
            case Parameter::separation: return "How far the 245F phase network sets left and right apart.";
            case Parameter::low: return "Corner frequency of the phase network's low stage.";
            case Parameter::high: return "Corner frequency of the phase network's high stage.";
            case Parameter::width: return "Width of the legacy network's stereo image.";
            case Parameter::range: return "Frequency of the legacy network's phase sections.";
            case Parameter::mono: return "Both outputs carry the mid: the stereo image is folded to mono.";
            case Parameter::headroom: return "Softens peaks as analog stages with a limited swing would.";
        }
        return "";
    }

    const char* const circuitButtonDescription = "Moves this instance from the legacy network to the 245F phase network, for good.";

    const char* const phaseNetworkWindowDescription = "Runs the 245F phase network.";
    const char* const legacyWindowDescription = "Runs the legacy network of the earlier circuit revision, as the project was saved. "
                                                "The button Use 245F circuit moves this instance to the 245F phase network.";

    /** A control's caption on the panel: its parameter's name, in capitals. */
    juce::String captionOf (const ParameterInfo& parameter) { return juce::String (parameter.name).toUpperCase(); }

    /** The 245F network's knobs before the legacy network's, each circuit's left to right. */
    bool comesBefore (const ParameterInfo& a, const ParameterInfo& b)
    {
        const bool aLegacy = a.circuit == ParameterCircuit::legacyNetwork, bLegacy = b.circuit == ParameterCircuit::legacyNetwork;
        return aLegacy != bLegacy ? bLegacy : a.panel.column < b.panel.column;
    }
} // namespace

Editor::SwitchControl::SwitchControl (const ParameterInfo& info, FocusMarks& marks)
    : parameter (info), button (captionOf (info), marks)
{
}

Editor::Editor (juce::AudioProcessor& owner, juce::AudioProcessorValueTreeState& state, std::atomic<bool>& legacyCircuitRequest)
    : juce::AudioProcessorEditor (owner), parameters (state), useLegacyCircuit (legacyCircuitRequest)
{
    // JUCE lays its splash over every new editor; the product is GPL v3, whose terms let us take
    // it away.
    for (int i = getNumChildComponents(); --i >= 0;)
        if (auto* splash = dynamic_cast<juce::JUCESplashScreen*> (getChildComponent (i)))
            delete splash;

    setLookAndFeel (&rackLook);

    std::vector<const ParameterInfo*> knobParameters, switchParameters;
    for (const auto& info : parameterTable)
        (info.isSwitch ? switchParameters : knobParameters).push_back (&info);
    std::sort (knobParameters.begin(), knobParameters.end(), [] (auto* a, auto* b) { return comesBefore (*a, *b); });
    std::sort (switchParameters.begin(), switchParameters.end(), [] (auto* a, auto* b) { return a->panel.column > b->panel.column; });

    // Tab order: the knobs, then the bottom row left to right (only one of the headroom switch and
    // the circuit button is ever shown).
    int focusOrder = 1;

    for (auto* info : knobParameters)
    {
        auto& control = *knobs.emplace_back (std::make_unique<KnobControl> (*info, focusMarks));
        auto& knob = control.knob;
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 75, 23);
        knob.setColour (juce::Slider::textBoxTextColourId, inkColour);
        knob.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
        knob.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0xFFD5D4C6));
        knob.setName (captionOf (*info));
        addAndMakeVisible (knob);

        if (auto* parameter = parameters.getParameter (info->id))
            knob.setTitle (parameter->getName (64));
        knob.setDescription (descriptionOf (info->parameter));
        knob.setExplicitFocusOrder (focusOrder++);

        // The attachment gives the knob its parameter's range, texts and double-click default.
        control.attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (parameters, info->id, knob);
        if (*info->unit != 0)
            knob.setTextValueSuffix (juce::String (" ") + info->unit);
    }

    for (auto* info : switchParameters)
    {
        auto& control = *switches.emplace_back (std::make_unique<SwitchControl> (*info, focusMarks));
        control.attachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (parameters, info->id, control.button);
        control.button.setColour (juce::ToggleButton::textColourId, creamColour);
        control.button.setColour (juce::ToggleButton::tickColourId, amberColour);
        addAndMakeVisible (control.button);
    }

    // The switches' captions are painted in capitals; a screen reader says the parameters' names.
    for (auto it = switches.rbegin(); it != switches.rend(); ++it)
    {
        auto& control = **it;
        if (auto* parameter = parameters.getParameter (control.parameter.id))
            control.button.setTitle (parameter->getName (64));
        control.button.setDescription (descriptionOf (control.parameter.parameter));
        control.button.setExplicitFocusOrder (focusOrder++);
        if (control.parameter.panel.column == circuitButtonColumn)
            circuitButton.setExplicitFocusOrder (focusOrder++);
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

void Editor::resized()
{
    layOutControls();
}

bool Editor::shows (const ParameterInfo& parameter) const noexcept
{
    return parameter.circuit == ParameterCircuit::both
        || parameter.circuit == (showingLegacy ? ParameterCircuit::legacyNetwork : ParameterCircuit::phaseNetwork);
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
    for (auto it = switches.rbegin(); it != switches.rend(); ++it)
        arrangement.emplace_back (&(*it)->button, shows ((*it)->parameter));
    arrangement.emplace_back (&circuitButton, showingLegacy);

    for (const auto& [control, shown] : arrangement)
        if (shown)
            control->setVisible (true);

    for (const auto& [control, shown] : arrangement)
        if (! shown)
            control->setVisible (false);

    setDescription (showingLegacy ? legacyWindowDescription : phaseNetworkWindowDescription);
}

void Editor::timerCallback()
{
    const bool legacy = useLegacyCircuit.load();

    if (legacy == showingLegacy)
        return;

    showingLegacy = legacy;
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
