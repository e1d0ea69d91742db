// A parallel loop: for the parse in pieces and the build of the walks' structures.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace morvante {

// Runs work(k) for every k below `count` on up to `threads` threads, this one among them. A
// thread the host will not start leaves its share to the others.
template <class Work>
void parallelFor(unsigned threads, std::size_t count, Work&& work) {
    std::atomic<std::size_t> next{0};
    const auto worker = [&] {
        for (std::size_t k = next++; k < count; k = next++) work(k);
    };
    std::vector<std::thread> helpers;
    const std::size_t extra = std::min<std::size_t>(threads > 0 ? threads - 1 : 0, count);
    for (std::size_t t = 0; t < extra; ++t) {
        try {
            helpers.emplace_back(worker);
        } catch (const std::system_error&) {
            break;
        }
    }
    worker();
    for (std::thread& helper : helpers) helper.join();
}

}  // namespace morvante
