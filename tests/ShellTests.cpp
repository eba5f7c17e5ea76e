#include "TestSupport.h"

namespace vorn
{
namespace
{
    juce::AudioProcessor::BusesLayout layoutOf (juce::AudioChannelSet input, juce::AudioChannelSet output)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (input);
        layout.outputBuses.add (output);
        return layout;
    }
} // namespace

TEST (Shell, IdentityProgramsTailAndMidi)
{
    Processor p;
    EXPECT_EQ (p.getName(), "VORN Tevran Stereo");
    EXPECT_EQ (p.getTailLengthSeconds(), 0.05);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_FALSE (p.supportsDoublePrecisionProcessing());
    EXPECT_EQ (p.getBypassParameter(), nullptr);

    EXPECT_EQ (p.getNumPrograms(), 1);
    for (int index : { 0, 1, -1 })
        EXPECT_EQ (p.getProgramName (index), "Default");
    p.setCurrentProgram (3);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    p.changeProgramName (0, "Renamed");
    EXPECT_EQ (p.getProgramName (0), "Default");

    // The tail does not depend on state or rate.
    p.prepareToPlay (96000.0, 256);
    p.useLegacyCircuit = true;
    EXPECT_EQ (p.getTailLengthSeconds(), 0.05);
}

TEST (Shell, BusesAreNamedInputAndOutputStereoByDefault)
{
    Processor p;
    ASSERT_EQ (p.getBusCount (true), 1);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getBus (true, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (p.getBus (false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (p.getBus (true, 0)->isEnabledByDefault());
    EXPECT_FALSE (p.canAddBus (true));
    EXPECT_FALSE (p.canRemoveBus (true));
    EXPECT_EQ (p.getTotalNumInputChannels(), 2);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
}

TEST (Shell, BusLayoutRule)
{
    struct Case
    {
        juce::AudioChannelSet input, output;
        bool accepted;
        const char* what;
    };
    const Case cases[] = {
        { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(), true, "mono in, stereo out" },
        { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), true, "stereo in, stereo out" },
        { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono(), false, "stereo in, mono out" },
        { juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono(), false, "mono in, mono out" },
        { juce::AudioChannelSet::createLCR(), juce::AudioChannelSet::stereo(), false, "three channels in" },
        { juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::stereo(), false, "5.1 in" },
        { juce::AudioChannelSet::disabled(), juce::AudioChannelSet::stereo(), false, "disabled input" },
        { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::disabled(), false, "disabled output" },
        { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::createLCR(), false, "three channels out" },
    };

    Processor p;
    for (const auto& c : cases)
        EXPECT_EQ (p.checkBusesLayoutSupported (layoutOf (c.input, c.output)), c.accepted) << c.what;

    // A layout without any output bus is refused too.
    juce::AudioProcessor::BusesLayout noOutput;
    noOutput.inputBuses.add (juce::AudioChannelSet::stereo());
    EXPECT_FALSE (p.checkBusesLayoutSupported (noOutput));
}

TEST (Shell, FreshInstanceRequestsThePhaseNetwork)
{
    Processor p;
    EXPECT_FALSE (p.useLegacyCircuit.load());
    p.prepareToPlay (48000.0, 512);
    EXPECT_EQ (p.runningCircuit(), Circuit::phaseNetwork245F);
}

TEST (Shell, CreatePluginFilterMakesAProcessor)
{
    std::unique_ptr<juce::AudioProcessor> p (createPluginFilter());
    ASSERT_NE (dynamic_cast<Processor*> (p.get()), nullptr);
    EXPECT_EQ (p->getName(), "VORN Tevran Stereo");
}

TEST (Shell, ProcessingBeforePreparationGivesSilence)
{
    Processor p;
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.setSample (0, 3, 1.0f);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 64), 0.0f);
    buffer.setSample (1, 5, 1.0f);
    p.processBlockBypassed (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 64), 0.0f);
}

} // namespace vorn
