// The half-band passes sixteen lanes at a time, with AVX-512. This unit alone is compiled for
// AVX-512 (the foundation instructions); the oversampler calls into it only on a processor that
// has them.

#include "dsp/HalfBandKernel.h"

#if defined(__AVX512F__)
#include <immintrin.h>
#endif

namespace vorn
{
#if defined(__AVX512F__)
namespace
{
    struct Float16
    {
        static constexpr int lanes = 16;
        __m512 v;

        static Float16 load (const float* p) noexcept { return { _mm512_loadu_ps (p) }; }
        static Float16 broadcast (float x) noexcept { return { _mm512_set1_ps (x) }; }
        static Float16 zero() noexcept { return { _mm512_setzero_ps() }; }
        void store (float* p) const noexcept { _mm512_storeu_ps (p, v); }
        friend Float16 operator+ (Float16 a, Float16 b) noexcept { return { _mm512_add_ps (a.v, b.v) }; }
        friend Float16 operator* (Float16 a, Float16 b) noexcept { return { _mm512_mul_ps (a.v, b.v) }; }

        /** Stores a[0] b[0] a[1] b[1] ... a[15] b[15]: each index picks a lane of a (0 to 15) or
            of b (16 to 31). */
        static void storeInterleaved (float* p, Float16 a, Float16 b) noexcept
        {
            const __m512i first = _mm512_set_epi32 (23, 7, 22, 6, 21, 5, 20, 4, 19, 3, 18, 2, 17, 1, 16, 0);
            const __m512i second = _mm512_set_epi32 (31, 15, 30, 14, 29, 13, 28, 12, 27, 11, 26, 10, 25, 9, 24, 8);
            _mm512_storeu_ps (p, _mm512_permutex2var_ps (a.v, first, b.v));
            _mm512_storeu_ps (p + 16, _mm512_permutex2var_ps (a.v, second, b.v));
        }
    };

    // Four groups of sixteen: sixty-four outputs in flight.
    constexpr HalfBandKernel avx512 = HalfBandPasses<Float16, 4>::kernel ("AVX-512");
} // namespace

const HalfBandKernel* avx512HalfBandKernel() noexcept { return &avx512; }
#else
const HalfBandKernel* avx512HalfBandKernel() noexcept { return nullptr; }
#endif

} // namespace vorn
