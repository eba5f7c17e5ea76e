// Linked into every program of the ThreadSanitizer build that carries the fuzzers' coverage.
//
// Each instrumented basic block increments its byte of libFuzzer's inline counters (the section
// between __start___sancov_cntrs and __stop___sancov_cntrs) from whichever thread runs it, without
// synchronisation, by design: they are counts, not the plug-in's data. ThreadSanitizer is told so
// by address, before main and so before any thread starts. A suppression by the counters' name
// would not hold: it needs the address symbolised, and in a report whose stack passes through
// JUCE's X11 symbol loader (template functions whose names are longer than the symboliser's
// buffer) the answers after that name come out of step, and the counters are reported under
// another name.

#include <cstddef>

extern "C"
{
    extern char __start___sancov_cntrs[] __attribute__ ((weak));
    extern char __stop___sancov_cntrs[] __attribute__ ((weak));

    // ThreadSanitizer's runtime.
    void AnnotateBenignRaceSized (const char* file, int line, const volatile void* address,
                                  std::size_t size, const char* description);
}

namespace
{
const bool countersAreCounts = []
{
    if (__start___sancov_cntrs != nullptr && __stop___sancov_cntrs > __start___sancov_cntrs)
        AnnotateBenignRaceSized (__FILE__, __LINE__, __start___sancov_cntrs,
                                 static_cast<std::size_t> (__stop___sancov_cntrs - __start___sancov_cntrs),
                                 "libFuzzer's inline coverage counters");
    return true;
}();
} // namespace
