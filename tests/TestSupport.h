#pragma once

#include "shell/Processor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace vorn
{

/** Reaches the processor's processing state, so that tests can check what the host cannot see. */
struct ProcessorInternals
{
    explicit ProcessorInternals (Processor& processorToInspect) : p (processorToInspect) {}

    Processor& p;

    bool& legacyCircuitActive() { return p.legacyCircuitActive; }
    auto& circuitSwitchGain() { return p.circuitSwitchGain; }
    auto& circuitSmoothers() { return p.circuitSmoothers; }
    auto& headroomSmoothed() { return p.headroomSmoothed; }
    auto& widthSmoothed() { return p.widthSmoothed; }
    auto& rangeSmoothed() { return p.rangeSmoothed; }
    auto& monoSmoothed() { return p.monoSmoothed; }
    PhaseNetworkState& phaseNetwork() { return p.phaseNetwork; }
    LegacySection& rangeSection() { return p.rangeSection; }
    LegacySection& upperSection() { return p.upperSection; }
    int subSampleDelayLength() const { return p.subSampleDelayLength; }
    int maxBlockSize() const { return p.maxBlockSize; }
    int legacyCounter() const { return p.legacyCounter; }
    double lastLow() const { return p.lastLow; }
    double lastHigh() const { return p.lastHigh; }
    const juce::AudioBuffer<float>& bypassDelay() const { return p.bypassDelay; }
    int bypassDelayPos() const { return p.bypassDelayPos; }
    const juce::AudioBuffer<float>& latencyDelay() const { return p.latencyDelay; }
    const juce::AudioBuffer<float>& kernelInput() const { return p.kernelInput; }
    const juce::AudioBuffer<float>& controlBuffer() const { return p.controlBuffer; }
    const juce::AudioBuffer<float>& bypassScratch() const { return p.bypassScratch; }
    double sampleRate() const { return p.sampleRate; }
    float oversamplerLatency() const { return p.oversampler.getLatencyInSamples(); }
    void updateLegacyCoefficients (double hz) { p.updateLegacyCoefficients (hz); }
    void processCircuits (juce::AudioBuffer<float>& b) { p.processCircuits (b); }
};

namespace test
{
    inline std::uint32_t floatBits (float f)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &f, sizeof (bits));
        return bits;
    }

    /** Sets a parameter to a value in its own units, as the host would. */
    inline void setParameter (Processor& p, const juce::String& id, float value)
    {
        auto* parameter = p.parameters.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    inline float parameterValue (Processor& p, const juce::String& id)
    {
        return p.parameters.getRawParameterValue (id)->load();
    }

    /** A processor on a stereo or mono input bus, not yet prepared. */
    inline std::unique_ptr<Processor> makeOnBus (bool monoInput)
    {
        auto p = std::make_unique<Processor>();
        if (monoInput)
        {
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (juce::AudioChannelSet::mono());
            layout.outputBuses.add (juce::AudioChannelSet::stereo());
            EXPECT_TRUE (p->setBusesLayout (layout));
        }
        return p;
    }

    /** A processor on a stereo or mono input bus, prepared for a rate and block size. */
    inline std::unique_ptr<Processor> makePrepared (double rate, int blockSize, bool monoInput = false)
    {
        auto p = makeOnBus (monoInput);
        p->prepareToPlay (rate, blockSize);
        return p;
    }

    /** A stereo signal held as two vectors. */
    struct Stereo
    {
        std::vector<float> left, right;

        explicit Stereo (size_t length = 0) : left (length, 0.0f), right (length, 0.0f) {}
        size_t size() const { return left.size(); }
    };

    inline Stereo noise (size_t length, float level, unsigned seed)
    {
        std::mt19937 generator (seed);
        std::uniform_real_distribution<float> distribution (-level, level);
        Stereo s (length);
        for (size_t i = 0; i < length; ++i)
        {
            s.left[i] = distribution (generator);
            s.right[i] = distribution (generator);
        }
        return s;
    }

    /** Runs a signal through processBlock (or the bypassed callback) in host blocks of the given
        size, as a host would, and gives the output. */
    inline Stereo process (Processor& p, const Stereo& input, int hostBlockSize, bool bypassed = false)
    {
        Stereo output (input.size());
        juce::AudioBuffer<float> buffer (2, std::max (hostBlockSize, 1));
        juce::MidiBuffer midi;

        for (size_t start = 0; start < input.size(); start += (size_t) hostBlockSize)
        {
            const int count = (int) std::min ((size_t) hostBlockSize, input.size() - start);
            buffer.setSize (2, count, false, false, true);
            std::copy_n (input.left.data() + start, count, buffer.getWritePointer (0));
            std::copy_n (input.right.data() + start, count, buffer.getWritePointer (1));

            if (bypassed)
                p.processBlockBypassed (buffer, midi);
            else
                p.processBlock (buffer, midi);

            std::copy_n (buffer.getReadPointer (0), count, output.left.data() + start);
            std::copy_n (buffer.getReadPointer (1), count, output.right.data() + start);
        }

        return output;
    }

    inline juce::MemoryBlock stateOf (Processor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }

    /** A stored block as the plug-in writes it, from XML text. */
    inline juce::MemoryBlock storedBlock (const juce::String& xmlText)
    {
        juce::MemoryBlock block;
        auto xml = juce::parseXML (xmlText);
        EXPECT_NE (xml, nullptr) << xmlText;
        if (xml != nullptr)
            juce::AudioProcessor::copyXmlToBinary (*xml, block);
        return block;
    }

    inline void load (Processor& p, const juce::MemoryBlock& block)
    {
        p.setStateInformation (block.getData(), (int) block.getSize());
    }
} // namespace test

} // namespace vorn
