// Four doubles as two SSE2 registers: the baseline kernel's lanes.
//
// Included only by the kernel's own translation unit, after every header it needs (this one
// includes none, so that nothing else is compiled with the kernel's instruction set).
#pragma once

namespace morvante {

struct Sse2Lanes {
    static constexpr const char* kName = "sse2";

    struct Doubles {
        __m128d low;   // lanes 0 and 1
        __m128d high;  // lanes 2 and 3
    };

    // Four floats, 16-byte aligned, each widened exactly.
    static Doubles load(const float* four) {
        const __m128 f = _mm_load_ps(four);
        return {_mm_cvtps_pd(f), _mm_cvtps_pd(_mm_movehl_ps(f, f))};
    }
    static Doubles broadcast(double v) { return {_mm_set1_pd(v), _mm_set1_pd(v)}; }
    static Doubles loadDoubles(const double* four) {
        return {_mm_loadu_pd(four), _mm_loadu_pd(four + 2)};
    }
    static Doubles add(Doubles a, Doubles b) {
        return {_mm_add_pd(a.low, b.low), _mm_add_pd(a.high, b.high)};
    }
    static Doubles sub(Doubles a, Doubles b) {
        return {_mm_sub_pd(a.low, b.low), _mm_sub_pd(a.high, b.high)};
    }
    static Doubles mul(Doubles a, Doubles b) {
        return {_mm_mul_pd(a.low, b.low), _mm_mul_pd(a.high, b.high)};
    }
    static Doubles sqrt(Doubles a) { return {_mm_sqrt_pd(a.low), _mm_sqrt_pd(a.high)}; }
    // a < b ? a : b, lane by lane, as the scalar expression (b where either is NaN).
    static Doubles min(Doubles a, Doubles b) {
        return {_mm_min_pd(a.low, b.low), _mm_min_pd(a.high, b.high)};
    }
    // a > b ? a : b, lane by lane.
    static Doubles max(Doubles a, Doubles b) {
        return {_mm_max_pd(a.low, b.low), _mm_max_pd(a.high, b.high)};
    }
    // All ones in the lanes where a or b is NaN.
    static Doubles unordered(Doubles a, Doubles b) {
        return {_mm_cmpunord_pd(a.low, b.low), _mm_cmpunord_pd(a.high, b.high)};
    }
    static Doubles select(Doubles mask, Doubles ifSet, Doubles ifClear) {
        return {
            _mm_or_pd(_mm_and_pd(mask.low, ifSet.low), _mm_andnot_pd(mask.low, ifClear.low)),
            _mm_or_pd(_mm_and_pd(mask.high, ifSet.high), _mm_andnot_pd(mask.high, ifClear.high))};
    }
    // All ones in lane k where bit k of `bits` is set.
    static Doubles laneMask(unsigned bits) {
        const __m128i b = _mm_set1_epi32(static_cast<int>(bits));
        const __m128i lowBits = _mm_setr_epi32(1, 1, 2, 2);
        const __m128i highBits = _mm_setr_epi32(4, 4, 8, 8);
        return {_mm_castsi128_pd(_mm_cmpeq_epi32(_mm_and_si128(b, lowBits), lowBits)),
                _mm_castsi128_pd(_mm_cmpeq_epi32(_mm_and_si128(b, highBits), highBits))};
    }
    // Bit k set where a <= b in lane k (clear where either is NaN).
    static unsigned lessEqual(Doubles a, Doubles b) {
        return static_cast<unsigned>(_mm_movemask_pd(_mm_cmple_pd(a.low, b.low))) |
               static_cast<unsigned>(_mm_movemask_pd(_mm_cmple_pd(a.high, b.high))) << 2;
    }
    // Bit k set where a < b in lane k (clear where either is NaN).
    static unsigned less(Doubles a, Doubles b) {
        return static_cast<unsigned>(_mm_movemask_pd(_mm_cmplt_pd(a.low, b.low))) |
               static_cast<unsigned>(_mm_movemask_pd(_mm_cmplt_pd(a.high, b.high))) << 2;
    }
    static void store(double* four, Doubles v) {
        _mm_storeu_pd(four, v.low);
        _mm_storeu_pd(four + 2, v.high);
    }
};

// Eight floats as two SSE registers: the first test of a wide node's eight boxes.
struct Sse2Floats {
    struct Floats {
        __m128 low;   // lanes 0 to 3
        __m128 high;  // lanes 4 to 7
    };

    // Eight floats, 16-byte aligned.
    static Floats load(const float* eight) { return {_mm_load_ps(eight), _mm_load_ps(eight + 4)}; }
    static Floats broadcast(float v) { return {_mm_set1_ps(v), _mm_set1_ps(v)}; }
    static Floats add(Floats a, Floats b) {
        return {_mm_add_ps(a.low, b.low), _mm_add_ps(a.high, b.high)};
    }
    static Floats sub(Floats a, Floats b) {
        return {_mm_sub_ps(a.low, b.low), _mm_sub_ps(a.high, b.high)};
    }
    static Floats mul(Floats a, Floats b) {
        return {_mm_mul_ps(a.low, b.low), _mm_mul_ps(a.high, b.high)};
    }
    // a < b ? a : b, lane by lane (b where either is NaN).
    static Floats min(Floats a, Floats b) {
        return {_mm_min_ps(a.low, b.low), _mm_min_ps(a.high, b.high)};
    }
    // a > b ? a : b, lane by lane.
    static Floats max(Floats a, Floats b) {
        return {_mm_max_ps(a.low, b.low), _mm_max_ps(a.high, b.high)};
    }
    // Bit k set where a <= b in lane k (clear where either is NaN).
    static unsigned lessEqual(Floats a, Floats b) {
        return static_cast<unsigned>(_mm_movemask_ps(_mm_cmple_ps(a.low, b.low))) |
               static_cast<unsigned>(_mm_movemask_ps(_mm_cmple_ps(a.high, b.high))) << 4;
    }
    // Each lane widened exactly, to eight doubles.
    static void storeDoubles(double* eight, Floats v) {
        _mm_storeu_pd(eight, _mm_cvtps_pd(v.low));
        _mm_storeu_pd(eight + 2, _mm_cvtps_pd(_mm_movehl_ps(v.low, v.low)));
        _mm_storeu_pd(eight + 4, _mm_cvtps_pd(v.high));
        _mm_storeu_pd(eight + 6, _mm_cvtps_pd(_mm_movehl_ps(v.high, v.high)));
    }
};

}  // namespace morvante
