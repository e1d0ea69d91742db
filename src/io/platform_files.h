// Our thin layer over the host's files: POSIX calls, errors in the DOS numbering.
#pragma once

#include <cstddef>
#include <cstdint>

namespace morvante {

// Error codes of the DOS file functions, which the exit status of a failed open or create is.
enum class DosError : std::uint8_t {
    none = 0,
    fileNotFound = 2,
    pathNotFound = 3,
    noHandleLeft = 4,
    accessDenied = 5,
};

struct OpenResult {
    int fd = -1;  // negative on failure
    DosError error = DosError::none;
};

// The calls a run makes, as a table so that tests can inject failures. A read reports the
// bytes it got (0 at the end, and for a failed read); a write the bytes it wrote.
struct FileSystem {
    OpenResult (*openForReading)(const char* path);
    OpenResult (*createEmpty)(const char* path);
    std::size_t (*read)(int fd, std::byte* into, std::size_t count);
    std::size_t (*write)(int fd, const std::byte* from, std::size_t count);
    void (*close)(int fd);
    std::uint32_t (*transferSize)(int fd);         // the file system's preferred transfer size
    bool (*isSameFile)(int fd, const char* path);  // path names the open file fd
};

extern const FileSystem posixFileSystem;

// errno after a failed open or create, in the DOS numbering.
DosError dosErrorFor(int error, const char* path);

}  // namespace morvante
