/*
 * Renders a frequency response into a fixed-size image with two stacked panels, magnitude above
 * and phase difference below. drawPhasePlot first picks the magnitude range from the data, then
 * builds a Panel for each plot. The grid and curve helpers take every data position from that
 * Panel, so lines, labels and curves agree. Both panels share the same left edge and width, which
 * keeps a frequency at the same x in each.
 */
#include "PhasePlot.h"

namespace vorn::render
{
namespace
{
    constexpr int width = 1200, height = 760;
    const juce::Colour leftColour (0xFF1F6FB2), rightColour (0xFFD9682B), phaseColour (0xFF2E8B57), gridColour (0xFFDDDDDD);

    struct Panel
    {
        juce::Rectangle<float> area;
        double low, high; // value range of the y axis

        // Maps 20 Hz to 20 kHz logarithmically across the width: 200 Hz is one of three decades,
        // so it lands a third of the way along. Frequencies must be above zero, and those outside
        // the range are not clamped but fall outside the panel.
        float x (double hz) const
        {
            const double proportion = std::log (hz / 20.0) / std::log (20000.0 / 20.0);
            return area.getX() + (float) proportion * area.getWidth();
        }

        // Clamps to the range, so an outlying value runs along the panel's edge. The subtraction
        // from the bottom is needed because pixel y grows downwards: 90 degrees in a -180 to 180
        // panel sits three quarters of the way up. low must be less than high.
        float y (double value) const
        {
            const double proportion = (juce::jlimit (low, high, value) - low) / (high - low);
            return area.getBottom() - (float) proportion * area.getHeight();
        }
    };

    juce::Font font (float size, bool bold = false) { return juce::Font (size, bold ? juce::Font::bold : juce::Font::plain); }

    void drawGrid (juce::Graphics& g, const Panel& panel, double yStep, const juce::String& yLabel, bool frequencyLabels)
    {
        g.setFont (font (13.0f));

        for (double hz : { 20.0, 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0 })
        {
            const float x = panel.x (hz);
            g.setColour (gridColour);
            g.drawVerticalLine ((int) x, panel.area.getY(), panel.area.getBottom());

            if (frequencyLabels)
            {
                g.setColour (juce::Colours::black);
                const auto text = hz >= 1000.0 ? juce::String (hz / 1000.0) + "k" : juce::String ((int) hz);
                g.drawText (text, juce::Rectangle<float> (x - 30.0f, panel.area.getBottom() + 4.0f, 60.0f, 16.0f), juce::Justification::centred);
            }
        }

        // The small tolerance keeps the top line if repeated adding overshoots high by a rounding
        // error. yStep must be positive or the loop never ends.
        for (double value = panel.low; value <= panel.high + 1.0e-9; value += yStep)
        {
            const float y = panel.y (value);
            g.setColour (gridColour);
            g.drawHorizontalLine ((int) y, panel.area.getX(), panel.area.getRight());
            g.setColour (juce::Colours::black);
            g.drawText (juce::String ((int) std::round (value)), juce::Rectangle<float> (panel.area.getX() - 50.0f, y - 8.0f, 44.0f, 16.0f),
                        juce::Justification::centredRight);
        }

        g.setColour (juce::Colours::black);
        g.drawRect (panel.area, 1.0f);

        // The y-axis label, written upwards beside the panel.
        juce::Graphics::ScopedSaveState state (g);
        // Turns about the centre of the label's rectangle, so the text stays centred beside the
        // panel. The saved state undoes the rotation on return; without it, later drawing would be
        // turned too.
        g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, panel.area.getX() - 62.0f, panel.area.getCentreY()));
        g.setFont (font (14.0f, true));
        g.drawText (yLabel, juce::Rectangle<float> (panel.area.getX() - 62.0f - 150.0f, panel.area.getCentreY() - 10.0f, 300.0f, 20.0f),
                    juce::Justification::centred);
    }

    // values needs an entry for each one in hz, as both are read with the same index.
    void drawCurve (juce::Graphics& g, const Panel& panel, const std::vector<double>& hz, const std::vector<double>& values, juce::Colour colour,
                    bool breakOnWrap)
    {
        juce::Path path;
        for (size_t i = 0; i < hz.size(); ++i)
        {
            const juce::Point<float> point (panel.x (hz[i]), panel.y (values[i]));
            // A step from 179 to -179 degrees differs by 358, so it counts as a wrap and starts a
            // new sub-path instead of drawing a false vertical stroke across the panel.
            const bool wrapped = breakOnWrap && i > 0 && std::abs (values[i] - values[i - 1]) > 180.0;
            if (i == 0 || wrapped)
                path.startNewSubPath (point);
            else
                path.lineTo (point);
        }
        g.setColour (colour);
        g.strokePath (path, juce::PathStrokeType (2.0f));
    }
} // namespace

juce::Image drawPhasePlot (const FrequencyResponse& response, const juce::String& title, const juce::String& subtitle)
{
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::white);

    g.setColour (juce::Colours::black);
    g.setFont (font (20.0f, true));
    g.drawText (title, juce::Rectangle<int> (0, 10, width, 28), juce::Justification::centred);
    g.setFont (font (15.0f));
    g.drawText (subtitle, juce::Rectangle<int> (0, 38, width, 22), juce::Justification::centred);

    // Starting values guarantee a range of at least -12 to 6 dB, even for a flat or empty
    // response.
    double lowest = -12.0, highest = 6.0;
    for (size_t i = 0; i < response.hz.size(); ++i)
    {
        lowest = std::min ({ lowest, response.leftDb[i], response.rightDb[i] });
        highest = std::max ({ highest, response.leftDb[i], response.rightDb[i] });
    }
    // Rounds outwards to multiples of the 6 dB grid step, so both edges fall on grid lines: a
    // minimum of -31 becomes -36. Dips below -60 are drawn along the bottom edge.
    lowest = std::max (-60.0, std::floor (lowest / 6.0) * 6.0);
    highest = std::ceil (highest / 6.0) * 6.0;

    const Panel magnitude { { 100.0f, 80.0f, 1060.0f, 300.0f }, lowest, highest };
    const Panel phase { { 100.0f, 430.0f, 1060.0f, 260.0f }, -180.0, 180.0 };

    // Grids go first so the curves lie on top of them.
    drawGrid (g, magnitude, 6.0, "Magnitude (dB)", false);
    drawGrid (g, phase, 45.0, "Phase L - R (degrees)", true);

    drawCurve (g, magnitude, response.hz, response.leftDb, leftColour, false);
    drawCurve (g, magnitude, response.hz, response.rightDb, rightColour, false);
    drawCurve (g, phase, response.hz, response.phaseDifferenceDegrees, phaseColour, true);

    g.setColour (juce::Colours::black);
    g.setFont (font (14.0f, true));
    g.drawText ("Frequency (Hz)", juce::Rectangle<int> (100, 715, 1060, 22), juce::Justification::centred);

    // Legend.
    g.setFont (font (14.0f));
    const std::pair<juce::Colour, const char*> legend[] = { { leftColour, "Left" }, { rightColour, "Right" }, { phaseColour, "Phase difference" } };
    int x = 840;
    for (const auto& [colour, name] : legend)
    {
        g.setColour (colour);
        g.fillRect (x, 392, 18, 4);
        g.setColour (juce::Colours::black);
        g.drawText (name, x + 22, 384, 110, 20, juce::Justification::centredLeft);
        // Entries start at x = 840, 920 and 1000, in the gap between the two panels.
        x += name == legend[2].second ? 0 : 80;
    }

    return image;
}

} // namespace vorn::render
