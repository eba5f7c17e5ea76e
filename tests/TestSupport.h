#pragma once

#include "parameters/ParameterTable.h"
#include "shell/Processor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace vorn
{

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

    inline float parameterValue (Processor& p, const juce::String& id) { return p.parameters.getRawParameterValue (id)->load(); }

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

    /** Runs a signal through a block-processing function in host blocks of the given size, in
        place, as a host hands them over, and gives the output. */
    template <typename ProcessBlock>
    Stereo processInBlocks (const Stereo& input, int hostBlockSize, ProcessBlock&& processBlock)
    {
        Stereo output (input.size());
        juce::AudioBuffer<float> buffer (2, std::max (hostBlockSize, 1));

        for (size_t start = 0; start < input.size(); start += (size_t) hostBlockSize)
        {
            const int count = (int) std::min ((size_t) hostBlockSize, input.size() - start);
            buffer.setSize (2, count, false, false, true);
            std::copy_n (input.left.data() + start, count, buffer.getWritePointer (0));
            std::copy_n (input.right.data() + start, count, buffer.getWritePointer (1));

            processBlock (buffer);

            std::copy_n (buffer.getReadPointer (0), count, output.left.data() + start);
            std::copy_n (buffer.getReadPointer (1), count, output.right.data() + start);
        }

        return output;
    }

    /** Runs a signal through processBlock (or the bypassed callback) in host blocks. */
    inline Stereo process (Processor& p, const Stereo& input, int hostBlockSize, bool bypassed = false)
    {
        juce::MidiBuffer midi;
        return processInBlocks (input, hostBlockSize,
                                [&] (juce::AudioBuffer<float>& buffer)
                                {
                                    if (bypassed)
                                        p.processBlockBypassed (buffer, midi);
                                    else
                                        p.processBlock (buffer, midi);
                                });
    }

    /** What a host does between two blocks: parameter changes, circuit requests, bypass. Gives
        whether the coming block is bypassed. */
    using BlockScript = std::function<bool (Processor&, int block, std::mt19937&)>;

    /** Runs a signal through a prepared processor in host blocks whose lengths cycle through
        `hostBlocks`, with the script acting before each block, and gives the output. */
    inline Stereo renderScripted (Processor& p, const Stereo& input, const std::vector<int>& hostBlocks, const BlockScript& script,
                                  unsigned seed = 99)
    {
        Stereo output (input.size());
        std::mt19937 random (seed);
        juce::AudioBuffer<float> buffer;
        juce::MidiBuffer midi;

        size_t start = 0;
        for (int block = 0; start < input.size(); ++block)
        {
            const int hostBlock = hostBlocks[(size_t) block % hostBlocks.size()];
            const int count = (int) std::min ((size_t) hostBlock, input.size() - start);
            const bool bypassed = script (p, block, random);

            buffer.setSize (2, count, false, false, true);
            std::copy_n (input.left.data() + start, count, buffer.getWritePointer (0));
            std::copy_n (input.right.data() + start, count, buffer.getWritePointer (1));

            if (bypassed)
                p.processBlockBypassed (buffer, midi);
            else
                p.processBlock (buffer, midi);

            std::copy_n (buffer.getReadPointer (0), count, output.left.data() + start);
            std::copy_n (buffer.getReadPointer (1), count, output.right.data() + start);
            start += (size_t) count;
        }
        return output;
    }

    /** The knobs of each circuit at their factory settings, as a new instance has them. */
    inline float factoryValue (const char* id) { return findParameter (id)->defaultValue; }

    inline PhaseNetwork::Controls factoryPhaseNetworkControls()
    {
        return { factoryValue ("gain"), factoryValue ("separation"), factoryValue ("low"), factoryValue ("high"), factoryValue ("headroom") };
    }

    inline LegacyNetwork::Controls factoryLegacyControls() { return { factoryValue ("width"), factoryValue ("range") }; }

    /** The Mono gain as the processor hands it to a circuit in stereo, not moving. */
    inline SampleGains steadyStereo() { return SampleGains::constant (1.0); }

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

    inline void load (Processor& p, const juce::MemoryBlock& block) { p.setStateInformation (block.getData(), (int) block.getSize()); }
} // namespace test

} // namespace vorn
