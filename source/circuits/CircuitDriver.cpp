#include "shell/Processor.h"

namespace vorn
{

void Processor::processCircuits (juce::AudioBuffer<float>& block)
{
    setTargetIfChanged (widthSmoothed, (double) (widthParam->load() * 0.01f));
    setTargetIfChanged (rangeSmoothed, (double) rangeParam->load());
    setTargetIfChanged (monoSmoothed, monoParam->load() > 0.5f ? 0.0 : 1.0);

    if (legacyCircuitActive)
        processLegacyNetwork (block);
    else
        processPhaseNetwork (block);
}

float Processor::latencyWriteAndRead (int row, float value)
{
    // The line has one slot more than the latency, so the slot after the write position holds
    // the value written exactly `latency` samples ago.
    latencyDelay.setSample (row, latencyDelayPos, value);

    const int readPos = latencyDelayPos + 1 == latencyDelay.getNumSamples() ? 0 : latencyDelayPos + 1;
    return latencyDelay.getSample (row, readPos);
}

void Processor::latencyAdvance()
{
    if (++latencyDelayPos == latencyDelay.getNumSamples())
        latencyDelayPos = 0;
}

} // namespace vorn
