#pragma once

// AVX-512's registers (the foundation instructions alone) as the units compiled for it use them:
// sixteen floats for the oversampler's filters, eight doubles (two host samples) for the 245F
// network, sixteen 32-bit lanes for the scan for silence.
//
// Included only by units compiled for AVX-512; the types are defined inside each of them (an
// unnamed namespace), so that every template instantiated with them has internal linkage there:
// no copy compiled for AVX-512 can be the one the linker keeps for a unit built for less.

#if ! defined(__AVX512F__)
#error "this header is for units compiled for AVX-512"
#endif

#include <cstdint>
#include <immintrin.h>

namespace vorn
{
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

    // AVX-512F alone: the bitwise operations on doubles need AVX-512DQ, so signs are taken with
    // the integer ones.
    struct Double8
    {
        static constexpr int lanes = 8;
        __m512d v;

        static Double8 load (const double* p) noexcept { return { _mm512_loadu_pd (p) }; }
        static Double8 broadcast (double x) noexcept { return { _mm512_set1_pd (x) }; }
        void store (double* p) const noexcept { _mm512_storeu_pd (p, v); }

        /** Two host samples' values, each in four lanes. */
        static Double8 spread (const double* perHostSample) noexcept
        {
            return { _mm512_insertf64x4 (_mm512_castpd256_pd512 (_mm256_set1_pd (perHostSample[0])), _mm256_set1_pd (perHostSample[1]), 1) };
        }

        static Double8 loadFloats (const float* p) noexcept { return { _mm512_cvtps_pd (_mm256_loadu_ps (p)) }; }
        void storeFloats (float* p) const noexcept { _mm256_storeu_ps (p, _mm512_cvtpd_ps (v)); }

        friend Double8 operator+ (Double8 a, Double8 b) noexcept { return { _mm512_add_pd (a.v, b.v) }; }
        friend Double8 operator- (Double8 a, Double8 b) noexcept { return { _mm512_sub_pd (a.v, b.v) }; }
        friend Double8 operator* (Double8 a, Double8 b) noexcept { return { _mm512_mul_pd (a.v, b.v) }; }
        friend Double8 operator/ (Double8 a, Double8 b) noexcept { return { _mm512_div_pd (a.v, b.v) }; }

        // Ordered, quiet comparisons: false for NaN, as in scalar code.
        struct Mask
        {
            __mmask8 bits;
        };
        friend Mask operator<= (Double8 a, Double8 b) noexcept { return { _mm512_cmp_pd_mask (a.v, b.v, _CMP_LE_OQ) }; }
        friend Mask operator>= (Double8 a, Double8 b) noexcept { return { _mm512_cmp_pd_mask (a.v, b.v, _CMP_GE_OQ) }; }
        friend Mask operator| (Mask a, Mask b) noexcept { return { (__mmask8) (a.bits | b.bits) }; }
        friend bool allOf (Mask m) noexcept { return m.bits == 0xff; }
        friend Double8 select (Mask m, Double8 a, Double8 b) noexcept { return { _mm512_mask_blend_pd (m.bits, b.v, a.v) }; }

        static __m512i signBit() noexcept { return _mm512_set1_epi64 ((long long) 0x8000000000000000ull); }
        static __m512i bits (__m512d x) noexcept { return _mm512_castpd_si512 (x); }
        friend Double8 abs (Double8 a) noexcept { return { _mm512_castsi512_pd (_mm512_andnot_si512 (signBit(), bits (a.v))) }; }
        friend Double8 copySign (Double8 magnitude, Double8 sign) noexcept
        {
            return { _mm512_castsi512_pd (
                _mm512_or_si512 (_mm512_andnot_si512 (signBit(), bits (magnitude.v)), _mm512_and_si512 (signBit(), bits (sign.v)))) };
        }
    };

    /** Sixteen 32-bit lanes, for arithmetic on the bits of samples. */
    struct Bits16
    {
        using Vector = std::uint32_t __attribute__ ((vector_size (64)));
    };
} // namespace
} // namespace vorn
