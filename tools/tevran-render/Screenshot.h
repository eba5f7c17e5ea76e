#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vorn::render
{

/** Opens the plug-in's own window through the host interface on the current display, lets it
    paint, and gives a picture of it. Gives an invalid image and an error when there is no
    display or no window. */
juce::Image screenshotOfEditor (juce::AudioPluginInstance& plugin, juce::String& error);

/** Xlib must be told before its first use that more than one thread may call it: the plug-in's
    own copy of JUCE shares the library with the host. */
void prepareDisplayForScreenshots();

} // namespace vorn::render
