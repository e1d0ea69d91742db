// A refusal of morvante-join: the message names the file and the rows it concerns, and the
// exit status says what kind of refusal it is.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

namespace morvante {

class JoinFault : public std::runtime_error {
   public:
    explicit JoinFault(const std::string& what, int status = 1)
        : std::runtime_error(what), status_(status) {}
    int status() const { return status_; }

   private:
    int status_;
};

inline std::string errnoText(int code) {
    return std::strerror(code);
}

// "row 7", "rows 0 to 127": rows counted from 0 at the top, as -r counts them.
inline std::string rowsText(std::uint32_t first, std::uint32_t count) {
    if (count == 1)
        return "row " + std::to_string(first);
    return "rows " + std::to_string(first) + " to " + std::to_string(first + count - 1);
}

}  // namespace morvante
