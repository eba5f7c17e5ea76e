#include "ReferenceRender.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#if JUCE_LINUX
#include <X11/Xlib.h>
#endif

#include <cstring>

#if JUCE_LINUX
namespace
{
/** The editor tests put windows on the display as a host does. JUCE in a plug-in leaves X's
    errors to the host, and Xlib's default handler would end the program at the first harmless
    one (JUCE asks a bare X server such as Xvfb for window manager properties it lacks). */
int ignoreXErrors (Display*, XErrorEvent*) { return 0; }
} // namespace
#endif

// One JUCE initialiser for the whole run: the processor, its parameters and the editor need the
// message manager, and JUCE expects it to outlive everything made in the tests.
int main (int argc, char** argv)
{
    if (argc > 1 && std::strcmp (argv[1], vorn::test::referenceRenderOption) == 0)
        return vorn::test::renderReference (argc - 1, argv + 1);

    ::testing::InitGoogleTest (&argc, argv);
#if JUCE_LINUX
    XSetErrorHandler (ignoreXErrors);
#endif
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
