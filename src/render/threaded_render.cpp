// The render phase on several threads: rows traced by workers, emitted in row order.
#include "render/threaded_render.h"

#include <algorithm>
#include <atomic>
#include <cfenv>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "output/image_writer.h"
#include "render/camera.h"
#include "render/row_starts.h"
#include "render/row_trace.h"

namespace morvante {

namespace {

// A claim takes whole rows and at least this many pixels, so that a narrow picture does not
// take the lock once a pixel.
constexpr std::uint32_t kPixelsPerClaim = 64;
// Claims in flight per worker: room to trace on past a row that costs far more than its
// neighbours (glass against sky), or whose worker the host has put aside for a while (on a
// busy machine), before the window fills.
constexpr std::uint32_t kClaimsInFlight = 64;
// Beyond one claim per worker, the window holds no more run storage than this.
constexpr std::size_t kWindowBudget = std::size_t{32} << 20;
// Rows stored by different workers share no cache line (nor the pair the prefetcher takes).
constexpr std::size_t kSlotAlignment = 128;

// A finished run, as emitRun takes it.
struct RunRecord {
    std::uint8_t count;
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
};
static_assert(sizeof(RunRecord) == 4);

// Room for the longest row of `columns` pixels: a run holds one pixel at least.
std::size_t slotRecords(std::uint32_t columns) {
    const std::size_t bytes = std::size_t{columns} * sizeof(RunRecord);
    return (bytes + kSlotAlignment - 1) / kSlotAlignment * kSlotAlignment / sizeof(RunRecord);
}

// A row of the window. Its samples are set when it is claimed; `ready` turns true under the
// lock once its runs are stored, and false again once they are emitted.
struct RowSlot {
    double startX = 0.0;
    double sampleY = 0.0;
    std::uint32_t runCount = 0;
    bool ready = false;
};

// Workers claim rows from a shared counter and store their runs in the window's slots; the
// thread that made the pool emits them in row order. Row r of the range uses slot
// r % windowRows, and is claimed only when every row before it but windowRows - 1 has been
// emitted.
class RowPool {
   public:
    RowPool(const Scene& scene, RowRange rows, const RowWindow& window,
            const TraceSettings& settings, RunRecord* storage)
        : scene_(scene),
          camera_(makeCameraFrame(scene.view)),
          columns_(scene.view.columns),
          rowCount_(rows.count),
          rowsPerClaim_(window.rowsPerClaim),
          windowRows_(window.windowRows),
          slotRecords_(slotRecords(scene.view.columns)),
          storage_(storage),
          countWalkTests_(settings.countWalkTests || settings.pixelCosts != nullptr),
          samplesPerSide_(settings.samplesPerSide),
          pixelCosts_(settings.pixelCosts),
          starts_(camera_, scene.view.columns, rows.first),
          slots_(window.windowRows) {
        std::fegetenv(&environment_);
    }
    ~RowPool() { stopAndJoin(); }
    RowPool(const RowPool&) = delete;
    RowPool& operator=(const RowPool&) = delete;

    // Starts up to `workers` threads and returns how many the host gave.
    std::uint32_t start(std::uint32_t workers) {
        counts_.resize(workers);
        workers_.reserve(workers);
        for (std::uint32_t i = 0; i < workers; ++i) {
            try {
                workers_.emplace_back([this, i] { work(i); });
            } catch (const std::system_error&) {
                break;  // no more threads to be had: those started do the work
            }
        }
        return static_cast<std::uint32_t>(workers_.size());
    }

    // On the thread that made the pool: every row's runs into `out`, in row order.
    void emitAll(IoBuffer& out, RowObserver observer) {
        for (std::uint32_t row = 0; row < rowCount_; ++row) {
            RowSlot& slot = slotOf(row);
            {
                std::unique_lock lock(mutex_);
                rowReady_.wait(lock, [&slot] { return slot.ready; });
            }
            const RunRecord* const runs = runsOf(row);
            for (std::uint32_t i = 0; i < slot.runCount; ++i)
                emitRun(out, runs[i].count, runs[i].red, runs[i].green, runs[i].blue);
            bool wake = false;
            {
                std::lock_guard lock(mutex_);
                slot.ready = false;
                ++emitted_;
                wake = waitingForRoom_ > 0;
            }
            if (wake)
                roomFree_.notify_all();
            if (observer.rowDone != nullptr)
                observer.rowDone(observer.context, row + 1, rowCount_);
        }
    }

    // Tells the workers to stop before their next pixel, and waits for them.
    void stopAndJoin() {
        {
            std::lock_guard lock(mutex_);
            stopping_.store(true, std::memory_order_relaxed);
        }
        roomFree_.notify_all();
        for (std::thread& worker : workers_) {
            if (worker.joinable())
                worker.join();
        }
    }

    // Once the workers are joined: their counts, summed.
    TraceCounts counts() const {
        TraceCounts sum;
        for (const TraceCounts& counts : counts_) sum.add(counts);
        return sum;
    }

   private:
    void work(std::uint32_t index) {
        std::fesetenv(&environment_);
        TraceContext context;
        context.walk.counters.counting = countWalkTests_;
        const auto stopping = [this] { return stopping_.load(std::memory_order_relaxed); };
        std::uint32_t first = 0;
        std::uint32_t count = 0;
        while (claim(first, count)) {
            for (std::uint32_t row = first; row < first + count; ++row) {
                RowSlot& slot = slotOf(row);
                RunRecord* const runs = runsOf(row);
                std::uint32_t stored = 0;
                const auto store = [runs, &stored](std::uint8_t runLength, std::uint8_t red,
                                                   std::uint8_t green, std::uint8_t blue) {
                    runs[stored++] = {runLength, red, green, blue};
                };
                if (pixelCosts_ == nullptr)
                    traceRow(scene_, context, camera_, slot.startX, slot.sampleY, columns_,
                             samplesPerSide_, store, stopping);
                else
                    traceRow(scene_, context, camera_, slot.startX, slot.sampleY, columns_,
                             samplesPerSide_, store, stopping,
                             PixelCostRow{pixelCosts_ + std::size_t{row} * columns_});
                slot.runCount = stored;
            }
            if (stopping())
                break;  // the rows are unfinished and will never be emitted
            finish(first, count);
        }
        counts_[index] = countsOf(context);
    }

    // The next rows to trace, with their samples worked out in row order; false when there
    // are none left or the pool is stopping.
    bool claim(std::uint32_t& first, std::uint32_t& count) {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (stopping_.load(std::memory_order_relaxed) || next_ == rowCount_)
                return false;
            count = std::min(rowsPerClaim_, rowCount_ - next_);
            if (next_ + count - emitted_ <= windowRows_)
                break;
            ++waitingForRoom_;
            roomFree_.wait(lock);
            --waitingForRoom_;
        }
        first = next_;
        for (std::uint32_t row = first; row < first + count; ++row) {
            RowSlot& slot = slotOf(row);
            slot.startX = starts_.sampleX();
            slot.sampleY = starts_.sampleY();
            if (row + 1 < rowCount_)
                starts_.advance();
        }
        next_ = first + count;
        return true;
    }

    void finish(std::uint32_t first, std::uint32_t count) {
        bool wake = false;
        {
            std::lock_guard lock(mutex_);
            for (std::uint32_t row = first; row < first + count; ++row) slotOf(row).ready = true;
            wake = emitted_ >= first && emitted_ < first + count;
        }
        if (wake)
            rowReady_.notify_one();
    }

    RowSlot& slotOf(std::uint32_t row) { return slots_[row % windowRows_]; }
    RunRecord* runsOf(std::uint32_t row) {
        return storage_ + std::size_t{row % windowRows_} * slotRecords_;
    }

    const Scene& scene_;
    const CameraFrame camera_;
    const std::uint32_t columns_;
    const std::uint32_t rowCount_;
    const std::uint32_t rowsPerClaim_;
    const std::uint32_t windowRows_;
    const std::size_t slotRecords_;
    RunRecord* const storage_;
    const bool countWalkTests_;
    const std::uint32_t samplesPerSide_;
    std::uint32_t* const pixelCosts_;  // nullptr: none kept
    std::fenv_t environment_{};  // the caller's: each worker rounds as the one-thread loop would

    std::mutex mutex_;
    std::condition_variable rowReady_;  // the emitter waits here for its next row
    std::condition_variable roomFree_;  // workers wait here for room in the window
    RowStarts starts_;                  // the samples of row next_ of the range
    std::uint32_t next_ = 0;            // rows of the range claimed so far
    std::uint32_t emitted_ = 0;         // rows of the range emitted so far
    std::uint32_t waitingForRoom_ = 0;
    std::atomic<bool> stopping_{false};
    std::vector<RowSlot> slots_;
    std::vector<TraceCounts> counts_;  // one per worker, written as it ends
    std::vector<std::thread> workers_;
};

// In front of the buffer's seam while workers run: a short write stops and joins them, and
// only then reaches the seam that ends the run (in the binary through std::exit, which must
// find no thread of ours running).
class StopBeforeShortWrite {
   public:
    StopBeforeShortWrite(IoBuffer& out, RowPool& pool)
        : out_(out), pool_(pool), previous_(out.shortWriteSeam()) {
        out_.setShortWriteSeam({&StopBeforeShortWrite::onShortWrite, this});
    }
    ~StopBeforeShortWrite() { out_.setShortWriteSeam(previous_); }
    StopBeforeShortWrite(const StopBeforeShortWrite&) = delete;
    StopBeforeShortWrite& operator=(const StopBeforeShortWrite&) = delete;

   private:
    static void onShortWrite(void* self) {
        auto& seam = *static_cast<StopBeforeShortWrite*>(self);
        seam.pool_.stopAndJoin();
        seam.out_.setShortWriteSeam(seam.previous_);
        seam.previous_.handler(seam.previous_.context);
    }

    IoBuffer& out_;
    RowPool& pool_;
    const ShortWriteSeam previous_;
};

}  // namespace

RowWindow planRowWindow(std::uint32_t columns, std::uint32_t rowCount, std::uint32_t threads) {
    RowWindow plan;
    if (columns == 0 || rowCount == 0)
        return plan;
    plan.rowsPerClaim = std::min(rowCount, std::max(1u, (kPixelsPerClaim + columns - 1) / columns));
    const std::uint32_t claims = (rowCount + plan.rowsPerClaim - 1) / plan.rowsPerClaim;
    plan.workers = std::clamp(threads, 1u, claims);
    const std::size_t least = std::size_t{plan.workers} * plan.rowsPerClaim;
    const std::size_t affordable = kWindowBudget / (slotRecords(columns) * sizeof(RunRecord));
    const std::size_t rows = std::max(least, std::min(least * kClaimsInFlight, affordable));
    plan.windowRows = static_cast<std::uint32_t>(std::min<std::size_t>(rows, rowCount));
    return plan;
}

RenderResult renderRows(const Scene& scene, IoBuffer& out, RowRange rows,
                        const TraceSettings& settings, RowObserver observer) {
    const std::uint32_t columns = scene.view.columns;
    RowWindow window = planRowWindow(columns, rows.count, settings.threads);
    std::unique_ptr<RunRecord[]> storage;
    // Where memory is short, fewer workers need a smaller window.
    while (window.workers > 1) {
        storage.reset(new (std::nothrow)
                          RunRecord[std::size_t{window.windowRows} * slotRecords(columns)]);
        if (storage != nullptr)
            break;
        window = planRowWindow(columns, rows.count, window.workers / 2);
    }
    if (window.workers > 1) {
        RowPool pool(scene, rows, window, settings, storage.get());
        const std::uint32_t started = pool.start(window.workers);
        if (started > 0) {
            {
                const StopBeforeShortWrite seam(out, pool);
                pool.emitAll(out, observer);
            }
            pool.stopAndJoin();
            return {out.pending(), started, pool.counts()};
        }
    }
    TraceContext context;
    context.walk.counters.counting = settings.countWalkTests || settings.pixelCosts != nullptr;
    const std::uint32_t pending = traceRows(scene, context, out, rows, observer,
                                            settings.samplesPerSide, settings.pixelCosts);
    return {pending, 1, countsOf(context)};
}

RenderResult renderPicture(const Scene& scene, IoBuffer& out, const TraceSettings& settings,
                           RowObserver observer) {
    const ViewSetup& view = scene.view;
    writeImageHeader(out, static_cast<std::uint16_t>(view.columns),
                     static_cast<std::uint16_t>(view.rows));
    return renderRows(scene, out, {0, view.rows}, settings, observer);
}

}  // namespace morvante
