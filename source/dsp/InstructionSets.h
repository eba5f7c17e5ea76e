#pragma once

#include <vector>

namespace vorn
{

/** The instruction sets the plug-in's vector kernels are built for, narrowest first. Each kernel
    (the oversampler's filters, the 245F network, the scan for silence) has a unit of its own for
    each of them, compiled for it alone and called only where the processor offers it. */
enum class InstructionSet
{
    vector128, // SSE2 on x86-64, NEON on arm64: every processor the plug-in is built for
    avx2,
    avx512
};

/** Whether the build has kernels for an instruction set (the wider ones only where it targets
    x86) and this processor, with the system's support for its registers, offers it. */
bool processorRuns (InstructionSet) noexcept;

/** The instruction sets this processor runs, narrowest first; the 128-bit one always. */
std::vector<InstructionSet> availableInstructionSets();

/** The widest instruction set this processor runs. */
InstructionSet widestInstructionSet() noexcept;

/** Its name, as tests and the benchmark print it: "SSE2" (or "NEON"), "AVX2", "AVX-512". */
const char* instructionSetName (InstructionSet) noexcept;

} // namespace vorn
