// A file that the program keeps in a folder of its own. It is used only when a
// regular file stands at its path: a symbolic link there is not followed, and a
// FIFO, socket, device or folder is never used, so no write reaches a file
// outside the folder and no open waits for another process.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/unique_fd.h"

namespace morv {

class OwnFile {
public:
    enum class Access {
        read,    // an existing file
        write,   // created when missing, its contents kept until resized
        append,  // the same, every write going to the file's end
    };

    // The open file, or nothing when no regular file can be opened at `path`.
    static std::optional<OwnFile> open(const std::filesystem::path& path, Access access);

    std::uint64_t size() const;
    bool resize(std::uint64_t size);
    // Writes all of `bytes`, retrying interrupted and short writes.
    bool write_all(std::string_view bytes);
    // Up to `limit` bytes from the current position.
    std::optional<std::string> read_up_to(std::size_t limit);

private:
    explicit OwnFile(UniqueFd fd) : fd_(std::move(fd)) {}

    UniqueFd fd_;
};

// Up to `limit` bytes of the file at `path`, or nothing when it is no regular file
// or cannot be read.
std::optional<std::string> read_own_file(const std::filesystem::path& path, std::size_t limit);

// Replaces the file at `path` with one holding `bytes`: written as `temporary`,
// which is created anew (whatever stood there is removed, not followed), then
// renamed over `path`. A failed rename leaves the temporary file in place.
bool replace_own_file(const std::filesystem::path& path, const std::filesystem::path& temporary,
                      std::string_view bytes, mode_t mode);

}  // namespace morv
