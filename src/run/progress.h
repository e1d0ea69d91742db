// A progress line on a terminal's standard error while the picture is traced.
#pragma once

#include <cstdint>

#include "render/pixel_loop.h"

namespace morvante {

// Writes only when standard error is a terminal, at most a few times a second, after the
// cursor position where tracing began, in as few columns as the terminal has left on that
// line, so that it never wraps; erase() leaves the screen as it was there.
class ProgressLine {
   public:
    explicit ProgressLine(bool enabled);
    RowObserver observer() { return {enabled_ ? &rowDone : nullptr, this}; }
    void erase();

   private:
    static void rowDone(void* self, std::uint32_t rowsDone, std::uint32_t rows);
    void show(std::uint32_t rowsDone, std::uint32_t rows);
    void showFitting(const char (&forms)[4][128]);

    bool enabled_;
    bool shown_ = false;
    double startSeconds_ = 0.0;
    double lastShown_ = 0.0;
};

// Whether standard error goes to a terminal.
bool standardErrorIsTerminal();

}  // namespace morvante
