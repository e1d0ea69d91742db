// The media a ray is inside, innermost on top; empty means air, of index 1.0.
#pragma once

#include <cassert>
#include <cstdint>

#include "scene/records.h"

namespace morvante {

struct MediumStack {
    static constexpr std::uint32_t kCapacity = 8;  // only levels 1 to 4 push, one entry each

    const MaterialRecord* entries[kCapacity] = {};
    std::uint32_t depth = 0;

    const MaterialRecord* top() const { return depth == 0 ? nullptr : entries[depth - 1]; }
    double topIndex() const { return depth == 0 ? 1.0 : entries[depth - 1]->refractionIndex; }
    void push(const MaterialRecord* material) {
        assert(depth < kCapacity);
        entries[depth++] = material;
    }
    // Takes out the lowest entry equal to `material`, moving those above it down; no change
    // when there is none.
    void remove(const MaterialRecord* material) {
        for (std::uint32_t i = 0; i < depth; ++i) {
            if (entries[i] != material)
                continue;
            for (std::uint32_t j = i + 1; j < depth; ++j) entries[j - 1] = entries[j];
            --depth;
            return;
        }
    }
};

}  // namespace morvante
