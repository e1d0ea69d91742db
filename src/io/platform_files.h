// Our thin layer over the host's files: POSIX calls, errors in the DOS numbering.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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
    int errorNumber = 0;  // the host's errno of a failure, for the message that says why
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
    // A new empty file of a free name beside `path`, for a file that replaces `path` only
    // once it is whole; its name goes to `name`.
    OpenResult (*createBeside)(const char* path, std::string& name) = nullptr;
    int (*replace)(const char* from, const char* to) = nullptr;  // rename: 0, or the errno
    void (*remove)(const char* path) = nullptr;
    // Whether createEmpty(path) would succeed, found without emptying a file or leaving one
    // behind: 0, or the errno the create would fail with.
    int (*checkCreate)(const char* path) = nullptr;
    // The open file's length in bytes, for a reader that would hold all of it; 0 when the host
    // does not say (a pipe, a device) or the table has no such call.
    std::uint64_t (*size)(int fd) = nullptr;
};

extern const FileSystem posixFileSystem;

// Writes every byte, trying again where a signal interrupted the write, and returns the count
// written: fewer than `count` only when the host refused the rest (errno then says why).
std::size_t writeAll(int fd, const std::byte* from, std::size_t count);

// The same for text; true when all of it was written. Standard output and standard error go
// through here, as every file's writes do.
bool writeAll(int fd, std::string_view text);

// errno after a failed open or create, in the DOS numbering.
DosError dosErrorFor(int error, const char* path);

// The reason a failed open or create gives: the host's, or the DOS error's meaning.
std::string reasonFor(const OpenResult& failed);

// A failed write's reason: the host's errno, or 0 when it reported none.
std::string writeFailure(int error);

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that no file opened
// later takes the number of a standard stream (the console text would go into the image).
// False when one stays closed.
bool openMissingStandardDescriptors();

}  // namespace morvante
