// The parallel loop of the parse and the hierarchy build: every index once, and a failure on
// any thread handed to the caller (the build falls back to the plain walks on it) rather than
// ending the process.
#include "accel/parallel_for.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace morvante::testing {
namespace {

TEST(ParallelFor, RunsEveryIndexOnce) {
    struct Case {
        unsigned threads;
        std::size_t count;
    };
    // Zero threads must still run all five items, zero items must run nothing, and one or three
    // items leave some of four threads without work.
    for (const Case c : {Case{0, 5}, Case{1, 0}, Case{1, 7}, Case{4, 1}, Case{4, 3}, Case{4, 10000},
                         Case{16, 257}}) {
        // The counters are atomic because several threads may raise them at once, so an index run
        // twice shows as 2.
        std::vector<std::atomic<int>> runs(c.count);
        parallelFor(c.threads, c.count, [&](std::size_t k) { ++runs[k]; });
        for (std::size_t k = 0; k < c.count; ++k)
            ASSERT_EQ(runs[k].load(), 1)
                << c.threads << " threads, " << c.count << " items, k " << k;
    }
}

TEST(ParallelFor, AFailureOnAHelperThreadReachesTheCallerAndEndsTheLoop) {
    const std::thread::id caller = std::this_thread::get_id();
    constexpr std::size_t kItems = 2000;
    std::atomic<std::size_t> ran{0};
    bool caught = false;
    try {
        parallelFor(4, kItems, [&](std::size_t) {
            // Only threads other than the caller's throw, so the exception caught below must have
            // crossed from a helper.
            if (std::this_thread::get_id() != caller)
                throw std::bad_alloc();
            ++ran;
            // The pause keeps the caller from running through the items before a helper has
            // started and thrown.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    } catch (const std::bad_alloc&) {
        caught = true;
    }
    EXPECT_TRUE(caught);
    // Only the caller's items are counted; had it carried on alone after the helpers threw, the
    // count would near 2000, well past the bound of 1000.
    EXPECT_LT(ran.load(), kItems / 2) << "the loop went on after the failure";
}

TEST(ParallelFor, FailuresOnEveryThreadGiveOneException) {
    for (const unsigned threads : {1u, 3u, 8u}) {
        std::atomic<int> thrown{0};
        EXPECT_THROW(parallelFor(threads, 500,
                                 [&](std::size_t k) {
                                     ++thrown;
                                     throw std::runtime_error("item " + std::to_string(k));
                                 }),
                     std::runtime_error)
            << threads << " threads";
        EXPECT_GE(thrown.load(), 1);
        // A thread whose item threw must take no other, so three threads give one to three throws
        // over the 500 items.
        EXPECT_LE(thrown.load(), static_cast<int>(threads));
    }
}

}  // namespace
}  // namespace morvante::testing
