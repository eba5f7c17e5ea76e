#include "editor/Editor.h"

#include <tuple>
#include <utility>

namespace vorn
{
namespace
{
    // Both knob rows are centred in the window: four 245F knobs 176 pixels apart, and the two
    // legacy knobs in the middle two places.
    juce::Rectangle<int> knobBounds (int k)
    {
        const int x = k < 4 ? 176 * k + 25 : 176 * k - 503;
        return { x, 137, 162, 137 };
    }

    const char* knobSuffix (int k)
    {
        switch (k)
        {
            case 1: case 4: return " %";
            case 2: case 3: case 5: return " Hz";
            default: return "";
        }
    }

    // What a screen reader says of each control besides its name and value.
    const char* const knobDescriptions[6] = {
        "Level of the input into the 245F phase network; at 3.58 it passes unchanged.",
        "How far the 245F phase network sets left and right apart.",
        "Corner frequency of the phase network's low stage.",
        "Corner frequency of the phase network's high stage.",
        "Width of the legacy network's stereo image.",
        "Frequency of the legacy network's phase sections.",
    };

    const char* const monoDescription = "Both outputs carry the mid: the stereo image is folded to mono.";
    const char* const headroomDescription = "Softens peaks as analog stages with a limited swing would.";
    const char* const circuitButtonDescription = "Moves this instance from the legacy network to the 245F phase network, for good.";

    const char* const phaseNetworkWindowDescription = "Runs the 245F phase network.";
    const char* const legacyWindowDescription = "Runs the legacy network of the earlier circuit revision, as the project was saved. "
                                                "The button Use 245F circuit moves this instance to the 245F phase network.";

    // Tab order: the knobs left to right, then the bottom row left to right (only one of the
    // headroom switch and the circuit button is ever shown).
    constexpr int headroomFocusOrder = 7, circuitButtonFocusOrder = 8, monoFocusOrder = 9;
} // namespace

Editor::Editor (juce::AudioProcessor& owner, juce::AudioProcessorValueTreeState& state, std::atomic<bool>& legacyCircuitRequest)
    : juce::AudioProcessorEditor (owner), parameters (state), useLegacyCircuit (legacyCircuitRequest)
{
   #if JUCE_MAJOR_VERSION < 8
    // JUCE 7 lays its splash over every new editor; the product is GPL v3, whose terms let us
    // take it away, and the window looks as it does with JUCE 8.
    for (int i = getNumChildComponents(); --i >= 0;)
        if (auto* splash = dynamic_cast<juce::JUCESplashScreen*> (getChildComponent (i)))
            delete splash;
   #endif

    setLookAndFeel (&rackLook);

    for (int k = 0; k < 6; ++k)
    {
        auto& knob = knobs[k];
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 75, 23);
        knob.setColour (juce::Slider::textBoxTextColourId, inkColour);
        knob.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
        knob.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0xFFD5D4C6));
        knob.setName (knobCaptions[k]);
        addAndMakeVisible (knob);

        if (auto* parameter = parameters.getParameter (knobParameterIds[k]))
            knob.setTitle (parameter->getName (64));
        knob.setDescription (knobDescriptions[k]);
        knob.setExplicitFocusOrder (k + 1);

        // The attachment gives the knob its parameter's range, texts and double-click default.
        knobAttachments[k] = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (parameters, knobParameterIds[k], knob);
        knob.setTextValueSuffix (knobSuffix (k));
    }

    for (auto* button : { &monoButton, &headroomButton })
    {
        button->setColour (juce::ToggleButton::textColourId, creamColour);
        button->setColour (juce::ToggleButton::tickColourId, amberColour);
        addAndMakeVisible (*button);
    }

    // The switches' captions are painted in capitals; a screen reader says the parameters' names.
    for (auto [button, id, description, order] : { std::tuple (&monoButton, "mono", monoDescription, monoFocusOrder),
                                                    std::tuple (&headroomButton, "headroom", headroomDescription, headroomFocusOrder) })
    {
        if (auto* parameter = parameters.getParameter (id))
            button->setTitle (parameter->getName (64));
        button->setDescription (description);
        button->setExplicitFocusOrder (order);
    }

    circuitButton.setComponentID ("use245F");
    circuitButton.setTitle (circuitButton.getButtonText());
    circuitButton.setDescription (circuitButtonDescription);
    circuitButton.setExplicitFocusOrder (circuitButtonFocusOrder);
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

void Editor::layOutControls()
{
    for (int k = 0; k < 6; ++k)
        knobs[k].setBounds (knobBounds (k));

    monoButton.setBounds (626, 282, 89, 36);
    headroomButton.setBounds (421, 282, 188, 36);
    circuitButton.setBounds (431, 286, 172, 28);

    // The controls of the arrangement appear before the others go: a control that had the
    // keyboard focus and disappears hands it straight to the first control of the new
    // arrangement, not along the ones about to go.
    const std::pair<juce::Component*, bool> arrangement[] = {
        { &knobs[0], ! showingLegacy }, { &knobs[1], ! showingLegacy }, { &knobs[2], ! showingLegacy },
        { &knobs[3], ! showingLegacy }, { &knobs[4], showingLegacy }, { &knobs[5], showingLegacy },
        { &headroomButton, ! showingLegacy }, { &circuitButton, showingLegacy },
    };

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
