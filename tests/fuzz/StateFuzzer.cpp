// Fuzzes what a host may hand to setStateInformation. After any input the instance must still
// save a state that loads back to the same settings, with every parameter a finite number in its
// range, and must process audio without producing anything but finite samples; a state it
// refused must have changed nothing.
//
// Two prepared instances serve every input (building them is what costs); each input starts from
// a known state and a fresh preparation, so that it runs alone.

#include "dsp/ExactComparison.h"
#include "parameters/ParameterTable.h"
#include "shell/Processor.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{
[[noreturn]] void fail (const char* what)
{
    std::fprintf (stderr, "state fuzzer: %s\n", what);
    std::abort();
}

void check (bool condition, const char* what)
{
    if (! condition)
        fail (what);
}

/** A property of the known tree that no state carries: while it stands, no state was taken (an
    accepted state replaces the whole tree). */
const juce::Identifier knownStateMark ("fuzzerKnownState");

struct Instances
{
    vorn::Processor fuzzed, reloaded;
    juce::ValueTree knownState = [this]
    {
        auto tree = fuzzed.parameters.copyState();
        tree.setProperty (knownStateMark, true, nullptr);
        return tree;
    }();
};

Instances* instances = nullptr;

/** Puts an instance back to a fresh one's settings and circuit, without a round through XML. */
void restoreKnownState (vorn::Processor& processor)
{
    processor.parameters.replaceState (instances->knownState.createCopy());
    processor.useLegacyCircuit = false;
}

/** A refused state leaves the instance as it was. */
void checkRefusalChangedNothing (vorn::Processor& processor)
{
    if (! processor.parameters.state.hasProperty (knownStateMark))
        return;

    check (! processor.useLegacyCircuit, "a refused state changed the circuit");
    for (const auto& range : vorn::parameterTable)
    {
        const float value = processor.parameters.getRawParameterValue (range.id)->load();
        check (vorn::exactlyEqual (value, range.defaultValue), "a refused state changed a parameter");
    }
}

void checkSavedState (vorn::Processor& processor)
{
    for (const auto& range : vorn::parameterTable)
    {
        const float value = processor.parameters.getRawParameterValue (range.id)->load();
        check (std::isfinite (value) && value >= range.start && value <= range.end, "a parameter is not a number in its range");
    }

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    // The saved state loads into another instance, from a fresh one's tree (which carries no
    // circuit revision): the revision it brings shows that it parsed, with our tag, and the
    // settings must be the same.
    auto& reloaded = instances->reloaded;
    restoreKnownState (reloaded);
    reloaded.setStateInformation (saved.getData(), (int) saved.getSize());
    const auto revision = reloaded.parameters.state.getProperty ("circuitRevision");
    if (revision.isVoid())
    {
        // The text after the block's eight-byte header.
        std::fprintf (stderr, "%.*s\n", (int) saved.getSize() - 8, static_cast<const char*> (saved.getData()) + 8);
        fail ("the saved state does not load");
    }

    check ((int) revision == (processor.useLegacyCircuit ? 1 : 2), "the saved circuit revision is not the requested circuit");
    check (reloaded.useLegacyCircuit == processor.useLegacyCircuit, "the circuit did not survive a reload");

    for (const auto& range : vorn::parameterTable)
    {
        const float before = processor.parameters.getRawParameterValue (range.id)->load();
        const float after = reloaded.parameters.getRawParameterValue (range.id)->load();
        if (! vorn::exactlyEqual (before, after))
        {
            std::fprintf (stderr, "%s: %.9g before, %.9g after reloading\n%s\n", range.id, (double) before, (double) after,
                          saved.toString().toRawUTF8());
            fail ("a parameter did not survive a reload");
        }
    }
}

void checkAudio (vorn::Processor& processor)
{
    // At 8 kHz the circuit switch fades over 64 samples, so that three short blocks hold the
    // restored circuit and a whole switch: fade out, swap, fade in.
    constexpr int blockSize = 64;
    processor.prepareToPlay (8000.0, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (int block = 0; block < 3; ++block)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, 1.5f * std::sin (0.37f * (float) (block * blockSize + i) + (float) c));

        if (block == 1)
            processor.useLegacyCircuit = ! processor.useLegacyCircuit;

        processor.processBlock (buffer, midi);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                check (std::isfinite (buffer.getSample (c, i)), "the output is not finite");
    }
}
} // namespace

// libFuzzer's entry points, called by its driver.
extern "C" int LLVMFuzzerInitialize (int*, char***);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The parameter state needs JUCE's message manager for the whole run. It must shut down at
    // exit before JUCE's own statics are destroyed: those come into being with the first
    // instance, so the shutdown is registered after the instances exist, and runs after they go.
    static std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceInitialiser;
    juceInitialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    instances = new Instances();
    std::atexit (
        []
        {
            delete instances;
            juceInitialiser.reset();
        });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > (std::size_t) std::numeric_limits<int>::max())
        return 0;

    auto& processor = instances->fuzzed;
    restoreKnownState (processor);
    processor.setStateInformation (data, (int) size);
    checkRefusalChangedNothing (processor);
    checkSavedState (processor);
    checkAudio (processor);
    return 0;
}
