#include "HostileStates.h"
#include "ReferenceRender.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#if JUCE_LINUX
#include <X11/Xlib.h>
#endif

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#if JUCE_LINUX
namespace
{
/** The editor tests put windows on the display as a host does. JUCE in a plug-in leaves X's
    errors to the host, and Xlib's default handler would end the program at the first harmless
    one (JUCE asks a bare X server such as Xvfb for window manager properties it lacks). */
int ignoreXErrors (Display*, XErrorEvent*) { return 0; }
} // namespace
#endif

namespace
{
/** The fuzzers' seeds near the guards' limits: each hostile state's stored block, as a file of
    FOLDER (emptied first) named after its place in the table and what it is. */
int writeHostileStates (const char* folder)
{
    std::error_code error;
    std::filesystem::remove_all (folder, error);
    std::filesystem::create_directories (folder, error);

    int index = 0;
    for (const auto& hostileState : vorn::hostile::states())
    {
        std::string name = std::to_string (++index) + "-";
        for (const char c : hostileState.name)
            name += std::isalnum ((unsigned char) c) ? c : '-';

        const auto block = vorn::state::storedBlockOf (hostileState.text);
        std::ofstream file (std::filesystem::path (folder) / (name + ".state"), std::ios::binary);
        file.write (block.data(), (std::streamsize) block.size());
        if (! file)
        {
            std::fprintf (stderr, "could not write %s into %s\n", name.c_str(), folder);
            return 1;
        }
    }

    std::printf ("wrote %d states into %s\n", index, folder);
    return 0;
}
} // namespace

// One JUCE initialiser for the whole run: the processor, its parameters and the editor need the
// message manager, and JUCE expects it to outlive everything made in the tests.
int main (int argc, char** argv)
{
    if (argc > 1 && std::strcmp (argv[1], vorn::test::referenceRenderOption) == 0)
        return vorn::test::renderReference (argc - 1, argv + 1);
    if (argc == 3 && std::strcmp (argv[1], "--write-hostile-states") == 0)
        return writeHostileStates (argv[2]);

    ::testing::InitGoogleTest (&argc, argv);
#if JUCE_LINUX
    XSetErrorHandler (ignoreXErrors);
#endif
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
