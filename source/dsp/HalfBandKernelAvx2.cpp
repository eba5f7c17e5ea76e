// The half-band passes eight lanes at a time, with AVX2. This unit alone is compiled for AVX2; the
// oversampler calls into it only on a processor that has it.

#include "dsp/HalfBandKernel.h"

#if defined(__AVX2__)
#include <immintrin.h>
#endif

namespace vorn
{
#if defined(__AVX2__)
namespace
{
    struct Float8
    {
        static constexpr int lanes = 8;
        __m256 v;

        static Float8 load (const float* p) noexcept { return { _mm256_loadu_ps (p) }; }
        static Float8 broadcast (float x) noexcept { return { _mm256_set1_ps (x) }; }
        static Float8 zero() noexcept { return { _mm256_setzero_ps() }; }
        void store (float* p) const noexcept { _mm256_storeu_ps (p, v); }
        friend Float8 operator+ (Float8 a, Float8 b) noexcept { return { _mm256_add_ps (a.v, b.v) }; }
        friend Float8 operator* (Float8 a, Float8 b) noexcept { return { _mm256_mul_ps (a.v, b.v) }; }

        /** Stores a[0] b[0] a[1] b[1] ... a[7] b[7]. The unpacks interleave within each half of
            the register; the permutes put the halves in order. */
        static void storeInterleaved (float* p, Float8 a, Float8 b) noexcept
        {
            const __m256 low = _mm256_unpacklo_ps (a.v, b.v);  // a0 b0 a1 b1 | a4 b4 a5 b5
            const __m256 high = _mm256_unpackhi_ps (a.v, b.v); // a2 b2 a3 b3 | a6 b6 a7 b7
            _mm256_storeu_ps (p, _mm256_permute2f128_ps (low, high, 0x20));
            _mm256_storeu_ps (p + 8, _mm256_permute2f128_ps (low, high, 0x31));
        }
    };

    // Four groups of eight: thirty-two outputs in flight.
    constexpr HalfBandKernel avx2 = HalfBandPasses<Float8, 4>::kernel ("AVX2");
} // namespace

const HalfBandKernel* avx2HalfBandKernel() noexcept { return &avx2; }
#else
const HalfBandKernel* avx2HalfBandKernel() noexcept { return nullptr; }
#endif

} // namespace vorn
