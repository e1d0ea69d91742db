// Four doubles in one AVX register: the AVX2 kernel's lanes.
//
// Included only by the kernel's own translation unit, after every header it needs and after
// the pragma that compiles what follows for AVX2 (this one includes none, so that nothing else
// is compiled with that instruction set).
#pragma once

namespace morvante {

struct Avx2Lanes {
    static constexpr const char* kName = "avx2";

    using Doubles = __m256d;

    // Four floats, 16-byte aligned, each widened exactly.
    static Doubles load(const float* four) { return _mm256_cvtps_pd(_mm_load_ps(four)); }
    static Doubles broadcast(double v) { return _mm256_set1_pd(v); }
    static Doubles loadDoubles(const double* four) { return _mm256_loadu_pd(four); }
    static Doubles add(Doubles a, Doubles b) { return _mm256_add_pd(a, b); }
    static Doubles sub(Doubles a, Doubles b) { return _mm256_sub_pd(a, b); }
    static Doubles mul(Doubles a, Doubles b) { return _mm256_mul_pd(a, b); }
    static Doubles sqrt(Doubles a) { return _mm256_sqrt_pd(a); }
    // a < b ? a : b, lane by lane, as the scalar expression (b where either is NaN).
    static Doubles min(Doubles a, Doubles b) { return _mm256_min_pd(a, b); }
    // a > b ? a : b, lane by lane.
    static Doubles max(Doubles a, Doubles b) { return _mm256_max_pd(a, b); }
    // All ones in the lanes where a or b is NaN.
    static Doubles unordered(Doubles a, Doubles b) { return _mm256_cmp_pd(a, b, _CMP_UNORD_Q); }
    static Doubles select(Doubles mask, Doubles ifSet, Doubles ifClear) {
        return _mm256_blendv_pd(ifClear, ifSet, mask);
    }
    // All ones in lane k where bit k of `bits` is set.
    static Doubles laneMask(unsigned bits) {
        const __m256i lane = _mm256_setr_epi64x(1, 2, 4, 8);
        const __m256i b = _mm256_set1_epi64x(static_cast<long long>(bits));
        return _mm256_castsi256_pd(_mm256_cmpeq_epi64(_mm256_and_si256(b, lane), lane));
    }
    // Bit k set where a <= b in lane k (clear where either is NaN).
    static unsigned lessEqual(Doubles a, Doubles b) {
        return static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(a, b, _CMP_LE_OQ)));
    }
    // Bit k set where a < b in lane k (clear where either is NaN).
    static unsigned less(Doubles a, Doubles b) {
        return static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(a, b, _CMP_LT_OQ)));
    }
    static void store(double* four, Doubles v) { _mm256_storeu_pd(four, v); }
};

// Eight floats in one AVX register: the first test of a wide node's eight boxes.
struct Avx2Floats {
    using Floats = __m256;

    // Eight floats, 32-byte aligned.
    static Floats load(const float* eight) { return _mm256_load_ps(eight); }
    static Floats broadcast(float v) { return _mm256_set1_ps(v); }
    static Floats add(Floats a, Floats b) { return _mm256_add_ps(a, b); }
    static Floats sub(Floats a, Floats b) { return _mm256_sub_ps(a, b); }
    static Floats mul(Floats a, Floats b) { return _mm256_mul_ps(a, b); }
    // a < b ? a : b, lane by lane (b where either is NaN).
    static Floats min(Floats a, Floats b) { return _mm256_min_ps(a, b); }
    // a > b ? a : b, lane by lane.
    static Floats max(Floats a, Floats b) { return _mm256_max_ps(a, b); }
    // Bit k set where a <= b in lane k (clear where either is NaN).
    static unsigned lessEqual(Floats a, Floats b) {
        return static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(a, b, _CMP_LE_OQ)));
    }
    // Each lane widened exactly, to eight doubles.
    static void storeDoubles(double* eight, Floats v) {
        _mm256_storeu_pd(eight, _mm256_cvtps_pd(_mm256_castps256_ps128(v)));
        _mm256_storeu_pd(eight + 4, _mm256_cvtps_pd(_mm256_extractf128_ps(v, 1)));
    }
};

}  // namespace morvante
