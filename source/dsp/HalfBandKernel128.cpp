// The half-band passes four lanes at a time, on the 128-bit vector unit that every processor the
// plug-in is built for has: SSE2 on 64-bit x86, NEON on 64-bit ARM. Built for the baseline
// instruction set like the rest of the plug-in.

#include "dsp/HalfBandKernel.h"

#include "dsp/VectorUnit128.h"

namespace vorn
{
namespace
{
#if VORN_VECTOR_UNIT_SSE2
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
#elif VORN_VECTOR_UNIT_NEON
    // A product and a sum stay two roundings, as in the scalar filters: the build keeps the
    // compiler from fusing them into one multiply-add (-ffp-contract=off).
    struct Float4
    {
        static constexpr int lanes = 4;
        float32x4_t v;

        static Float4 load (const float* p) noexcept { return { vld1q_f32 (p) }; }
        static Float4 broadcast (float x) noexcept { return { vdupq_n_f32 (x) }; }
        static Float4 zero() noexcept { return { vdupq_n_f32 (0.0f) }; }
        void store (float* p) const noexcept { vst1q_f32 (p, v); }
        friend Float4 operator+ (Float4 a, Float4 b) noexcept { return { vaddq_f32 (a.v, b.v) }; }
        friend Float4 operator* (Float4 a, Float4 b) noexcept { return { vmulq_f32 (a.v, b.v) }; }

        /** Stores a[0] b[0] a[1] b[1] ... a[3] b[3]. */
        static void storeInterleaved (float* p, Float4 a, Float4 b) noexcept { vst2q_f32 (p, (float32x4x2_t { { a.v, b.v } })); }
    };
#else
    using Float4 = PortableFloats<4>;
#endif

    // Four groups of four: sixteen outputs in flight.
    constexpr HalfBandKernel vector128 = HalfBandPasses<Float4, 4>::kernel (VORN_VECTOR_UNIT_NAME);
} // namespace

const HalfBandKernel* vector128HalfBandKernel() noexcept { return &vector128; }

} // namespace vorn
