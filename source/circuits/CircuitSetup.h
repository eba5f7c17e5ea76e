#pragma once

namespace vorn
{

/** What a circuit is prepared for: the host's rate and the longest block it is handed at once.

    Both circuits offer their driver the same calls, each with controls of its own kind, handed
    in the same way:

        prepare (const CircuitSetup&, const Controls&)   sizes everything, starts every glide at the
                                                         controls and puts the circuit at rest
        reset()                                          back at rest, without allocating; the
                                                         glides stay where they are
        process (block, const Controls&, const SampleGains& mono)
                                                         a two-channel block in place, as late as
                                                         getLatencySamples() says; the controls are
                                                         the targets the glides follow from this
                                                         block on, `mono` a gain a sample for the
                                                         side (1 stereo, 0 mono), stepped by the
                                                         driver, which owns that glide
        follow (const Controls&)                         what the circuit does with the controls
                                                         while the other circuit runs
        getLatencySamples(), isAtRest(), setSkipsSilence (bool) */
struct CircuitSetup
{
    double sampleRate = 48000.0;
    int maxBlockSize = 1;
};

} // namespace vorn
