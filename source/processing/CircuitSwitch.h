#pragma once

#include "dsp/ExactComparison.h"
#include "state/Circuit.h"
#include "dsp/Smoothing.h"
#include "dsp/AudioPieces.h"

namespace vorn
{

/** Moves the output from one circuit to the other without a click: it fades the output to
    silence, swaps the circuits and resets their state at the silent moment, and fades back in.

    The switch knows nothing of the circuits themselves. The owner says which circuit is
    requested and hands in two actions: one that runs the active circuit on a block in place, and
    one that resets the state of both circuits. */
class CircuitSwitch
{
public:
    /** Sets the fade time for the host rate and adopts the requested circuit at once, with no
        fade: preparation ends any switch under way. */
    void prepare (double sampleRate, Circuit requested);

    /** The circuit that runs now. */
    Circuit activeCircuit() const noexcept { return legacyNetworkIf (legacyCircuitActive); }

    /** The output gain of the fade: 1 when no switch is under way. */
    float getGain() const noexcept { return gain.getCurrentValue(); }

    /** Runs the active circuit on a two-channel block in place, following the request.

        `runCircuit (juce::AudioBuffer<float>& block, Circuit active)` processes a block
        or a piece of it; `resetCircuits()` puts the circuit state back to rest. While no switch
        is under way the whole block goes through and no gain is applied; otherwise the block is
        worked in short pieces, so that the swap waits at most one piece after the gain reaches
        exactly zero. */
    template <typename RunCircuit, typename ResetCircuits>
    void process (juce::AudioBuffer<float>& block, Circuit requested, RunCircuit&& runCircuit, ResetCircuits&& resetCircuits)
    {
        if (requested == activeCircuit() && gainIsExactly (1.0f))
        {
            setTargetIfChanged (gain, 1.0f);
            runCircuit (block, activeCircuit());
            return;
        }

        forEachPiece (block.getNumSamples(), fadePieceLength,
                      [&] (int start, int count)
                      {
                          // The circuits change only at a piece start where the output is exactly silent, so
                          // the reset of their state is never heard.
                          if (requested != activeCircuit() && gainIsExactly (0.0f))
                          {
                              legacyCircuitActive = requested == Circuit::legacyNetwork;
                              resetCircuits();
                          }

                          setTargetIfChanged (gain, requested == activeCircuit() ? 1.0f : 0.0f);

                          auto piece = pieceOf (block, start, count);
                          runCircuit (piece, activeCircuit());
                          applyFade (piece);
                      });
    }

    /** While a fade runs the block is cut into pieces of this many samples. */
    static constexpr int fadePieceLength = 64;

private:
    bool gainIsExactly (float value) const noexcept;
    void applyFade (juce::AudioBuffer<float>& piece) noexcept;

    LinearSmoothedValue<float> gain;
    bool legacyCircuitActive = false;
};

} // namespace vorn
