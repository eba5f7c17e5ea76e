#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vorn
{

/** The editor's palette. */
inline const juce::Colour inkColour { 0xFF192523 };
inline const juce::Colour creamColour { 0xFFE6E3D7 };
inline const juce::Colour amberColour { 0xFFEAB974 };

// The header band: its gradient from the upper left, the vendor's line over it.
inline const juce::Colour headerLightColour { 0xFF124D45 };
inline const juce::Colour headerDarkColour { 0xFF172C2A };
inline const juce::Colour vendorLineColour { 0xFFB5C7BA };
// The cream plate's separators between knobs, the footer's line and the value boxes.
inline const juce::Colour separatorColour { 0xFFC7C8BC };
inline const juce::Colour footerLineColour { 0xFFBBCAC0 };
inline const juce::Colour valueBoxColour { 0xFFD5D4C6 };
// A knob's domed body, lit from the upper left, and its inner ring.
inline const juce::Colour knobLightColour { 0xFF56605A };
inline const juce::Colour knobDarkColour { 0xFF141E1C };
inline const juce::Colour knobRingColour { 0xFF68756D };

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
