// A parallel loop: for the parse in pieces and the build of the walks' structures.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace morvante {

// Runs work(k) for every k below `count` on up to `threads` threads, this one among them. A
// thread the host will not start leaves its share to the others.
//
// What work throws on any thread (a failure to allocate, most likely) ends the loop: no thread
// takes another k, and once all have stopped the first exception caught is thrown here, on the
// calling thread, where the caller can fall back. Escaping a helper, it would end the process.
template <class Work>
void parallelFor(unsigned threads, std::size_t count, Work&& work) {
    std::atomic<std::size_t> next{0};
    std::mutex failureLock;
    std::exception_ptr failure;
    const auto worker = [&] {
        try {
            for (std::size_t k = next++; k < count; k = next++) work(k);
        } catch (...) {
            next = count;
            const std::lock_guard<std::mutex> lock(failureLock);
            if (failure == nullptr)
                failure = std::current_exception();
        }
    };
    std::vector<std::thread> helpers;
    const std::size_t extra = std::min<std::size_t>(threads > 0 ? threads - 1 : 0, count);
    try {
        helpers.reserve(extra);
    } catch (const std::bad_alloc&) {
        // No room to keep helpers: this thread does it all.
    }
    for (std::size_t t = 0; t < std::min(extra, helpers.capacity()); ++t) {
        try {
            helpers.emplace_back(worker);
        } catch (const std::system_error&) {
            break;
        }
    }
    worker();
    for (std::thread& helper : helpers) helper.join();
    if (failure != nullptr)
        std::rethrow_exception(failure);
}

}  // namespace morvante
