// A progress line on a terminal's standard error while the picture is traced.
#include "run/progress.h"

#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "io/platform_files.h"

namespace morvante {

namespace {

constexpr double kInterval = 0.25;  // seconds between updates
// The line follows "Tracing " and keeps off the last column, where a terminal would wrap it:
// a line that wrapped would leave its second part behind when it is erased.
constexpr std::uint32_t kColumnsTaken = sizeof "Tracing " - 1 + 1;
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

// The terminal's width in columns; 0 when it does not say.
std::uint32_t terminalColumns() {
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0)
        return 0;
    return size.ws_col;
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
    const auto percent = static_cast<unsigned>(100.0 * rowsDone / rows);
    char forms[4][128];
    std::snprintf(forms[0], sizeof forms[0], "[row %u of %u, %u%%, elapsed %s, about %s left]",
                  rowsDone, rows, percent, elapsedText, leftText);
    std::snprintf(forms[1], sizeof forms[1], "[row %u of %u, %u%%, about %s left]", rowsDone, rows,
                  percent, leftText);
    std::snprintf(forms[2], sizeof forms[2], "[%u%%, about %s left]", percent, leftText);
    std::snprintf(forms[3], sizeof forms[3], "[%u%%]", percent);
    showFitting(forms);
}

// The longest form that fits what is left of the line; none, and the last one erased, where
// not even the shortest does. A terminal that does not say its width takes the longest.
void ProgressLine::showFitting(const char (&forms)[4][128]) {
    const std::uint32_t columns = terminalColumns();
    const std::size_t room = columns == 0              ? SIZE_MAX
                             : columns > kColumnsTaken ? columns - kColumnsTaken
                                                       : 0;
    for (const char* form : forms) {
        const std::size_t length = std::strlen(form);
        if (length > room)
            continue;
        writeError(kRestoreAndClear, sizeof kRestoreAndClear - 1);
        writeError(form, length);
        shown_ = true;
        return;
    }
    erase();
}

void ProgressLine::erase() {
    if (shown_)
        writeError(kRestoreAndClear, sizeof kRestoreAndClear - 1);
    shown_ = false;
}

}  // namespace morvante
