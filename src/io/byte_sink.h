// Somewhere bytes go: a function and its context, so a layer can hand its output on without
// knowing where it ends.
#pragma once

#include <cstddef>

namespace morvante {

// Takes `count` bytes and reports how many it took; fewer than `count` is a failed write.
struct ByteSink {
    std::size_t (*write)(void* context, const std::byte* from, std::size_t count) = nullptr;
    void* context = nullptr;

    explicit operator bool() const { return write != nullptr; }
    std::size_t operator()(const std::byte* from, std::size_t count) const {
        return write(context, from, count);
    }
};

}  // namespace morvante
