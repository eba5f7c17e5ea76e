#pragma once

#include "dsp/HalfBandKernel.h"
#include "dsp/InstructionSets.h"

#include <array>
#include <cstddef>
#include <vector>

namespace vorn
{

/** Four times oversampling of two channels by two cascaded 2x half-band FIR stages.

    The filters are JUCE's own: juce::dsp::Oversampling with filterHalfBandFIREquiripple at
    maximum quality designs them with juce::dsp::FilterDesign, and so does this class, with the
    same arguments. Every output sample is computed with the same arithmetic in the same order, so
    the result is bit for bit that of juce::dsp::Oversampling, with the same latency; only the
    work around the arithmetic differs. JUCE's stages compute one output at a time with one
    accumulator and shift their whole history every sample. Here each stage keeps its history in
    one contiguous run that moves once per block, skips the taps that are zero, and computes many
    consecutive outputs side by side in the lanes of vector registers: 4 on the 128-bit unit that
    every processor it is built for has (SSE2 on x86-64, NEON on arm64), 8 with AVX2 or 16 with
    AVX-512 where an x86 processor offers them,
    chosen when the oversampler is made. The width changes how many outputs are computed at once,
    never the arithmetic of one output.

    Up-sampling fills the oversampled block of each channel, which the caller may change in place
    before down-sampling brings it back to the host rate. */
class HalfBandOversampler
{
public:
    static constexpr int numChannels = 2;
    static constexpr int factor = 4;

    /** The kernel new oversamplers take: the widest this processor runs, unless a test or the
        benchmark asked for another with setDefaultKernel(). */
    static InstructionSet getDefaultKernel() noexcept;

    /** Makes new oversamplers take a kernel, where this processor runs it (a hook for tests and
        the benchmark, which compare the kernels); gives whether it does. */
    static bool setDefaultKernel (InstructionSet) noexcept;

    /** Computes with the given kernel from now on, where this processor runs it; gives whether
        it does. */
    bool useKernel (InstructionSet) noexcept;
    InstructionSet getKernel() const noexcept { return kernel; }

    /** Computes with passes made elsewhere: for tests that run the passes at a width no kernel
        of this processor has. */
    void usePasses (const HalfBandKernel& passes) noexcept { kernelPasses = shortBlockPasses = &passes; }

    /** Designs the four filters. */
    HalfBandOversampler();

    /** Sizes every buffer for blocks of up to maxBlockSize host samples and silences the
        filters. The only place that allocates. */
    void prepare (int maxBlockSize);

    /** Silences the filters without allocating. */
    void reset() noexcept;

    /** Whether every filter's memory holds only zeros: silence then comes out as silence, up and
        down, and stays so. */
    bool isSilent() const noexcept;

    /** The latency of the round trip in host samples, as juce::dsp::Oversampling reports it:
        59.5 with these filters. */
    float getLatencyInSamples() const noexcept { return latency; }

    /** Raises numSamples samples (at most the prepared block size) of each channel to four times
        as many, into the oversampled block. */
    void processUp (const float* const* input, int numSamples) noexcept;

    /** The oversampled block of a channel: 4 x numSamples samples after processUp. */
    float* getOversampled (int channel) noexcept { return channels[(std::size_t) channel].oversampled.data(); }

    /** Brings the oversampled block of each channel back to numSamples samples, the count of the
        last processUp. */
    void processDown (float* const* output, int numSamples) noexcept;

    /** A half-band filter as JUCE designs it, reduced to the taps that its outputs use. */
    struct HalfBandFilter
    {
        HalfBandFilter (float normalisedTransitionWidth, float stopbandAmplitudeDb);

        std::vector<float> pairTaps; // the taps at even positions 0, 2, ... below the centre
        float centreTap = 0.0f;      // the middle tap (0.5)
        int span = 0;                // how many input samples a pair sum reaches over
        int order = 0;               // the filter order, taps minus one

        HalfBandTaps taps() const noexcept { return { pairTaps.data(), (int) pairTaps.size(), span, centreTap }; }
    };

private:
    /** The filters' memories run on through a line this many samples longer than a block needs;
        the window a block is filtered in moves along it, and only when the line's end is reached
        are the samples the next block needs moved back to its start. Short blocks then move their
        memories once in many blocks instead of at every one. */
    static constexpr int historyRunway = 1024;

    /** One 2x up-sampling stage of one channel. Its history holds twice the input, as JUCE's;
        the window of a block starts at `start`. */
    struct UpStage
    {
        void prepare (const HalfBandFilter&, int maxInput);
        void reset() noexcept;
        void process (const HalfBandKernel&, const float* input, float* output, int numInput) noexcept;
        bool isSilent() const noexcept;

        const HalfBandFilter* filter = nullptr;
        std::vector<float> history;
        int start = 0;
    };

    /** One 2x down-sampling stage of one channel: the even samples through the pair taps, the odd
        ones through the centre tap's delay. Both windows start at `start`. */
    struct DownStage
    {
        void prepare (const HalfBandFilter&, int maxOutput);
        void reset() noexcept;
        void process (const HalfBandKernel&, const float* input, float* output, int numOutput) noexcept;
        bool isSilent() const noexcept;

        const HalfBandFilter* filter = nullptr;
        std::vector<float> evenHistory, oddHistory;
        int start = 0;
    };

    struct Channel
    {
        UpStage up1, up2;
        DownStage down2, down1;
        std::vector<float> twiceRate, oversampled;
    };

    HalfBandFilter up1Filter, down1Filter, up2Filter, down2Filter;
    float latency = 0.0f;
    /** Blocks shorter than this many host samples are filtered with AVX2's passes where the
        kernel is AVX-512's: the same bits, fewer lanes wasted at the ends of the passes. */
    static constexpr int shortBlock = 32;
    const HalfBandKernel& passesFor (int numSamples) const noexcept;
    void takePasses (InstructionSet) noexcept;

    InstructionSet kernel = getDefaultKernel();
    const HalfBandKernel* kernelPasses = nullptr;
    const HalfBandKernel* shortBlockPasses = nullptr;
    std::array<Channel, numChannels> channels;
};

} // namespace vorn
