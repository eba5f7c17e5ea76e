// This platform's module against the other platform's, through the reference folder (--reference):
// the Windows and the arm64 builds run them against what the x86-64 Linux module wrote there
// (vorn_module_tests --write-reference), and the Linux module then loads the states they left.
//
// The modules are built from the same sources with the same compiler family and no contraction
// into fused multiply-adds (SSE2 arithmetic on x86-64; on arm64 the build forbids the fusing), on the
// same JUCE, so their audio, their saved states and what they list to a host are the same bit for
// bit. A difference is a fault to be found (a C library function that rounds differently, code
// generation), never a tolerance to be widened.

#include "module/ModuleTestSupport.h"

#include <cmath>
#include <sstream>

using namespace vorn::moduletest;

namespace
{
class CrossPlatform : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (paths().reference.empty())
            GTEST_SKIP() << "no folder of the other platform's results given (--reference)";
        ASSERT_TRUE (module.isLoaded()) << module.error();
    }

    vorn::modulehost::Module module { paths().module };
};

/** Audio equal to the other module's bit for bit, and not silent, so that equality means
    something. */
void expectSameAudio (const std::vector<float>& output, const std::vector<float>& reference, const std::string& what)
{
    ASSERT_FALSE (reference.empty()) << what << ": the other module's render";
    ASSERT_EQ (output.size(), reference.size()) << what;

    float largest = 0.0f, peak = 0.0f;
    size_t inexact = 0;
    for (size_t i = 0; i < output.size(); ++i)
    {
        largest = std::max (largest, std::abs (output[i] - reference[i]));
        peak = std::max (peak, std::abs (reference[i]));
        inexact += output[i] != reference[i] ? 1 : 0;
    }
    EXPECT_EQ (inexact, 0u) << what << ": samples that differ from the " << otherPlatform() << " module's (largest difference " << largest << ")";
    EXPECT_GT (peak, 0.1f) << what << ": the reference is sound, not silence";
}

std::string asText (const Bytes& bytes) { return std::string (bytes.begin(), bytes.end()); }
} // namespace

TEST_F (CrossPlatform, ParametersAreTheOtherModules)
{
    vorn::modulehost::Instance fresh (module);
    ASSERT_TRUE (fresh.isValid());
    const auto reference = asText (readBytes (referenceFile ("parameters", otherPlatform(), "txt")));
    ASSERT_FALSE (reference.empty()) << "the other module's listing";
    EXPECT_EQ (parameterListing (fresh), reference) << "IDs, titles, units, flags, defaults and texts";
}

TEST_F (CrossPlatform, AFreshInstanceHoldsTheOtherModulesSettings)
{
    vorn::modulehost::Instance fresh (module);
    ASSERT_TRUE (fresh.isValid());
    const auto reference = readBytes (referenceFile ("default", otherPlatform(), "state"));
    ASSERT_FALSE (reference.empty()) << "the other module's state";
    EXPECT_EQ (asText (fresh.getState()), asText (reference)) << "a fresh instance's state";
}

/** Every case renders as in the other module, bit for bit; the cases with a state start from the
    state the other module saved. This module's render and state stay in the folder, for the other
    platform's StatesOfTheOtherModuleLoad. */
TEST_F (CrossPlatform, AudioIsTheOtherModulesBitForBit)
{
    for (const auto& audioCase : audioCases())
    {
        const std::string name = audioCase.name;
        const auto otherState = readBytes (referenceFile (name, otherPlatform(), "state"));
        ASSERT_FALSE (otherState.empty()) << name << ": the other module's state";

        const auto rendered = renderCase (module, audioCase, audioCase.stateXml != nullptr ? &otherState : nullptr);
        EXPECT_EQ (rendered.latency, expectedLatency) << name;
        expectSameAudio (rendered.output, readFloats (referenceFile (name, otherPlatform(), "out")), name);
        EXPECT_EQ (asText (rendered.savedState), asText (otherState)) << name << ": the state saved after the render";

        EXPECT_TRUE (writeFloats (referenceFile (name, thisPlatform, "out"), rendered.output)
                     && writeBytes (referenceFile (name, thisPlatform, "state"), rendered.savedState))
            << name;
    }
}

/** The states the other module saved load here, are saved again byte for byte, and sound as they
    did there. */
TEST_F (CrossPlatform, StatesOfTheOtherModuleLoad)
{
    for (const auto& audioCase : audioCases())
    {
        if (audioCase.stateXml == nullptr)
            continue;

        const std::string name = audioCase.name;
        const auto otherState = readBytes (referenceFile (name, otherPlatform(), "state"));
        ASSERT_FALSE (otherState.empty()) << name << ": the other module's state";

        vorn::modulehost::Instance instance (module);
        ASSERT_TRUE (instance.setState (otherState)) << name;
        EXPECT_EQ (asText (instance.getState()), asText (otherState)) << name << ": loaded and saved again";

        const auto rendered = renderCase (module, audioCase, &otherState);
        expectSameAudio (rendered.output, readFloats (referenceFile (name, otherPlatform(), "out")), name);
    }
}

/** Each factory preset, loaded as a host loads a .vstpreset, makes this module save the state the
    other module saves after it. */
TEST_F (CrossPlatform, PresetsLoadAsInTheOtherModule)
{
    if (paths().presets.empty())
        GTEST_SKIP() << "no folder of factory presets given (--presets)";

    std::istringstream listing (asText (readBytes (referenceFile ("presets", otherPlatform(), "txt"))));
    int compared = 0;
    for (std::string line; std::getline (listing, line);)
    {
        const auto tab = line.find ('\t');
        ASSERT_NE (tab, std::string::npos) << line;
        const auto name = line.substr (0, tab);
        const auto state = stateAfterPreset (module, paths().presets + "/" + name);
        ASSERT_FALSE (state.empty()) << name << " loads through the SDK's PresetFile";
        EXPECT_EQ (asText (state), asText (fromHex (line.substr (tab + 1)))) << name;
        ++compared;
    }
    EXPECT_EQ (compared, (int) presetFiles (paths().presets).size()) << "every preset of the folder is in the other module's listing";
    EXPECT_EQ (compared, 12);
}
