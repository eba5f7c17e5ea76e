#pragma once

// The 128-bit vector unit that every processor the plug-in is built for has: SSE2 on 64-bit x86,
// NEON on 64-bit ARM. Its registers as the kernels built for the baseline instruction set use
// them (four floats for the oversampler's filters, two doubles for the 245F network, four 32-bit
// lanes for the scan for silence), and its name, by which tests and the benchmark tell the kernels
// apart.
//
// The types are defined inside each unit that includes this header (an unnamed namespace), so
// that every template instantiated with them has internal linkage there: no copy compiled for one
// instruction set can be the one the linker keeps for another unit.

#include <cstdint>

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

    struct Double2
    {
        static constexpr int lanes = 2;
        __m128d v;

        static Double2 load (const double* p) noexcept { return { _mm_loadu_pd (p) }; }
        static Double2 broadcast (double x) noexcept { return { _mm_set1_pd (x) }; }
        static Double2 spread (const double* perHostSample) noexcept { return broadcast (perHostSample[0]); }
        void store (double* p) const noexcept { _mm_storeu_pd (p, v); }

        static Double2 loadFloats (const float* p) noexcept
        {
            return { _mm_cvtps_pd (_mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (p)))) };
        }

        void storeFloats (float* p) const noexcept { _mm_storel_epi64 (reinterpret_cast<__m128i*> (p), _mm_castps_si128 (_mm_cvtpd_ps (v))); }

        friend Double2 operator+ (Double2 a, Double2 b) noexcept { return { _mm_add_pd (a.v, b.v) }; }
        friend Double2 operator- (Double2 a, Double2 b) noexcept { return { _mm_sub_pd (a.v, b.v) }; }
        friend Double2 operator* (Double2 a, Double2 b) noexcept { return { _mm_mul_pd (a.v, b.v) }; }
        friend Double2 operator/ (Double2 a, Double2 b) noexcept { return { _mm_div_pd (a.v, b.v) }; }

        // Comparisons give a lane of all ones where they hold; false for NaN, as in scalar code.
        struct Mask
        {
            __m128d bits;
        };
        friend Mask operator<= (Double2 a, Double2 b) noexcept { return { _mm_cmple_pd (a.v, b.v) }; }
        friend Mask operator>= (Double2 a, Double2 b) noexcept { return { _mm_cmpge_pd (a.v, b.v) }; }
        friend Mask operator| (Mask a, Mask b) noexcept { return { _mm_or_pd (a.bits, b.bits) }; }
        friend bool allOf (Mask m) noexcept { return _mm_movemask_pd (m.bits) == 0x3; }
        friend Double2 select (Mask m, Double2 a, Double2 b) noexcept
        {
            return { _mm_or_pd (_mm_and_pd (m.bits, a.v), _mm_andnot_pd (m.bits, b.v)) };
        }

        static __m128d signBit() noexcept { return _mm_set1_pd (-0.0); }
        friend Double2 abs (Double2 a) noexcept { return { _mm_andnot_pd (signBit(), a.v) }; }
        friend Double2 copySign (Double2 magnitude, Double2 sign) noexcept
        {
            return { _mm_or_pd (_mm_andnot_pd (signBit(), magnitude.v), _mm_and_pd (signBit(), sign.v)) };
        }
    };
#elif VORN_VECTOR_UNIT_NEON
    // A product and a sum stay two roundings, as in scalar code: the build keeps the compiler from
    // fusing them into one multiply-add (-ffp-contract=off).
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

    struct Double2
    {
        static constexpr int lanes = 2;
        float64x2_t v;

        static Double2 load (const double* p) noexcept { return { vld1q_f64 (p) }; }
        static Double2 broadcast (double x) noexcept { return { vdupq_n_f64 (x) }; }
        static Double2 spread (const double* perHostSample) noexcept { return broadcast (perHostSample[0]); }
        void store (double* p) const noexcept { vst1q_f64 (p, v); }

        static Double2 loadFloats (const float* p) noexcept { return { vcvt_f64_f32 (vld1_f32 (p)) }; }
        void storeFloats (float* p) const noexcept { vst1_f32 (p, vcvt_f32_f64 (v)); }

        friend Double2 operator+ (Double2 a, Double2 b) noexcept { return { vaddq_f64 (a.v, b.v) }; }
        friend Double2 operator- (Double2 a, Double2 b) noexcept { return { vsubq_f64 (a.v, b.v) }; }
        friend Double2 operator* (Double2 a, Double2 b) noexcept { return { vmulq_f64 (a.v, b.v) }; }
        friend Double2 operator/ (Double2 a, Double2 b) noexcept { return { vdivq_f64 (a.v, b.v) }; }

        // Comparisons give a lane of all ones where they hold; false for NaN, as in scalar code.
        struct Mask
        {
            uint64x2_t bits;
        };
        friend Mask operator<= (Double2 a, Double2 b) noexcept { return { vcleq_f64 (a.v, b.v) }; }
        friend Mask operator>= (Double2 a, Double2 b) noexcept { return { vcgeq_f64 (a.v, b.v) }; }
        friend Mask operator| (Mask a, Mask b) noexcept { return { vorrq_u64 (a.bits, b.bits) }; }
        friend bool allOf (Mask m) noexcept { return (vgetq_lane_u64 (m.bits, 0) & vgetq_lane_u64 (m.bits, 1)) != 0; }
        friend Double2 select (Mask m, Double2 a, Double2 b) noexcept { return { vbslq_f64 (m.bits, a.v, b.v) }; }

        friend Double2 abs (Double2 a) noexcept { return { vabsq_f64 (a.v) }; }
        friend Double2 copySign (Double2 magnitude, Double2 sign) noexcept
        {
            return { vbslq_f64 (vdupq_n_u64 (0x8000000000000000ull), sign.v, magnitude.v) };
        }
    };
#endif

    /** Four 32-bit lanes, for arithmetic on the bits of samples. */
    struct Bits4
    {
        using Vector = std::uint32_t __attribute__ ((vector_size (16)));
    };
} // namespace
} // namespace vorn
