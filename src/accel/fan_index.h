// Which fan triangles of a polygon or patch can hold a point, by the point's direction from
// the first vertex: for fans of many triangles, a handful instead of all of them.
#pragma once

#include <cstdint>
#include <vector>

#include "primitives/flat_record.h"

namespace morvante {

// Every fan triangle (0, a, b) spans a sector of directions from P0, and a point its test
// accepts lies within the test's slack of the triangle; so a point at least R0 from P0 lies
// within asin(slack / R0) of the sector's directions. Directions are binned by a pseudo-angle
// (monotone in the angle, with slope at most 1); each bin lists, in increasing order, the
// triangles whose widened sector meets it, and their reach, which no coordinate of a point
// they accept exceeds in magnitude: a point beyond it tries none. Points nearer P0 than R0,
// and NaN points, try every triangle. A fan test that tries only the listed triangles finds the
// first that accepts the point, with the same weights, as the test that tries them all.
class FanIndex {
   public:
    explicit FanIndex(const std::vector<FanTriangleReach>& triangles);  // triangle k at k − 2

    // The candidates for fanTest (see EveryTriangle).
    struct Walker {
        const std::uint32_t* at;
        const std::uint32_t* end;
        std::uint32_t k;  // every triangle from k to count, when the bins do not serve
        std::uint32_t count;
        std::uint32_t next() {
            if (at != nullptr)
                return at < end ? *at++ : kNoTriangle;
            return k < count ? k++ : kNoTriangle;
        }
    };
    Walker walk(std::uint32_t count, double pU, double pV) const;

    std::size_t bytes() const {
        return starts_.capacity() * sizeof(std::uint32_t) +
               triangles_.capacity() * sizeof(std::uint32_t) + reaches_.capacity() * sizeof(double);
    }

   private:
    double nearRadius_ = 0.0;
    std::uint32_t bins_ = 0;
    std::vector<std::uint32_t> starts_;     // bins_ + 1 offsets into triangles_
    std::vector<std::uint32_t> triangles_;  // each bin's triangles, in increasing order
    std::vector<double> reaches_;           // each bin's: above every coordinate, in magnitude,
                                            // of a point its triangles' tests accept
};

// A walker over every triangle.
struct FanIndexView {
    const FanIndex* index;
    FanIndex::Walker walk(std::uint32_t count, double pU, double pV) const {
        return index->walk(count, pU, pV);
    }
};

}  // namespace morvante
