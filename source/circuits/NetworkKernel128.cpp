// The 245F network at the oversampled rate, two doubles at a time, on the 128-bit vector unit that
// every processor the plug-in is built for has: SSE2 on 64-bit x86, NEON on 64-bit ARM. Built for the
// baseline instruction set like the rest of the plug-in.

#include "circuits/NetworkKernel.h"

#include "dsp/VectorUnit128.h"

namespace vorn
{
namespace
{
#if VORN_VECTOR_UNIT_SSE2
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
    // A product and a sum stay two roundings, as in the scalar code: the build keeps the compiler
    // from fusing them into one multiply-add (-ffp-contract=off).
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

    constexpr NetworkKernel vector128 = NetworkPasses<Double2>::kernel (VORN_VECTOR_UNIT_NAME);
} // namespace

const NetworkKernel* vector128NetworkKernel() noexcept { return &vector128; }

} // namespace vorn
