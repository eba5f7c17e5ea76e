#pragma once

#include "Analysis.h"

#include <juce_graphics/juce_graphics.h>

namespace vorn::render
{

/** Draws the magnitude of left and right and their phase difference on a log frequency axis. */
juce::Image drawPhasePlot (const FrequencyResponse& response, const juce::String& title, const juce::String& subtitle);

} // namespace vorn::render
