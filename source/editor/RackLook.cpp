#include "editor/RackLook.h"

namespace vorn
{

juce::Point<float> pointOnCircle (juce::Point<float> centre, float angle, float radius)
{
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}

void RackLook::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float rotaryStartAngle,
                                 float rotaryEndAngle, juce::Slider&)
{
    const juce::Point<float> centre { (float) x + (float) width * 0.5f, (float) y + (float) height * 0.5f };
    const float radius = (float) std::min (width, height) * 0.32f;
    const float span = rotaryEndAngle - rotaryStartAngle;

    // The printed scale stands 5 pixels clear of the body; major ticks mark both ends of the arc.
    constexpr int numTicks = 21;
    for (int i = 0; i < numTicks; ++i)
    {
        const float angle = span * (float) i / (float) (numTicks - 1) + rotaryStartAngle;
        const bool major = i % 2 == 0;

        g.setColour (inkColour.withAlpha (major ? 0.8f : 0.38f));
        g.drawLine (juce::Line<float> (pointOnCircle (centre, angle, radius + 5.0f), pointOnCircle (centre, angle, radius + (major ? 12.0f : 8.0f))),
                    major ? 1.6f : 1.0f);
    }

    const float diameter = 2.0f * radius;
    const juce::Rectangle<float> body { centre.x - radius, centre.y - radius, diameter, diameter };

    g.setColour (juce::Colours::black.withAlpha (0.22f));
    g.fillEllipse (body.translated (0.0f, 3.0f).expanded (1.0f));

    // Light from the upper left.
    g.setGradientFill (juce::ColourGradient (knobLightColour, body.getTopLeft(), knobDarkColour, body.getBottomRight(), false));
    g.fillEllipse (body);

    g.setColour (inkColour);
    g.drawEllipse (body, 2.0f);

    g.setColour (knobRingColour);
    g.drawEllipse (body.reduced (4.0f), 1.0f);

    const float pointerAngle = span * sliderPos + rotaryStartAngle;
    g.setColour (amberColour);
    g.drawLine (juce::Line<float> (pointOnCircle (centre, pointerAngle, radius * 0.44f), pointOnCircle (centre, pointerAngle, radius - 4.0f)), 3.5f);
}

} // namespace vorn
