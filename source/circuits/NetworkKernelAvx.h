#pragma once

// Four doubles in an AVX register, for the units compiled for AVX2 and for AVX-512 (where an odd
// host sample left at the end of a run takes four lanes). Defined inside each unit that includes it, compiled for
// that unit's instruction set.

#include "circuits/NetworkKernel.h"

#include <immintrin.h>

namespace vorn
{
namespace
{
    struct Double4
    {
        static constexpr int lanes = 4;
        __m256d v;

        static Double4 load (const double* p) noexcept { return { _mm256_loadu_pd (p) }; }
        static Double4 broadcast (double x) noexcept { return { _mm256_set1_pd (x) }; }
        static Double4 spread (const double* perHostSample) noexcept { return broadcast (perHostSample[0]); }
        void store (double* p) const noexcept { _mm256_storeu_pd (p, v); }

        static Double4 loadFloats (const float* p) noexcept { return { _mm256_cvtps_pd (_mm_loadu_ps (p)) }; }
        void storeFloats (float* p) const noexcept { _mm_storeu_ps (p, _mm256_cvtpd_ps (v)); }

        friend Double4 operator+ (Double4 a, Double4 b) noexcept { return { _mm256_add_pd (a.v, b.v) }; }
        friend Double4 operator- (Double4 a, Double4 b) noexcept { return { _mm256_sub_pd (a.v, b.v) }; }
        friend Double4 operator* (Double4 a, Double4 b) noexcept { return { _mm256_mul_pd (a.v, b.v) }; }
        friend Double4 operator/ (Double4 a, Double4 b) noexcept { return { _mm256_div_pd (a.v, b.v) }; }

        // Ordered, quiet comparisons: false for NaN, as in scalar code.
        struct Mask
        {
            __m256d bits;
        };
        friend Mask operator<= (Double4 a, Double4 b) noexcept { return { _mm256_cmp_pd (a.v, b.v, _CMP_LE_OQ) }; }
        friend Mask operator>= (Double4 a, Double4 b) noexcept { return { _mm256_cmp_pd (a.v, b.v, _CMP_GE_OQ) }; }
        friend Mask operator| (Mask a, Mask b) noexcept { return { _mm256_or_pd (a.bits, b.bits) }; }
        friend bool allOf (Mask m) noexcept { return _mm256_movemask_pd (m.bits) == 0xf; }
        friend Double4 select (Mask m, Double4 a, Double4 b) noexcept { return { _mm256_blendv_pd (b.v, a.v, m.bits) }; }

        static __m256d signBit() noexcept { return _mm256_set1_pd (-0.0); }
        friend Double4 abs (Double4 a) noexcept { return { _mm256_andnot_pd (signBit(), a.v) }; }
        friend Double4 copySign (Double4 magnitude, Double4 sign) noexcept
        {
            return { _mm256_or_pd (_mm256_andnot_pd (signBit(), magnitude.v), _mm256_and_pd (signBit(), sign.v)) };
        }
    };
} // namespace
} // namespace vorn
