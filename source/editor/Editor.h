#pragma once

#include "editor/Controls.h"
#include "editor/RackLook.h"
#include "parameters/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <vector>

namespace vorn
{

/** The plug-in's window: 740 x 330 pixels, fixed. It shows the controls of the circuit the
    processor is asked to run (the four 245F knobs with the headroom switch, or the legacy
    circuit's width and range with the button that moves the instance to the 245F network) and
    follows that request eight times a second. Its knobs and switches are made from the parameter
    table: one for each parameter, captioned with its name, where the table puts it on the panel.

    A host on a high-density screen may ask it for a content scale: JUCE then draws the whole
    window under that scale, afresh, since the panel is painted and holds no images. The controls
    take the keyboard (Tab and Shift-Tab in reading order) and tell screen readers their names,
    values and actions; the window's description says which circuit runs. */
class Editor : public juce::AudioProcessorEditor, private juce::Timer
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

    /** A knob and the attachment that binds it to its parameter (declared after the knob, so that
        it goes first). */
    struct KnobControl
    {
        KnobControl (const ParameterInfo& info, FocusMarks& marks) : parameter (info), knob (marks) {}

        const ParameterInfo& parameter;
        Knob knob;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    };

    /** A switch and its attachment. */
    struct SwitchControl
    {
        SwitchControl (const ParameterInfo& info, FocusMarks& marks);

        const ParameterInfo& parameter;
        PanelSwitch button;
        std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> attachment;
    };

    void timerCallback() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    void layOutControls();
    void switchToPhaseNetwork();

    /** Whether the arrangement on screen shows a parameter's control. */
    bool shows (const ParameterInfo& parameter) const noexcept;

    juce::AudioProcessorValueTreeState& parameters;

    // The circuit the processor is asked to run: true for the legacy network.
    std::atomic<bool>& useLegacyCircuit;

    RackLook rackLook;

    // Shared by the controls: whether the focused one shows the keyboard's focus mark.
    FocusMarks focusMarks;

    // The knobs, then the switches, in the panel's reading order (panelOrder).
    std::vector<std::unique_ptr<KnobControl>> knobs;
    std::vector<std::unique_ptr<SwitchControl>> switches;

    PanelButton circuitButton { "Use 245F circuit", focusMarks };

    // The arrangement on screen: the circuit whose controls are shown.
    Circuit shownCircuit = Circuit::phaseNetwork245F;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Editor)
};

} // namespace vorn
