// A progress line on a terminal's standard error while the picture is traced.
#include "run/progress.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "io/platform_files.h"

namespace morvante {

namespace {

constexpr double kInterval = 0.25;  // seconds between updates
// Save the cursor once, then redraw from there: the line sits after "Tracing " on the
// terminal both streams share, and erasing it leaves that text as it was.
constexpr char kSaveCursor[] = "\0337";
constexpr char kRestoreAndClear[] = "\0338\033[K";

double nowSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Progress is a courtesy: a failed write to the terminal changes nothing else.
void writeError(const char* text, std::size_t length) {
    writeAll(STDERR_FILENO, std::string_view(text, length));
}

void formatDuration(char* into, std::size_t size, double seconds) {
    const auto total = static_cast<unsigned long>(std::lround(seconds));
    std::snprintf(into, size, "%lu:%02lu:%02lu", total / 3600, total / 60 % 60, total % 60);
}

}  // namespace

bool standardErrorIsTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

ProgressLine::ProgressLine(bool enabled) : enabled_(enabled) {
    if (!enabled_)
        return;
    startSeconds_ = nowSeconds();
    lastShown_ = startSeconds_;
    writeError(kSaveCursor, sizeof kSaveCursor - 1);
}

void ProgressLine::rowDone(void* self, std::uint32_t rowsDone, std::uint32_t rows) {
    static_cast<ProgressLine*>(self)->show(rowsDone, rows);
}

void ProgressLine::show(std::uint32_t rowsDone, std::uint32_t rows) {
    const double now = nowSeconds();
    if (now - lastShown_ < kInterval || rowsDone == rows)
        return;
    lastShown_ = now;
    const double elapsed = now - startSeconds_;
    const double left = elapsed / rowsDone * (rows - rowsDone);
    char elapsedText[32];
    char leftText[32];
    formatDuration(elapsedText, sizeof elapsedText, elapsed);
    formatDuration(leftText, sizeof leftText, left);
    char line[160];
    const int n = std::snprintf(
        line, sizeof line, "%s[row %u of %u, %u%%, elapsed %s, about %s left]", kRestoreAndClear,
        rowsDone, rows, static_cast<unsigned>(100.0 * rowsDone / rows), elapsedText, leftText);
    if (n > 0)
        writeError(line, std::min(static_cast<std::size_t>(n), sizeof line - 1));
    shown_ = true;
}

void ProgressLine::erase() {
    if (shown_)
        writeError(kRestoreAndClear, sizeof kRestoreAndClear - 1);
    shown_ = false;
}

}  // namespace morvante
