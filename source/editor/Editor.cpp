#include "editor/Editor.h"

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

    circuitButton.setComponentID ("use245F");
    circuitButton.setColour (juce::TextButton::buttonColourId, amberColour);
    circuitButton.setColour (juce::TextButton::textColourOffId, inkColour);
    circuitButton.onClick = [this] { switchToPhaseNetwork(); };
    addChildComponent (circuitButton);

    setSize (windowWidth, windowHeight);

    // Show the arrangement of the processor's circuit before the first paint.
    timerCallback();
    startTimerHz (8);
}

Editor::~Editor()
{
    stopTimer();
    setLookAndFeel (nullptr);
}

void Editor::resized()
{
    layOutControls();
}

void Editor::layOutControls()
{
    for (int k = 0; k < 6; ++k)
    {
        knobs[k].setVisible (showingLegacy == (k >= 4));
        knobs[k].setBounds (knobBounds (k));
    }

    monoButton.setBounds (626, 282, 89, 36);

    headroomButton.setBounds (421, 282, 188, 36);
    headroomButton.setVisible (! showingLegacy);

    circuitButton.setBounds (431, 286, 172, 28);
    circuitButton.setVisible (showingLegacy);
}

void Editor::timerCallback()
{
    const bool legacy = useLegacyCircuit.load();

    if (legacy == showingLegacy)
        return;

    showingLegacy = legacy;
    layOutControls();
    repaint();
}

void Editor::switchToPhaseNetwork()
{
    useLegacyCircuit.store (false);

    // The circuit is saved state but no parameter: tell the host the project has changed.
    processor.updateHostDisplay (juce::AudioProcessorListener::ChangeDetails {}.withNonParameterStateChanged (true));

    timerCallback();
}

} // namespace vorn
