// How fast a scene file is taken in, step by step: the bytes alone through the file buffer,
// the line reader over them, and the whole parse into a fresh arena, each timed on its own.
//
// usage: parse_speed FILE [ROUNDS] [THREADS]
//
// Each round reads the file three times, one step after the other: "read" loads it through
// the IoBuffer with the capacity a run would take, "lines" delivers every line with readLine,
// "parse" runs parseScene into fresh working memory (its pages first touched there, as in a
// run), on THREADS threads (default 1: line by line; more: a large file in pieces). It prints each
// step's median and least time and its rate in MB/s, and what the parse placed in the arena and the
// process's peak resident memory. The file is read from the page cache after the first round.
#include <sys/mman.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "input/line_reader.h"
#include "input/scene_parser.h"
#include "io/io_buffer.h"
#include "io/platform_files.h"

namespace morvante {
namespace {

constexpr std::size_t kArenaBytes = std::size_t{1} << 30;

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "parse_speed: %s\n", why.c_str());
    std::exit(1);
}

void syntaxError(void*, const SyntaxError& error) {
    fail("syntax error in line " + std::to_string(error.lineNumber) + ": " +
         std::string(error.reason));
}

void shortWrite(void*) {
    fail("a write on a read-only buffer");
}

// The file open and a buffer of the run's capacity over fresh memory; closed at the end.
class Input {
   public:
    Input(const char* path, std::size_t arenaBytes) {
        const OpenResult file = posixFileSystem.openForReading(path);
        if (file.fd < 0)
            fail(std::string("cannot open ") + path);
        fd_ = file.fd;
        capacity_ = bufferCapacityFor(posixFileSystem.transferSize(fd_));
        bytes_ = arenaBytes + capacity_ + 2;
        void* memory =
            mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED)
            fail("no memory");
        memory_ = static_cast<std::byte*>(memory);
        buffer_.emplace(memory_ + arenaBytes, capacity_, posixFileSystem, fd_,
                        ShortWriteSeam{shortWrite, nullptr});
        buffer_->setUpInput();
    }
    ~Input() {
        posixFileSystem.close(fd_);
        munmap(memory_, bytes_);
    }
    IoBuffer& buffer() { return *buffer_; }
    std::byte* arenaBottom() const { return memory_; }
    std::byte* arenaTop() const { return buffer_->start(); }

   private:
    int fd_ = -1;
    std::uint32_t capacity_ = 0;
    std::size_t bytes_ = 0;
    std::byte* memory_ = nullptr;
    std::optional<IoBuffer> buffer_;
};

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Step {
    const char* name;
    std::vector<double> seconds;
};

}  // namespace
}  // namespace morvante

int main(int argc, char** argv) {
    using namespace morvante;
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: parse_speed FILE [ROUNDS] [THREADS]\n");
        return 2;
    }
    const char* const path = argv[1];
    const int rounds = argc >= 3 ? std::atoi(argv[2]) : 5;
    const int threads = argc >= 4 ? std::atoi(argv[3]) : 1;
    if (rounds < 1 || threads < 1)
        fail("ROUNDS and THREADS want positive whole numbers");
    Step read{"read", {}};
    Step lines{"lines", {}};
    Step parse{"parse", {}};
    std::size_t fileBytes = 0;
    std::size_t lineCount = 0;
    std::size_t arenaUsed = 0;
    std::size_t lightCount = 0;
    for (int round = 0; round < rounds; ++round) {
        {
            Input input(path, 0);
            const auto start = std::chrono::steady_clock::now();
            IoBuffer& buffer = input.buffer();
            std::size_t bytes = 0;
            for (;;) {
                buffer.refill();
                const auto loaded = static_cast<std::size_t>(buffer.loadedEnd() - buffer.cursor());
                if (loaded != buffer.capacity()) {
                    bytes += loaded - 2;  // the end marker follows a short load
                    break;
                }
                bytes += loaded;
            }
            read.seconds.push_back(secondsSince(start));
            fileBytes = bytes;
        }
        {
            Input input(path, 0);
            const auto start = std::chrono::steady_clock::now();
            LineReader reader(input.buffer(), {syntaxError, nullptr});
            std::size_t count = 0;
            while (reader.readLine() == LineResult::line) ++count;
            lines.seconds.push_back(secondsSince(start));
            lineCount = count;
        }
        {
            Input input(path, kArenaBytes);
            const auto start = std::chrono::steady_clock::now();
            SceneArena arena(input.arenaBottom(), input.arenaTop());
            LineReader reader(input.buffer(), {syntaxError, nullptr});
            Scene scene;
            const ParseOptions options{.threads = static_cast<std::uint32_t>(threads)};
            if (parseScene(reader, arena, scene, options) != ParseOutcome::success)
                fail("the scene does not fit 1 GiB");
            parse.seconds.push_back(secondsSince(start));
            arenaUsed = static_cast<std::size_t>(arena.nextFree() - arena.bottom()) +
                        scene.lights.size() * sizeof(LightRecord);
            lightCount = scene.lights.size();
        }
    }
    std::printf("%s: %zu bytes, %zu lines; the parse placed %zu arena bytes (%zu lights)\n", path,
                fileBytes, lineCount, arenaUsed, lightCount);
    std::printf("%-6s %10s %10s %10s\n", "step", "median s", "least s", "MB/s");
    for (Step* step : {&read, &lines, &parse}) {
        std::vector<double> sorted = step->seconds;
        std::sort(sorted.begin(), sorted.end());
        const double median = sorted.size() % 2 == 1
                                  ? sorted[sorted.size() / 2]
                                  : (sorted[sorted.size() / 2 - 1] + sorted[sorted.size() / 2]) / 2;
        std::printf("%-6s %10.4f %10.4f %10.0f\n", step->name, median, sorted.front(),
                    static_cast<double>(fileBytes) / median / 1e6);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf(
        "%d rounds; peak resident memory %ld KiB (%.0f MiB over the arena bytes)\n", rounds,
        usage.ru_maxrss,
        static_cast<double>(usage.ru_maxrss) / 1024.0 - static_cast<double>(arenaUsed) / 1048576.0);
    return 0;
}
