#pragma once

// The 128-bit vector unit that every processor the plug-in is built for has: SSE2 on 64-bit x86,
// NEON on 64-bit ARM. The kernels built for the baseline instruction set take its registers from
// here, and its name, by which tests and the benchmark tell the kernels apart.

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define VORN_VECTOR_UNIT_SSE2 1
#define VORN_VECTOR_UNIT_NAME "SSE2"
#elif defined(__ARM_NEON) || defined(__aarch64__)
#include <arm_neon.h>
#define VORN_VECTOR_UNIT_NEON 1
#define VORN_VECTOR_UNIT_NAME "NEON"
#else
#define VORN_VECTOR_UNIT_NAME "portable"
#endif
