// Where an id falls among rising ids, as std::upper_bound finds it, in a step or two for ids
// spread over their range: the walks ask it for every object of a guarded stretch they test
// (its decision's place), where binary searches took 3 % of a scene's instructions behind 64
// bounding spheres (bench/README.md).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace morvante {

// The ids' range is cut into buckets of 2^shift ids, about one for each id; a bucket keeps
// how many ids lie below its first, so an id's answer lies between its bucket's count and the
// next one's, and is searched for only there.
//
// It reads the ids where the vector given keeps them: the vector may be moved (its elements
// stay where they are), not changed, while the index is in use.
class RisingIds {
   public:
    RisingIds() = default;
    RisingIds(const RisingIds&) = delete;
    RisingIds& operator=(const RisingIds&) = delete;
    RisingIds(RisingIds&&) = default;
    RisingIds& operator=(RisingIds&&) = default;

    // `ids` rising (equal neighbours allowed).
    explicit RisingIds(const std::vector<std::uint32_t>& ids)
        : ids_(ids.data()), count_(static_cast<std::uint32_t>(ids.size())) {
        if (ids.empty())
            return;
        low_ = ids.front();
        const std::uint64_t span = std::uint64_t{ids.back()} - low_ + 1;
        while ((span >> shift_) > ids.size()) ++shift_;
        const std::uint64_t buckets = ((span - 1) >> shift_) + 1;
        below_.resize(buckets + 1);
        std::uint32_t at = 0;
        for (std::uint64_t b = 0; b <= buckets; ++b) {
            const std::uint64_t first = low_ + (b << shift_);
            while (at < ids.size() && ids[at] < first) ++at;
            below_[b] = at;
        }
    }

    // How many of the ids are at or below `id`: std::upper_bound's place.
    std::uint32_t countAtOrBelow(std::uint32_t id) const {
        if (below_.empty() || id < low_)
            return 0;
        const std::uint64_t bucket = std::uint64_t{id - low_} >> shift_;
        if (bucket + 1 >= below_.size())
            return count_;
        // Ids below the bucket's first are at or below `id`; those from the next bucket's
        // first on are above it.
        std::uint32_t at = below_[bucket];
        const std::uint32_t end = below_[bucket + 1];
        if (end - at > 4)
            return static_cast<std::uint32_t>(std::upper_bound(ids_ + at, ids_ + end, id) - ids_);
        while (at < end && ids_[at] <= id) ++at;
        return at;
    }

    std::size_t bytes() const { return below_.capacity() * sizeof(std::uint32_t); }

   private:
    const std::uint32_t* ids_ = nullptr;
    std::uint32_t count_ = 0;
    std::uint32_t low_ = 0;
    unsigned shift_ = 0;
    std::vector<std::uint32_t> below_;  // by bucket, the ids below its first; one more at the end
};

}  // namespace morvante
