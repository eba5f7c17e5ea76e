#pragma once

namespace vorn::test
{
/** The first argument that makes the test program render the reference instead of testing. */
inline constexpr const char* referenceRenderOption = "--reference-render";

/** Renders a raw input file through the processor (argv[1..7]: INPUT OUTPUT CHANNELS RATE
    BLOCK STATE|- BYPASS) and returns the program's exit code. */
int renderReference (int argc, char* argv[]);
} // namespace vorn::test
