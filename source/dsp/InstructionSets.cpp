#include "dsp/InstructionSets.h"

#include "dsp/Vector128.h"

namespace vorn
{

bool processorRuns (InstructionSet set) noexcept
{
#if VORN_WIDE_VECTOR_UNITS
    __builtin_cpu_init();

    switch (set)
    {
        case InstructionSet::vector128:
            return true;
        case InstructionSet::avx2:
            return __builtin_cpu_supports ("avx2");
        case InstructionSet::avx512:
            return __builtin_cpu_supports ("avx512f");
    }
    return false;
#else
    return set == InstructionSet::vector128;
#endif
}

std::vector<InstructionSet> availableInstructionSets()
{
    std::vector<InstructionSet> sets;
    for (auto set : { InstructionSet::vector128, InstructionSet::avx2, InstructionSet::avx512 })
        if (processorRuns (set))
            sets.push_back (set);
    return sets;
}

InstructionSet widestInstructionSet() noexcept
{
    for (auto set : { InstructionSet::avx512, InstructionSet::avx2 })
        if (processorRuns (set))
            return set;
    return InstructionSet::vector128;
}

const char* instructionSetName (InstructionSet set) noexcept
{
    switch (set)
    {
        case InstructionSet::avx512:
            return "AVX-512";
        case InstructionSet::avx2:
            return "AVX2";
        case InstructionSet::vector128:
            break;
    }
    return VORN_VECTOR_UNIT_NAME;
}

} // namespace vorn
