// The end of a run that SIGINT, SIGTERM or SIGHUP brings.
#include "run/signal_exit.h"

#include <signal.h>

#include <atomic>

namespace morvante {

namespace {

// A handler takes no context: the one list of the process is reached from here.
std::atomic<PendingFiles*> signalledFiles{nullptr};  // NOLINT(*-avoid-non-const-global-variables)

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Async-signal-safe only: unlink, sigaction, raise.
void onSignal(int number) {
    PendingFiles* const pending = signalledFiles.load(std::memory_order_relaxed);
    if (pending != nullptr)
        pending->removeAfterSignal();
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    sigaction(number, &plain, nullptr);
    // Blocked while its handler runs, the signal ends the process once this returns.
    raise(number);
}

}  // namespace

void removePendingFilesOnSignals(PendingFiles& pending) {
    signalledFiles.store(&pending, std::memory_order_relaxed);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (const int number : kSignals) sigaddset(&action.sa_mask, number);
    action.sa_flags = SA_RESTART;
    for (const int number : kSignals) {
        // A signal the caller ignores (nohup) stays ignored.
        struct sigaction previous {};
        if (sigaction(number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        sigaction(number, &action, nullptr);
    }
}

}  // namespace morvante
