// The half-band passes four lanes at a time: SSE2, which every 64-bit x86 processor has. Built for
// the baseline instruction set like the rest of the plug-in.

#include "dsp/HalfBandKernel.h"

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
#endif

namespace vorn
{
namespace
{
   #if defined(__SSE2__) || defined(_M_X64)
    struct Float4
    {
        static constexpr int lanes = 4;
        __m128 v;

        static Float4 load (const float* p) noexcept { return { _mm_loadu_ps (p) }; }
        static Float4 broadcast (float x) noexcept { return { _mm_set1_ps (x) }; }
        static Float4 zero() noexcept { return { _mm_setzero_ps() }; }
        void store (float* p) const noexcept { _mm_storeu_ps (p, v); }
        friend Float4 operator+ (Float4 a, Float4 b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
        friend Float4 operator* (Float4 a, Float4 b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }

        /** Stores a[0] b[0] a[1] b[1] ... a[3] b[3]. */
        static void storeInterleaved (float* p, Float4 a, Float4 b) noexcept
        {
            _mm_storeu_ps (p, _mm_unpacklo_ps (a.v, b.v));
            _mm_storeu_ps (p + 4, _mm_unpackhi_ps (a.v, b.v));
        }
    };
   #else
    using Float4 = PortableFloats<4>;
   #endif

    // Four groups of four: sixteen outputs in flight.
    constexpr HalfBandKernel sse2 = HalfBandPasses<Float4, 4>::kernel ("SSE2");
} // namespace

const HalfBandKernel* sse2HalfBandKernel() noexcept { return &sse2; }

} // namespace vorn
