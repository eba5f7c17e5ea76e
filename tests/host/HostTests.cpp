// The built module as a DAW sees it: loaded through JUCE's VST3 hosting from the bundle.

#include "PinnedHostView.h"
#include "dsp/ExactComparison.h"
#include "host/HostSession.h"

#include <gtest/gtest.h>

#include <random>

namespace vorn::host
{
namespace
{
    const juce::File bundle { juce::String (VORN_DEFAULT_PLUGIN) };
    const juce::File referenceRenderer { juce::String (VORN_REFERENCE_RENDERER) };
    constexpr int latency = 60;

    std::unique_ptr<HostSession> loadModule()
    {
        juce::String error;
        auto session = HostSession::load (bundle, error);
        EXPECT_NE (session, nullptr) << error;
        return session;
    }

    juce::AudioBuffer<float> noise (int channels, int length, unsigned seed)
    {
        juce::AudioBuffer<float> buffer (channels, length);
        std::mt19937 generator (seed);
        std::uniform_real_distribution<float> distribution (-0.9f, 0.9f);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < length; ++i)
                buffer.setSample (c, i, distribution (generator));
        return buffer;
    }

    juce::MemoryBlock storedBlock (const juce::String& xmlText)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xmlText), block);
        return block;
    }

    /** Renders through the plug-in's processor in another process that links the same shared
        code as the module (the in-process test program, asked to render): the reference for the
        hosted module. */
    juce::AudioBuffer<float> renderInProcess (const juce::AudioBuffer<float>& input, double rate, int blockSize, const juce::MemoryBlock* state,
                                              bool bypassed)
    {
        juce::TemporaryFile inputFile (".raw"), outputFile (".raw"), stateFile (".state");
        {
            juce::FileOutputStream stream (inputFile.getFile());
            for (int c = 0; c < input.getNumChannels(); ++c)
                stream.write (input.getReadPointer (c), (size_t) input.getNumSamples() * sizeof (float));
        }
        if (state != nullptr)
            stateFile.getFile().replaceWithData (state->getData(), state->getSize());

        juce::ChildProcess child;
        const juce::StringArray args { referenceRenderer.getFullPathName(),
                                       "--reference-render",
                                       inputFile.getFile().getFullPathName(),
                                       outputFile.getFile().getFullPathName(),
                                       juce::String (input.getNumChannels()),
                                       juce::String (rate),
                                       juce::String (blockSize),
                                       state != nullptr ? stateFile.getFile().getFullPathName() : juce::String ("-"),
                                       bypassed ? "1" : "0" };
        EXPECT_TRUE (child.start (args));
        child.waitForProcessToFinish (60000);
        EXPECT_EQ (child.getExitCode(), 0u);

        juce::MemoryBlock raw;
        outputFile.getFile().loadFileAsData (raw);
        juce::AudioBuffer<float> output (2, input.getNumSamples());
        EXPECT_EQ (raw.getSize(), (size_t) (2 * input.getNumSamples()) * sizeof (float));
        if (raw.getSize() == (size_t) (2 * input.getNumSamples()) * sizeof (float))
            for (int c = 0; c < 2; ++c)
                output.copyFrom (c, 0, static_cast<const float*> (raw.getData()) + c * input.getNumSamples(), input.getNumSamples());
        return output;
    }

    std::unique_ptr<juce::XmlElement> pluginXml (HostSession& session)
    {
        const auto block = withoutWrapperTrailer (session.componentState());
        return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    }
} // namespace

TEST (Hosted, WhatTheHostSees)
{
    auto session = loadModule();
    ASSERT_NE (session, nullptr);
    const auto& description = session->description();
    EXPECT_EQ (description.name, "VORN Tevran Stereo");
    EXPECT_EQ (description.descriptiveName, "VORN Tevran Stereo");
    EXPECT_EQ (description.manufacturerName, "VORN Audio Lab");
    EXPECT_EQ (description.version, "0.3.1");
    EXPECT_EQ (description.category, "Fx");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_FALSE (description.isInstrument);

    // The buses, as the instance has them. (The description's channel counts are not the place
    // to look: a host may describe a module from its moduleinfo.json, without loading it, and
    // JUCE's host then leaves them at 0.)
    auto& plugin = session->plugin();
    ASSERT_EQ (plugin.getBusCount (true), 1);
    ASSERT_EQ (plugin.getBusCount (false), 1);
    EXPECT_EQ (plugin.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (plugin.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (plugin.getTotalNumInputChannels(), 2);
    EXPECT_EQ (plugin.getTotalNumOutputChannels(), 2);

    session->prepare (48000.0, 512);
    EXPECT_EQ (session->latencySamples(), latency);
    EXPECT_DOUBLE_EQ (session->plugin().getTailLengthSeconds(), 0.05);

    // The pinned parameters in host order, then the host's bypass. JUCE's hosting counts a
    // switch's two positions as its steps, and a continuous knob's as its default.
    const auto& parameters = session->plugin().getParameters();
    ASSERT_EQ (parameters.size(), pinned::numPinnedParameters + 1);
    for (int i = 0; i < pinned::numPinnedParameters; ++i)
    {
        const auto& pin = pinned::hostView[i];
        auto* parameter = parameters[i];
        SCOPED_TRACE (pin.id);
        // The host reaches each parameter by the ID it derives from the plug-in's ID string.
        EXPECT_EQ (session->parameter (pin.id), parameter);
        EXPECT_EQ (parameter->getName (100), pin.name);
        EXPECT_EQ (parameter->getLabel(), pin.unit);
        EXPECT_EQ (parameter->getNumSteps(), pin.isSwitch() ? 2 : juce::AudioProcessor::getDefaultNumParameterSteps());
        EXPECT_EQ (parameter->getText (0.0f, 64), pin.textAtMinimum);
        EXPECT_EQ (parameter->getText (1.0f, 64), pin.textAtMaximum);
        EXPECT_EQ (parameter->getText (parameter->getDefaultValue(), 64), pin.textAtDefault);
        EXPECT_EQ (parameter->getCurrentValueAsText(), pin.textAtDefault);
        EXPECT_FLOAT_EQ (parameter->getDefaultValue(), parameter->getValue());
    }
    EXPECT_EQ (parameters.getLast(), session->plugin().getBypassParameter());
    EXPECT_EQ (parameters.getLast()->getName (100), "Bypass");
}

TEST (Hosted, BusLayouts)
{
    auto session = loadModule();
    ASSERT_NE (session, nullptr);
    auto& plugin = session->plugin();

    struct Case
    {
        juce::AudioChannelSet input, output;
        bool accepted;
    };
    const Case cases[] = {
        { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(), true },
        { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), true },
        { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono(), false },
        { juce::AudioChannelSet::createLCR(), juce::AudioChannelSet::stereo(), false },
        { juce::AudioChannelSet::mono(), juce::AudioChannelSet::create5point1(), false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        EXPECT_EQ (plugin.checkBusesLayoutSupported (layout), c.accepted) << c.input.getDescription() << " -> " << c.output.getDescription();
    }
}

TEST (Hosted, AudioEqualsTheInProcessProcessor)
{
    const auto legacyState = storedBlock ("<VORN_TEVRAN_STEREO circuitRevision=\"1\">"
                                          "<PARAM id=\"width\" value=\"120\"/><PARAM id=\"range\" value=\"900\"/></VORN_TEVRAN_STEREO>");
    const auto tunedState = storedBlock ("<VORN_TEVRAN_STEREO circuitRevision=\"2\"><PARAM id=\"gain\" value=\"6\"/>"
                                         "<PARAM id=\"low\" value=\"1.5\"/><PARAM id=\"high\" value=\"9\"/>"
                                         "<PARAM id=\"mono\" value=\"0\"/><PARAM id=\"headroom\" value=\"1\"/></VORN_TEVRAN_STEREO>");

    struct Case
    {
        const char* what;
        int channels;
        double rate;
        int block;
        const juce::MemoryBlock* state;
        bool bypassed;
    };
    const Case cases[] = {
        { "245F, defaults", 2, 48000.0, 512, nullptr, false },          { "245F, tuned and loud", 2, 44100.0, 256, &tunedState, false },
        { "245F, mono input", 1, 96000.0, 480, nullptr, false },        { "legacy", 2, 48000.0, 512, &legacyState, false },
        { "legacy, mono input", 1, 48000.0, 128, &legacyState, false }, { "bypassed", 2, 48000.0, 512, nullptr, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto input = noise (c.channels, 20000, 7);
        if (c.state == &tunedState)
            input.applyGain (3.0f);

        auto session = loadModule();
        ASSERT_NE (session, nullptr);
        ASSERT_TRUE (session->setInputChannels (c.channels));
        if (c.state != nullptr)
            session->setComponentState (*c.state);
        session->setBypassed (c.bypassed);
        session->prepare (c.rate, c.block);

        const auto hosted = session->process (input);
        const auto reference = renderInProcess (input, c.rate, c.block, c.state, c.bypassed);

        int differences = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
                differences += vorn::exactlyEqual (hosted.getSample (ch, i), reference.getSample (ch, i)) ? 0 : 1;
        EXPECT_EQ (differences, 0);

        // Not silence: the comparison means something.
        EXPECT_GT (hosted.getMagnitude (0, latency, input.getNumSamples() - latency), 0.1f);
    }
}

TEST (Hosted, BypassGivesTheInputSixtySamplesLate)
{
    for (int channels : { 2, 1 })
    {
        auto session = loadModule();
        ASSERT_NE (session, nullptr);
        ASSERT_TRUE (session->setInputChannels (channels));
        session->setBypassed (true);
        session->prepare (48000.0, 300);

        const auto input = noise (channels, 5000, 9);
        const auto output = session->process (input);
        for (int ch = 0; ch < 2; ++ch)
        {
            const int source = channels == 1 ? 0 : ch;
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_EQ (output.getSample (ch, i), i < latency ? 0.0f : input.getSample (source, i - latency)) << ch << ", " << i;
        }
    }
}

TEST (Hosted, StateThroughTheHost)
{
    auto first = loadModule();
    ASSERT_NE (first, nullptr);
    first->prepare (48000.0, 512);
    first->setNormalisedParameter ("gain", 0.8f);
    first->setNormalisedParameter ("range", 0.25f);
    first->setNormalisedParameter ("mono", 1.0f);
    HostSession::runMessageLoop (20);
    const auto saved = first->componentState();

    auto xml = pluginXml (*first);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("circuitRevision"), 2);
    EXPECT_NEAR (xml->getChildByAttribute ("id", "gain")->getDoubleAttribute ("value"), 8.0, 1.0e-4);

    // Into a new instance: the same parameters and circuit.
    auto second = loadModule();
    ASSERT_NE (second, nullptr);
    second->setComponentState (saved);
    second->prepare (48000.0, 512);
    for (const char* id : { "width", "range", "gain", "separation", "low", "high", "mono", "headroom" })
        EXPECT_NEAR (second->parameter (id)->getValue(), first->parameter (id)->getValue(), 1.0e-6f) << id;

    // What the host gets back after loading a state is what it loaded, byte for byte.
    EXPECT_EQ (second->componentState(), saved);

    // A revision-1 state written by hand runs the legacy network: at width 0 it passes each
    // channel through, sixty samples late.
    auto legacy = loadModule();
    ASSERT_NE (legacy, nullptr);
    legacy->setComponentState (storedBlock ("<VORN_TEVRAN_STEREO circuitRevision=\"1\"><PARAM id=\"width\" value=\"0\"/></VORN_TEVRAN_STEREO>"));
    legacy->prepare (48000.0, 512);
    EXPECT_EQ (pluginXml (*legacy)->getIntAttribute ("circuitRevision"), 1);
    EXPECT_EQ (legacy->parameter ("width")->getCurrentValueAsText(), "0.0");

    const auto input = noise (2, 4000, 11);
    const auto output = legacy->process (input);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = latency; i < input.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i - latency)) << ch << ", " << i;

    // Saving it again keeps the legacy network.
    auto reloaded = loadModule();
    ASSERT_NE (reloaded, nullptr);
    reloaded->setComponentState (legacy->componentState());
    EXPECT_EQ (pluginXml (*reloaded)->getIntAttribute ("circuitRevision"), 1);
}

} // namespace vorn::host
