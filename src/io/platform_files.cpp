// Our thin layer over the host's files: POSIX calls, errors in the DOS numbering.
#include "io/platform_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace morvante {

namespace {

// Whether the directory part of `path` exists, to tell a missing file from a missing path.
bool parentExists(const char* path) {
    std::string parent(path);
    const std::size_t slash = parent.find_last_of('/');
    if (slash == std::string::npos)
        return true;  // the working directory
    parent.resize(slash == 0 ? 1 : slash);
    struct stat info {};
    return ::stat(parent.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

OpenResult failedOpen(const char* path) {
    const int error = errno;
    return {-1, dosErrorFor(error, path), error};
}

OpenResult openForReading(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return failedOpen(path);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        const int error = S_ISDIR(info.st_mode) ? EISDIR : errno;
        ::close(fd);
        return {-1, DosError::accessDenied, error};
    }
    return {fd, DosError::none};
}

OpenResult createEmpty(const char* path) {
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return failedOpen(path);
    return {fd, DosError::none};
}

std::size_t readSome(int fd, std::byte* into, std::size_t count) {
    std::size_t total = 0;
    while (total < count) {
        const ssize_t n = ::read(fd, into + total, count - total);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;  // the end of the data; a failed read ends it too
        total += static_cast<std::size_t>(n);
    }
    return total;
}

void closeFile(int fd) {
    ::close(fd);
}

std::uint32_t transferSize(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_blksize <= 0)
        return 0;
    return static_cast<std::uint32_t>(
        std::min<blksize_t>(info.st_blksize, static_cast<blksize_t>(UINT32_MAX)));
}

std::uint64_t fileSize(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0)
        return 0;
    return static_cast<std::uint64_t>(info.st_size);
}

bool isSameFile(int fd, const char* path) {
    struct stat open {};
    struct stat named {};
    if (::fstat(fd, &open) != 0 || ::stat(path, &named) != 0)
        return false;
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// mkstemp makes ".NAME.XXXXXX" beside the final name (the same directory, so the rename
// stays within one file system), private to its owner; it gets the mode a plain create would.
OpenResult createBeside(const char* path, std::string& name) {
    struct stat info {};
    if (::stat(path, &info) == 0 && S_ISDIR(info.st_mode)) {
        name.clear();
        return {-1, DosError::accessDenied, EISDIR};  // a directory is not replaced by a file
    }
    const std::string whole(path);
    const std::size_t slash = whole.find_last_of('/');
    const std::size_t fileStart = slash == std::string::npos ? 0 : slash + 1;
    name = whole.substr(0, fileStart) + "." + whole.substr(fileStart) + ".XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        const OpenResult failed = failedOpen(path);
        name.clear();
        return failed;
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // Should this fail the file is merely private, which is no reason to refuse the job.
    [[maybe_unused]] const int changed = ::fchmod(fd, static_cast<mode_t>(0666) & ~mask);
    return {fd, DosError::none};
}

int replaceFile(const char* from, const char* to) {
    return std::rename(from, to) == 0 ? 0 : errno;
}

void removeFile(const char* path) {
    ::unlink(path);
}

// An existing file is opened for writing as the create would, but not emptied; a missing one
// is made as the create would make it, and removed again.
// The file a create of `path` would make: the end of its chain of symbolic links (a dangling
// link is created through, at its target), or `path` itself.
std::string createdThrough(const char* path) {
    std::string at(path);
    for (int hop = 0; hop < 40; ++hop) {  // the host gives up on longer chains (ELOOP)
        char target[4096];
        const ssize_t n = ::readlink(at.c_str(), target, sizeof target);
        if (n < 0 || static_cast<std::size_t>(n) >= sizeof target)
            return at;
        std::string next(target, static_cast<std::size_t>(n));
        const std::size_t slash = at.find_last_of('/');
        if (next.front() != '/' && slash != std::string::npos)
            next.insert(0, at, 0, slash + 1);
        at = std::move(next);
    }
    return at;
}

// Whether the file could be created, without making or emptying it: an existing file is
// opened for writing and left as it is; a missing one is made and removed again.
int checkCreate(const char* path) {
    int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    std::string made;
    if (fd < 0 && errno == ENOENT) {
        made = createdThrough(path);
        fd = ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0)
            made.clear();
    }
    if (fd < 0)
        return errno;
    ::close(fd);
    if (!made.empty())
        ::unlink(made.c_str());
    return 0;
}

}  // namespace

std::size_t writeAll(int fd, const std::byte* from, std::size_t count) {
    std::size_t total = 0;
    while (total < count) {
        const ssize_t n = ::write(fd, from + total, count - total);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        total += static_cast<std::size_t>(n);
    }
    return total;
}

bool writeAll(int fd, std::string_view text) {
    return writeAll(fd, reinterpret_cast<const std::byte*>(text.data()), text.size()) ==
           text.size();
}

const FileSystem posixFileSystem = {openForReading, createEmpty,  readSome,    writeAll,
                                    closeFile,      transferSize, isSameFile,  createBeside,
                                    replaceFile,    removeFile,   checkCreate, fileSize};

bool openMissingStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free number is taken, and every lower one is open by now.
        const int opened = ::open("/dev/null", O_RDWR);
        if (opened != fd) {
            if (opened >= 0)
                ::close(opened);
            return false;
        }
    }
    return true;
}

DosError dosErrorFor(int error, const char* path) {
    switch (error) {
        case ENOENT:
            return parentExists(path) ? DosError::fileNotFound : DosError::pathNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
            return DosError::pathNotFound;
        case EMFILE:
        case ENFILE:
            return DosError::noHandleLeft;
        default:
            return DosError::accessDenied;
    }
}

std::string reasonFor(const OpenResult& failed) {
    if (failed.errorNumber != 0)
        return std::strerror(failed.errorNumber);
    switch (failed.error) {
        case DosError::fileNotFound:
            return "file not found";
        case DosError::pathNotFound:
            return "path not found";
        case DosError::noHandleLeft:
            return "no file handle left";
        default:
            return "access denied";
    }
}

std::string writeFailure(int error) {
    return error != 0 ? std::strerror(error) : "a write took fewer bytes than it was given";
}

}  // namespace morvante
