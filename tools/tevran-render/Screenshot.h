#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vorn::render
{

/** Opens the plug-in's own window through the host interface on the current display, lets it
    paint, and gives a picture of it. With a scale other than 1 the host then asks the open view
    for that content scale, as a host does on a high-density screen, and the picture is taken of
    what the plug-in's window has become. Gives an invalid image and an error when there is no
    display or no window, or when the window does not fit on the display's screen. */
juce::Image screenshotOfEditor (juce::AudioPluginInstance& plugin, float scale, juce::String& error);

/** Xlib must be told before its first use that more than one thread may call it: the plug-in's
    own copy of JUCE shares the library with the host. */
void prepareDisplayForScreenshots();

} // namespace vorn::render
