#pragma once

// AVX2's registers as the units compiled for it use them: eight floats for the oversampler's
// filters, four doubles for the 245F network, eight 32-bit lanes for the scan for silence. The
// AVX-512 units take the four doubles too, for an odd host sample left at the end of a run.
//
// Included only by units compiled for AVX2 or wider; the types are defined inside each of them
// (an unnamed namespace), so that every template instantiated with them has internal linkage
// there: no copy compiled for AVX2 can be the one the linker keeps for a unit built for less.

#if ! defined(__AVX2__)
#error "this header is for units compiled for AVX2"
#endif

#include <cstdint>
#include <immintrin.h>

namespace vorn
{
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

    /** Eight 32-bit lanes, for arithmetic on the bits of samples. */
    struct Bits8
    {
        using Vector = std::uint32_t __attribute__ ((vector_size (32)));
    };
} // namespace
} // namespace vorn
