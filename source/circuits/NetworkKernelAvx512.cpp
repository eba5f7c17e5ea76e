// The 245F network at the oversampled rate, eight doubles (two host samples) at a time, with
// AVX-512. This unit alone is compiled for AVX-512; the network calls into it only on a processor
// that has it.

#include "circuits/NetworkKernel.h"

#if defined(__AVX512F__)
#include "circuits/NetworkKernelAvx.h"
#endif

namespace vorn
{
#if defined(__AVX512F__)
namespace
{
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

    constexpr NetworkKernel avx512 = NetworkPasses<Double8, Double4>::kernel ("AVX-512");
} // namespace

const NetworkKernel* avx512NetworkKernel() noexcept { return &avx512; }
#else
const NetworkKernel* avx512NetworkKernel() noexcept { return nullptr; }
#endif

} // namespace vorn
