// Runs a program as a child process and collects its exit status and both output streams.
#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

namespace morvante::testing {

// Starts a program with fork and execv and gathers its output, errors, exit status and running
// time. runProcess sets up the pipes, or a pseudo-terminal for standard error, before the fork;
// the child then rewires its descriptors as the setup asks, while the parent drains both streams
// and reaps it. The two wrappers only put a built binary's path before the arguments. Failed
// preparation in the parent aborts the test process; a failure the child checks for gives status
// 126, a failed execv 127.
ProcessResult runProcess(const std::vector<std::string>& argv, const std::string& workingDirectory,
                         const ChildSetup& setup) {
    int outPipe[2];
    int errPipe[2];  // [0] the parent's end, [1] the child's
    if (pipe(outPipe) != 0)
        std::abort();
    if (setup.errorOnTerminal) {
        // Raw mode keeps the terminal from turning a newline into carriage return and newline, so
        // the captured bytes are those written.
        termios raw{};
        cfmakeraw(&raw);
        winsize size{};
        size.ws_row = 24;
        size.ws_col = setup.terminalColumns;
        if (openpty(&errPipe[0], &errPipe[1], nullptr, &raw, &size) != 0)
            std::abort();
    } else if (pipe(errPipe) != 0) {
        std::abort();
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0)
        std::abort();
    if (child == 0) {
        const int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, STDIN_FILENO);
        if (!setup.inputFile.empty()) {
            const int in = open(setup.inputFile.c_str(), O_RDONLY);
            if (in < 0 || dup2(in, STDIN_FILENO) < 0)
                _exit(126);
            close(in);
        }
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        close(outPipe[0]);
        close(errPipe[0]);
        if (chdir(workingDirectory.c_str()) != 0)
            _exit(126);
        // Opened after chdir, so a relative path counts from the working directory; inputFile
        // above is opened before it and counts from the parent's.
        if (!setup.outputFile.empty()) {
            const int out = open(setup.outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (out < 0 || dup2(out, STDOUT_FILENO) < 0)
                _exit(126);
            close(out);
        }
        // Zero is a real limit, a negative value sets none. An ignored signal stays ignored across
        // execv.
        if (setup.fileSizeLimit >= 0) {
            signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of killing
            const rlimit limit{static_cast<rlim_t>(setup.fileSizeLimit),
                               static_cast<rlim_t>(setup.fileSizeLimit)};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                _exit(126);
        }
        // The pipes' own descriptors go too, so that nothing but the closed numbers is free.
        close(outPipe[1]);
        close(errPipe[1]);
        if (devNull > STDERR_FILENO)
            close(devNull);
        // Comes after the dup2 calls, so that even a standard stream can be taken away.
        for (const int fd : setup.closed) close(fd);
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    // If the parent kept these write ends open, its reads would never see the end of the streams.
    close(outPipe[1]);
    close(errPipe[1]);
    std::thread watcher;
    if (setup.whileRunning)
        watcher = std::thread(setup.whileRunning, child);
    ProcessResult result;
    pollfd streams[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    // Both streams are drained together: reading one to its end first could leave the child
    // blocked on the other, full pipe.
    while (open > 0) {
        if (poll(streams, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (streams[i].fd < 0 || streams[i].revents == 0)
                continue;
            char chunk[4096];
            const ssize_t n = read(streams[i].fd, chunk, sizeof chunk);
            if (n > 0) {
                sinks[i]->append(chunk, static_cast<std::size_t>(n));
            } else {  // the end of the pipe, or EIO once the terminal's last user is gone
                close(streams[i].fd);
                // poll skips a negative descriptor, so the finished stream drops out while the
                // other is still read.
                streams[i].fd = -1;
                --open;
            }
        }
    }
    // Joined before waitpid: until the child is reaped its process id cannot be reused, so the
    // watcher's id stays valid.
    if (watcher.joinable())
        watcher.join();
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Death by signal 9 gives 137, the way a shell reports it.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

ProcessResult runMorvanteBinary(const std::vector<std::string>& args,
                                const std::string& workingDirectory, const ChildSetup& setup) {
    std::vector<std::string> argv{MORVANTE_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProcess(argv, workingDirectory, setup);
}

ProcessResult runPngBinary(const std::vector<std::string>& args,
                           const std::string& workingDirectory, const ChildSetup& setup) {
    std::vector<std::string> argv{MORVANTE_PNG_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProcess(argv, workingDirectory, setup);
}

}  // namespace morvante::testing
