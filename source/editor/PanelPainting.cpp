#include "editor/Editor.h"

namespace vorn
{
namespace
{
    /** All panel text is bold "Segoe UI"; where it is not installed the system's fallback serves. */
    void drawPanelText (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text, float height, juce::Colour colour,
                        juce::Justification justification)
    {
        g.setColour (colour);
        g.setFont (juce::Font ("Segoe UI", height, juce::Font::bold));
        g.drawText (text, area, justification, true);
    }
} // namespace

void Editor::paint (juce::Graphics& g)
{
    const int width = getWidth();

    g.fillAll (inkColour);

    g.setGradientFill (juce::ColourGradient (headerLightColour, 0.0f, 0.0f, headerDarkColour, 650.0f, 100.0f, false));
    g.fillRect (0, 0, width, 91);

    drawPanelText (g, { 28, 12, 340, 23 }, "VORN  /  AUDIO LAB", 15.0f, vendorLineColour, juce::Justification::centredLeft);
    drawPanelText (g, { 25, 30, 440, 53 }, "Tevran Stereo", 42.0f, creamColour, juce::Justification::centredLeft);
    drawPanelText (g, { 460, 36, 251, 29 }, shownCircuit == Circuit::legacyNetwork ? "LEGACY   /   0.1" : "STEREO SYNTHESIZER", 17.0f, creamColour,
                   juce::Justification::centredRight);

    g.setColour (amberColour);
    g.fillRect (0, 90, width, 3);

    g.setColour (creamColour);
    g.fillRect (0, 93, width, 187);

    // Captions over the knobs that the mode shows, with a thin separator between neighbours.
    bool firstShown = true;

    for (auto& control : knobs)
    {
        if (! shows (control->parameter))
            continue;

        const int x = control->knob.getX();
        drawPanelText (g, { x, 108, 162, 29 }, control->knob.getName(), 16.0f, inkColour, juce::Justification::centred);

        if (! firstShown)
        {
            g.setColour (separatorColour);
            g.drawVerticalLine (x - 6, 117.0f, 260.0f);
        }
        firstShown = false;
    }

    drawPanelText (g, { 28, 287, 505, 26 }, shownCircuit == Circuit::legacyNetwork ? "VORN   /   ORIGINAL TEVRAN" : "245F   /   PHASE NETWORK", 14.0f,
                   footerLineColour, juce::Justification::centredLeft);
}

} // namespace vorn
