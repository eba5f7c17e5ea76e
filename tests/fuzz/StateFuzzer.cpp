// Fuzzes what a host may hand to setStateInformation. After any input the instance must still
// save a state that loads back to the same settings, with every parameter a finite number in its
// range, and must process audio without producing anything but finite samples.

#include "shell/ParameterRanges.h"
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

    void checkSavedState (vorn::Processor& processor)
    {
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        check (xml != nullptr, "the saved state does not parse");
        check (xml->hasTagName ("VORN_TEVRAN_STEREO"), "the saved state has another tag");
        const int revision = xml->getIntAttribute ("circuitRevision");
        check (revision == (processor.useLegacyCircuit ? 1 : 2), "the saved circuit revision is not the requested circuit");

        for (const auto& range : vorn::parameterRanges)
        {
            const float value = processor.parameters.getRawParameterValue (range.id)->load();
            check (std::isfinite (value) && value >= range.start && value <= range.end, "a parameter is not a number in its range");
        }

        // The saved state loads back into a fresh instance with the same settings.
        vorn::Processor reloaded;
        reloaded.setStateInformation (saved.getData(), (int) saved.getSize());
        check (reloaded.useLegacyCircuit == processor.useLegacyCircuit, "the circuit did not survive a reload");
        for (const auto& range : vorn::parameterRanges)
        {
            const float before = processor.parameters.getRawParameterValue (range.id)->load();
            const float after = reloaded.parameters.getRawParameterValue (range.id)->load();
            if (before != after)
            {
                std::fprintf (stderr, "%s: %.9g before, %.9g after reloading\n%s\n", range.id, (double) before, (double) after,
                              xml->toString().toRawUTF8());
                fail ("a parameter did not survive a reload");
            }
        }
    }

    void checkAudio (vorn::Processor& processor)
    {
        processor.prepareToPlay (48000.0, 128);
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;
        juce::Random random (1);

        for (int block = 0; block < 12; ++block)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 128; ++i)
                    buffer.setSample (c, i, random.nextFloat() * 4.0f - 2.0f);

            if (block == 4)
                processor.useLegacyCircuit = ! processor.useLegacyCircuit;   // a fade and a swap too

            processor.processBlock (buffer, midi);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 128; ++i)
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
    // instance, so the shutdown is registered after one has lived.
    static std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceInitialiser;
    juceInitialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    { vorn::Processor first; }
    std::atexit ([] { juceInitialiser.reset(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > (std::size_t) std::numeric_limits<int>::max())
        return 0;

    vorn::Processor processor;
    processor.setStateInformation (data, (int) size);
    checkSavedState (processor);
    checkAudio (processor);
    return 0;
}
