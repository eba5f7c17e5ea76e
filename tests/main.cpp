#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>

namespace
{
    /** The editor tests put windows on the display as a host does. JUCE in a plug-in leaves X's
        errors to the host, and Xlib's default handler would end the program at the first harmless
        one (JUCE asks a bare X server such as Xvfb for window manager properties it lacks). */
    int ignoreXErrors (Display*, XErrorEvent*) { return 0; }
} // namespace

// One JUCE initialiser for the whole run: the processor, its parameters and the editor need the
// message manager, and JUCE expects it to outlive everything made in the tests.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    XSetErrorHandler (ignoreXErrors);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
