#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vorn
{

/** The editor's palette. */
inline const juce::Colour inkColour { 0xFF192523 };
inline const juce::Colour creamColour { 0xFFE6E3D7 };
inline const juce::Colour amberColour { 0xFFEAB974 };

/** A point on a circle around centre; angles in radians, clockwise from 12 o'clock, as rotary
    sliders measure them. */
juce::Point<float> pointOnCircle (juce::Point<float> centre, float angle, float radius);

/** The hardware look of the knobs: a dark domed body with a drop shadow, rim and inner ring, an
    amber pointer and a printed scale of 21 ticks. Everything else keeps LookAndFeel_V4. */
class RackLook : public juce::LookAndFeel_V4
{
public:
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider& slider) override;
};

} // namespace vorn
