// The module's audio, saved states and factory presets, as a host meets them through the VST3
// interfaces: what holds for the module of every platform.

#include "HostileStates.h"
#include "module/ModuleTestSupport.h"

#include <cmath>

using namespace vorn::moduletest;

namespace
{
class ModuleAudio : public ::testing::TestWithParam<AudioCase>
{
};

std::string caseName (const ::testing::TestParamInfo<AudioCase>& info)
{
    std::string name = info.param.name;
    for (auto& c : name)
        if (c == '-')
            c = '_';
    return name;
}
} // namespace

TEST_P (ModuleAudio, RendersAtTheReportedLatency)
{
    const auto& audioCase = GetParam();
    vorn::modulehost::Module module (paths().module);
    ASSERT_TRUE (module.isLoaded()) << module.error();

    const auto state = audioCase.stateXml != nullptr ? storedBlock (audioCase.stateXml) : Bytes();
    const auto rendered = renderCase (module, audioCase, audioCase.stateXml != nullptr ? &state : nullptr);
    ASSERT_EQ (rendered.output.size(), (size_t) caseLength * 2) << "the instance rendered every block";
    EXPECT_EQ (rendered.latency, expectedLatency);

    float peak = 0.0f;
    size_t notFinite = 0;
    for (auto s : rendered.output)
    {
        peak = std::max (peak, std::abs (s));
        notFinite += std::isfinite (s) ? 0 : 1;
    }
    EXPECT_EQ (notFinite, 0u);
    EXPECT_GT (peak, 0.1f) << "the output is sound, not silence";

    if (audioCase.bypassed)
    {
        // Bypassed, the output is the input, late by exactly the latency.
        const auto input = inputFor (audioCase);
        size_t wrong = 0;
        for (int channel = 0; channel < 2; ++channel)
            for (int i = expectedLatency; i < caseLength; ++i)
                wrong += rendered.output[(size_t) (channel * caseLength + i)] != input[(size_t) (channel * caseLength + i - expectedLatency)] ? 1 : 0;
        EXPECT_EQ (wrong, 0u) << "samples that are not the input delayed by the latency";
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, ModuleAudio, ::testing::ValuesIn (audioCases()), caseName);

TEST (ModuleState, AFreshInstanceSavesTheStoredBlockOfTheCurrentCircuitOnOneLine)
{
    vorn::modulehost::Module module (paths().module);
    vorn::modulehost::Instance fresh (module);
    ASSERT_TRUE (fresh.isValid()) << module.error();

    const auto state = fresh.getState();
    ASSERT_GT (state.size(), 9u) << "the stored block has a header";
    std::uint32_t magic = 0, length = 0;
    for (int i = 3; i >= 0; --i)
    {
        magic = (magic << 8) | (std::uint8_t) state[(size_t) i];
        length = (length << 8) | (std::uint8_t) state[(size_t) (4 + i)];
    }
    EXPECT_EQ (magic, 0x21324356u);
    const std::string text (state.data() + 8, std::min<size_t> (length, state.size() - 8));
    const auto tree = text.find ("<VORN_TEVRAN_STEREO ");
    EXPECT_TRUE (tree == 0 || (tree != std::string::npos && text.rfind ("<?xml ", 0) == 0)) << text;
    EXPECT_EQ (text.find ('\n'), std::string::npos) << text;

    const auto settings = settingsOf (state);
    EXPECT_EQ (settings.circuitRevision, 2) << "a new instance runs the 245F circuit";
    EXPECT_EQ (settings.values.size(), 8u) << text;
}

TEST (ModuleState, ARestoredStateIsSavedAgainWithTheSameSettings)
{
    vorn::modulehost::Module module (paths().module);
    for (const auto& audioCase : audioCases())
    {
        if (audioCase.stateXml == nullptr)
            continue;

        vorn::modulehost::Instance instance (module);
        ASSERT_TRUE (instance.isValid()) << module.error();
        ASSERT_TRUE (instance.setState (storedBlock (audioCase.stateXml))) << audioCase.name;
        const auto saved = instance.getState();

        // The state names some parameters; the others keep their factory settings.
        const auto restored = settingsOf (storedBlock (audioCase.stateXml));
        const auto settings = settingsOf (saved);
        EXPECT_EQ (settings.circuitRevision, restored.circuitRevision) << audioCase.name;
        EXPECT_EQ (settings.values.size(), 8u) << audioCase.name;
        for (const auto& [id, value] : restored.values)
            EXPECT_PRED2 (sameSetting, settings.values.at (id), value) << audioCase.name << ": " << id;

        // Saved, loaded into another instance and saved again: the same bytes.
        vorn::modulehost::Instance again (module);
        ASSERT_TRUE (again.setState (saved)) << audioCase.name;
        EXPECT_EQ (again.getState(), saved) << audioCase.name;
    }
}

TEST (ModuleState, StatesThatWouldTakeTheHostDownAreRefusedAndWhatLoadsSavesAgain)
{
    // The hostile states of the in-process tests, handed to the module as a host hands a project's
    // state over (IComponent::setState, then the controller), and inside a .vstpreset: nothing
    // crashes (on Windows, whose threads have smaller stacks, too), a refused state leaves the
    // instance as it was, and a state that loads saves one that another instance loads alike.
    vorn::modulehost::Module module (paths().module);
    vorn::modulehost::Instance instance (module);
    ASSERT_TRUE (instance.isValid()) << module.error();
    const auto fresh = instance.getState();

    for (const auto& hostileState : vorn::hostile::states())
    {
        SCOPED_TRACE (hostileState.name);
        const auto block = vorn::state::storedBlockOf (hostileState.text);
        const Bytes state (block.begin(), block.end());

        ASSERT_TRUE (instance.setState (fresh));
        // The wrapper reads every non-empty stream; whether the plug-in took the state shows in
        // what it saves.
        EXPECT_TRUE (instance.setState (state));
        const auto saved = instance.getState();
        EXPECT_EQ (stateAfterPresetHolding (module, state), saved) << "a .vstpreset holding the state";

        if (! hostileState.loads)
        {
            EXPECT_EQ (saved, fresh);
            continue;
        }

        const auto settings = settingsOf (saved);
        EXPECT_EQ (settings.circuitRevision, 1);
        EXPECT_EQ (settings.values.size(), 8u);
        EXPECT_EQ (settings.values.count ("width") == 1 ? settings.values.at ("width") : 0.0, 12.0);

        vorn::modulehost::Instance again (module);
        ASSERT_TRUE (again.setState (saved));
        EXPECT_EQ (again.getState(), saved);
    }
}

TEST (ModulePresets, EveryFactoryPresetLoadsAsAHostLoadsIt)
{
    if (paths().presets.empty())
        GTEST_SKIP() << "no folder of factory presets given (--presets)";

    const auto names = presetFiles (paths().presets);
    ASSERT_EQ (names.size(), 12u) << paths().presets;

    vorn::modulehost::Module module (paths().module);
    for (const auto& name : names)
    {
        const auto state = stateAfterPreset (module, paths().presets + "/" + name);
        ASSERT_FALSE (state.empty()) << name << " loads through the SDK's PresetFile";
        const auto settings = settingsOf (state);
        EXPECT_TRUE (settings.circuitRevision == 1 || settings.circuitRevision == 2) << name;
        EXPECT_EQ (settings.values.size(), 8u) << name << ": a preset sets every parameter";
    }
}
