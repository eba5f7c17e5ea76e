#pragma once

#include "editor/Controls.h"
#include "editor/RackLook.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

namespace vorn
{

/** The six knobs, by knob number: the parameter each one moves and its caption (also the
    slider's component name). Knobs 0 to 3 belong to the 245F phase network, 4 and 5 to the legacy
    network. */
inline constexpr const char* knobParameterIds[6] = { "gain", "separation", "low", "high", "width", "range" };
inline constexpr const char* knobCaptions[6] = { "GAIN", "SEPARATION", "LOW DIMENSION", "HIGH DIMENSION", "WIDTH", "RANGE" };

/** The plug-in's window: 740 x 330 pixels, fixed. It shows the controls of the circuit the
    processor is asked to run (the four 245F knobs with the headroom switch, or the legacy
    circuit's width and range with the button that moves the instance to the 245F network) and
    follows that request eight times a second.

    A host on a high-density screen may ask it for a content scale: JUCE then draws the whole
    window under that scale, afresh, since the panel is painted and holds no images. The controls
    take the keyboard (Tab and Shift-Tab in reading order) and tell screen readers their names,
    values and actions; the window's description says which circuit runs. */
class Editor : public juce::AudioProcessorEditor,
               private juce::Timer
{
public:
    /** An editor for the processor that owns the parameters and the circuit request. */
    Editor (juce::AudioProcessor& owner, juce::AudioProcessorValueTreeState& parameters, std::atomic<bool>& useLegacyCircuit);
    ~Editor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr int windowWidth = 740;
    static constexpr int windowHeight = 330;

private:
    friend struct EditorInternals;

    void timerCallback() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    void layOutControls();
    void switchToPhaseNetwork();

    juce::AudioProcessorValueTreeState& parameters;

    // The circuit the processor is asked to run: true for the legacy network.
    std::atomic<bool>& useLegacyCircuit;

    RackLook rackLook;

    // Shared by the controls: whether the focused one shows the keyboard's focus mark.
    FocusMarks focusMarks;

    Knob knobs[6] { Knob (focusMarks), Knob (focusMarks), Knob (focusMarks), Knob (focusMarks), Knob (focusMarks), Knob (focusMarks) };
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> knobAttachments[6];

    PanelSwitch monoButton { "MONO", focusMarks };
    PanelSwitch headroomButton { "ANALOG HEADROOM", focusMarks };
    PanelButton circuitButton { "Use 245F circuit", focusMarks };

    juce::AudioProcessorValueTreeState::ButtonAttachment monoAttachment { parameters, "mono", monoButton };
    juce::AudioProcessorValueTreeState::ButtonAttachment headroomAttachment { parameters, "headroom", headroomButton };

    // The arrangement on screen: true while the legacy network's controls are shown.
    bool showingLegacy = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Editor)
};

} // namespace vorn
