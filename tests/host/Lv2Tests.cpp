// The LV2 plug-in as Linux hosts see it: described by lv2info (Debian's lilv-utils), and run and
// its state saved and restored through JUCE's LV2 hosting (lilv underneath), by tevran-render and
// in-process. Debian's command-line renderers cannot run it: lv2apply takes no atom ports, which
// JUCE's LV2 plug-ins have for their parameters, and lv2file does not offer the features they
// require (URID map, options, bounded block length).

#include "CommandLineTestSupport.h"
#include "HostileStates.h"
#include "PinnedHostView.h"
#include "dsp/ExactComparison.h"
#include "host/HostSession.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>

namespace vorn::host
{
namespace
{
    const juce::File lv2Bundle { juce::String (VORN_LV2_BUNDLE) };
    const juce::String lv2Uri { VORN_LV2_URI };
    const juce::File vst3Bundle { juce::String (VORN_DEFAULT_PLUGIN) };
    const juce::File renderer { juce::String (VORN_RENDER_TOOL) };
    constexpr int latency = 60;

    using namespace test;

    /** Samples that differ between two renders, from a frame on, over the length of the shorter. */
    int differences (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int from = 0)
    {
        int count = 0;
        const int length = juce::jmin (a.getNumSamples(), b.getNumSamples());
        for (int c = 0; c < 2; ++c)
            for (int i = from; i < length; ++i)
                count += exactlyEqual (a.getSample (c, i), b.getSample (c, i)) ? 0 : 1;
        return count;
    }

    juce::AudioBuffer<float> noise (int length)
    {
        juce::AudioBuffer<float> buffer (2, length);
        juce::Random random (77);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
                buffer.setSample (c, i, random.nextFloat() * 1.6f - 0.8f);
        return buffer;
    }

    class Lv2 : public TestInFolder
    {
    protected:
        Lv2() : TestInFolder ("vorn-lv2-test") {}

        /** A command run in the test's folder, with LV2_PATH set to the folder of the built
            bundle, as for a user who installed it there. */
        CommandResult run (const juce::StringArray& command) const
        {
            return runCommand (command, directory, "LV2_PATH=" + lv2Bundle.getParentDirectory().getFullPathName().quoted ('\'') + " ");
        }

        /** tevran-render in float, through the VST3 module unless told another plug-in. */
        CommandResult render (const juce::StringArray& arguments) const
        {
            juce::StringArray command { renderer.getFullPathName(), "-q", "--bits", "32" };
            command.addArray (arguments);
            return run (command);
        }
    };
} // namespace

TEST_F (Lv2, WhatLv2InfoSees)
{
    const auto described = run ({ "lv2info", lv2Uri });
    ASSERT_EQ (described.exitCode, 0) << described.output;
    const auto& info = described.output;

    EXPECT_TRUE (info.startsWith (lv2Uri)) << info;
    EXPECT_TRUE (info.contains ("Name:              VORN Tevran Stereo")) << info;
    EXPECT_TRUE (info.contains ("Class:             Plugin")) << info;
    EXPECT_TRUE (info.contains ("Author:            VORN Audio Lab")) << info;

    // The ports, each as lv2info describes it after its "Port N:" line.
    std::map<juce::String, juce::String> ports; // by symbol
    juce::StringArray symbolsInOrder;
    auto rest = info.fromFirstOccurrenceOf ("\tPort 0:", false, false);
    for (int index = 1; rest.isNotEmpty(); ++index)
    {
        const auto next = "\tPort " + juce::String (index) + ":";
        const auto port = rest.upToFirstOccurrenceOf (next, false, false);
        const auto symbol = port.fromFirstOccurrenceOf ("Symbol:", false, false).upToFirstOccurrenceOf ("\n", false, false).trim();
        ports[symbol] = port;
        symbolsInOrder.add (symbol);
        rest = rest.fromFirstOccurrenceOf (next, false, false);
    }

    // Two audio inputs and two audio outputs, left and right.
    for (const char* symbol : { "audio_in_1", "audio_in_2", "audio_out_1", "audio_out_2" })
    {
        SCOPED_TRACE (symbol);
        EXPECT_TRUE (ports[symbol].contains ("lv2core#AudioPort")) << info;
        EXPECT_TRUE (ports[symbol].contains (juce::String (symbol).contains ("in") ? "lv2core#InputPort" : "lv2core#OutputPort"));
    }

    // The latency comes out through its own output port, which the host knows as such.
    const auto& latencyPort = ports["latency"];
    EXPECT_TRUE (latencyPort.contains ("lv2core#ControlPort") && latencyPort.contains ("lv2core#OutputPort")) << latencyPort;
    EXPECT_TRUE (latencyPort.contains ("Designation: http://lv2plug.in/ns/lv2core#latency")) << latencyPort;
    EXPECT_TRUE (info.contains ("Has latency:       yes, reported by port " + juce::String (symbolsInOrder.indexOf ("latency")))) << info;

    // The host's bypass is the lv2:enabled port, on by default.
    const auto& enabledPort = ports["enabled"];
    EXPECT_TRUE (enabledPort.contains ("lv2core#ControlPort") && enabledPort.contains ("lv2core#InputPort")) << enabledPort;
    EXPECT_TRUE (enabledPort.contains ("Designation: http://lv2plug.in/ns/lv2core#enabled")) << enabledPort;
    EXPECT_TRUE (enabledPort.contains ("Default:     1.000000")) << enabledPort;
}

TEST_F (Lv2, TheHostSeesThePinnedParametersWithTheirRangesAndDefaults)
{
    // JUCE's LV2 plug-in declares its parameters as LV2 parameters (patch:writable), with their
    // ranges and defaults in the plug-in's own units; an LV2 host shows them as those numbers,
    // without the VST3 texts and units. The description writes a number with up to six
    // significant digits (3.5825 for the Gain knob's default, 3.5825028).
    const auto description = lv2Bundle.getChildFile ("dsp.ttl").loadFileAsString();
    ASSERT_TRUE (description.isNotEmpty()) << lv2Bundle.getFullPathName();

    juce::String error;
    auto lv2 = HostSession::loadLv2 (lv2Bundle, lv2Uri, error);
    ASSERT_NE (lv2, nullptr) << error;
    EXPECT_EQ (lv2->plugin().getParameters().size(), pinned::numPinnedParameters + 1) << "the pinned parameters and the host's bypass";

    auto sameNumber = [] (const juce::String& text, float pinned)
    { return text.containsOnly ("-0123456789.") && std::abs (text.getDoubleValue() - pinned) <= 1.0e-5 * std::max (1.0f, std::abs (pinned)); };
    auto numberAfter = [] (const juce::String& block, const char* key)
    { return block.fromFirstOccurrenceOf (juce::String (key) + " ", false, false).initialSectionContainingOnly ("-0123456789."); };

    for (const auto& pin : pinned::hostView)
    {
        SCOPED_TRACE (pin.id);
        const auto block =
            description.fromFirstOccurrenceOf (juce::String ("plug:") + pin.id + "\n", false, false).upToFirstOccurrenceOf (" .\n", false, false);
        ASSERT_TRUE (block.contains ("a lv2:Parameter")) << description;
        EXPECT_TRUE (block.contains (juce::String ("rdfs:label \"") + pin.name + "\"")) << block;
        EXPECT_TRUE (sameNumber (numberAfter (block, "lv2:minimum"), pin.minimum)) << block;
        EXPECT_TRUE (sameNumber (numberAfter (block, "lv2:maximum"), pin.maximum)) << block;
        EXPECT_TRUE (sameNumber (numberAfter (block, "lv2:default"), pin.defaultValue)) << block;

        auto* parameter = lv2->parameter (pin.id);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getName (100), pin.name);
        EXPECT_EQ (parameter->isBoolean(), pin.isSwitch());
        if (pin.isSwitch())
        {
            EXPECT_EQ (parameter->getText (0.0f, 64), pin.textAtMinimum);
            EXPECT_EQ (parameter->getText (1.0f, 64), pin.textAtMaximum);
            EXPECT_EQ (parameter->getCurrentValueAsText(), pin.textAtDefault);
        }
        else
        {
            EXPECT_TRUE (sameNumber (parameter->getText (0.0f, 64), pin.minimum)) << parameter->getText (0.0f, 64);
            EXPECT_TRUE (sameNumber (parameter->getText (1.0f, 64), pin.maximum)) << parameter->getText (1.0f, 64);
            EXPECT_TRUE (sameNumber (parameter->getCurrentValueAsText(), pin.defaultValue)) << parameter->getCurrentValueAsText();
        }
    }
}

TEST_F (Lv2, RendersWhatTheVst3ModuleRenders)
{
    auto mono = noise (24000);
    mono.setSize (1, 24000, true);
    writeWav (file ("mono.wav"), mono, 44100.0, 32);

    // Settings reach an LV2 plug-in in its first cycle, after it was activated, and it glides into
    // them as into automation; from then on the two sound the same. Without settings to reach it,
    // the two are equal from the first sample.
    const juce::String legacyState = "<VORN_TEVRAN_STEREO circuitRevision=\"1\"><PARAM id=\"width\" value=\"140\"/>"
                                     "<PARAM id=\"range\" value=\"1000\"/></VORN_TEVRAN_STEREO>";
    juce::MemoryBlock legacyBlock;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (legacyState), legacyBlock);
    ASSERT_TRUE (file ("legacy.state").replaceWithData (legacyBlock.getData(), legacyBlock.getSize()));

    struct Case
    {
        juce::StringArray options;
        int equalFrom;
    };
    const Case cases[] = {
        { {}, 0 },
        { { "--bypass" }, 0 },
        { { "mono.wav" }, 0 },
        { { "--set", "width=140", "--set", "low=1", "--set", "headroom=off" }, 4800 },
        { { "--load-state", "legacy.state" }, 4800 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.options.joinIntoString (" "));

        auto options = c.options;
        options.addArray ({ "-o", "vst3.wav" });
        ASSERT_EQ (render (options).exitCode, 0);

        options = c.options;
        options.addArray ({ "-o", "lv2.wav", "--plugin", lv2Bundle.getFullPathName() });
        const auto lv2Run = render (options);
        ASSERT_EQ (lv2Run.exitCode, 0) << lv2Run.output;

        const auto lv2 = readWav (file ("lv2.wav")).samples;
        const auto vst3 = readWav (file ("vst3.wav")).samples;
        ASSERT_EQ (lv2.getNumChannels(), 2);
        ASSERT_EQ (lv2.getNumSamples(), vst3.getNumSamples());
        EXPECT_EQ (differences (lv2, vst3, c.equalFrom), 0);
        EXPECT_GT (lv2.getMagnitude (0, lv2.getNumSamples()), 0.05f);
    }
}

TEST_F (Lv2, LatencyReachesTheHost)
{
    juce::String error;
    auto lv2 = HostSession::loadLv2 (lv2Bundle, lv2Uri, error);
    ASSERT_NE (lv2, nullptr) << error;
    lv2->setInputChannels (2);
    lv2->prepare (48000.0, 256);
    EXPECT_EQ (lv2->latencySamples(), latency);
}

TEST_F (Lv2, StatesMoveBetweenTheFormats)
{
    juce::String error;
    auto lv2 = HostSession::loadLv2 (lv2Bundle, lv2Uri, error);
    ASSERT_NE (lv2, nullptr) << error;
    auto vst3 = HostSession::load (vst3Bundle, error);
    ASSERT_NE (vst3, nullptr) << error;

    // The LV2 state holds the plug-in's stored block itself: for a fresh instance the very bytes
    // the VST3 module stores (without its wrapper's trailer).
    EXPECT_EQ (lv2->componentState(), withoutWrapperTrailer (vst3->componentState()));

    // A state saved by the VST3 module, with other settings and the legacy circuit, loads into
    // the LV2 plug-in, which then saves the same block again.
    const juce::String xml = "<VORN_TEVRAN_STEREO circuitRevision=\"1\"><PARAM id=\"width\" value=\"140\"/>"
                             "<PARAM id=\"range\" value=\"1000\"/><PARAM id=\"mono\" value=\"1\"/></VORN_TEVRAN_STEREO>";
    juce::MemoryBlock handMade;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xml), handMade);
    vst3->setComponentState (handMade);
    const auto vst3Block = withoutWrapperTrailer (vst3->componentState());
    ASSERT_TRUE (juce::String::fromUTF8 (static_cast<const char*> (vst3Block.getData()) + 8, (int) vst3Block.getSize() - 8)
                     .contains ("id=\"width\" value=\"140"));

    lv2->setComponentState (vst3Block);
    EXPECT_EQ (lv2->componentState(), vst3Block);

    // And back, as an LV2 host stores it: the LV2 state (Turtle text) into a second LV2 instance,
    // and the block inside it into a VST3 instance.
    juce::MemoryBlock lv2State;
    lv2->plugin().getStateInformation (lv2State);
    auto lv2Again = HostSession::loadLv2 (lv2Bundle, lv2Uri, error);
    ASSERT_NE (lv2Again, nullptr) << error;
    lv2Again->plugin().setStateInformation (lv2State.getData(), (int) lv2State.getSize());
    HostSession::runMessageLoop (20);
    EXPECT_EQ (lv2Again->componentState(), vst3Block);

    auto vst3Again = HostSession::load (vst3Bundle, error);
    ASSERT_NE (vst3Again, nullptr) << error;
    vst3Again->setComponentState (lv2Again->componentState());
    EXPECT_EQ (withoutWrapperTrailer (vst3Again->componentState()), vst3Block);
}

TEST_F (Lv2, ValuesThatAreNotNumbersLeaveTheParametersWhereTheyWere)
{
    // A host that sends a parameter (or the host's bypass, the plug-in's enabled port) a value that
    // is not a number: the plug-in sounds exactly as if it had not, and holds its settings.
    juce::String error;
    const auto input = noise (12000);
    auto render = [&] (int parameterIndex)
    {
        auto lv2 = HostSession::loadLv2 (lv2Bundle, lv2Uri, error);
        EXPECT_NE (lv2, nullptr) << error;
        if (lv2 == nullptr)
            return std::make_pair (juce::AudioBuffer<float>(), juce::MemoryBlock());
        lv2->prepare (48000.0, 512);
        if (parameterIndex >= 0)
            lv2->plugin().getParameters()[parameterIndex]->setValue (std::numeric_limits<float>::quiet_NaN());
        auto output = lv2->process (input);
        return std::make_pair (output, lv2->componentState());
    };

    const auto [reference, referenceState] = render (-1);
    for (int i = 0; i < (int) pinned::numPinnedParameters + 1; ++i)
    {
        const auto [output, state] = render (i);
        EXPECT_EQ (differences (output, reference), 0) << "parameter " << i;
        EXPECT_EQ (state, referenceState) << "parameter " << i;
    }
}

TEST_F (Lv2, HostileStatesGetTheAnswerTheVst3ModuleGives)
{
    // A damaged or hostile state in an LV2 session (the stored block inside the plug-in's LV2
    // state, in base64) is taken or refused as through the VST3 module: the same block saved
    // after it, and no crash.
    juce::String error;
    auto lv2 = HostSession::loadLv2 (lv2Bundle, lv2Uri, error);
    ASSERT_NE (lv2, nullptr) << error;
    auto vst3 = HostSession::load (vst3Bundle, error);
    ASSERT_NE (vst3, nullptr) << error;
    const auto fresh = lv2->componentState();

    for (const auto& hostileState : hostile::states())
    {
        SCOPED_TRACE (hostileState.name);
        lv2->setComponentState (fresh);
        vst3->setComponentState (fresh);

        const auto block = state::storedBlockOf (hostileState.text);
        const juce::MemoryBlock state (block.data(), block.size());
        lv2->setComponentState (state);
        vst3->setComponentState (state);

        const auto saved = lv2->componentState();
        EXPECT_EQ (saved, withoutWrapperTrailer (vst3->componentState()));
        EXPECT_EQ (saved == fresh, ! hostileState.loads);
    }
}

} // namespace vorn::host
