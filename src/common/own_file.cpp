/*
 * Opens, reads, writes and replaces regular files through descriptors held by UniqueFd.
 * OwnFile::open inspects a file only after opening it, by fstat on the descriptor, so the check
 * and every later read or write concern the same file even if the path changes meanwhile.
 * Replacing goes another way: a new file is written under a second name, then renamed over the
 * first. Failures come back as an empty optional or false.
 */
#include "common/own_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace morv {
namespace {

int open_flags(OwnFile::Access access) {
    // O_NOFOLLOW looks only at the last part of the path; links among its parent folders are still
    // followed. O_NONBLOCK lets the open of a FIFO return without a peer, so that its type can
    // then be checked.
    constexpr int kAlways = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    switch (access) {
        case OwnFile::Access::read: return O_RDONLY | kAlways;
        case OwnFile::Access::write: return O_WRONLY | O_CREAT | kAlways;
        case OwnFile::Access::append: return O_WRONLY | O_CREAT | O_APPEND | kAlways;
    }
    return O_RDONLY | kAlways;
}

int open_retrying(const char* path, int flags, mode_t mode) {
    int fd;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool write_all_to(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t count = ::write(fd, bytes.data(), bytes.size());
        if (count < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A short write is normal: when 4 of 10 bytes were taken, the loop goes on with the other
        // 6.
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

// A file written in place must have no other name, which may lie outside the folder.
bool usable(const struct stat& info, OwnFile::Access access) {
    return S_ISREG(info.st_mode) && (access == OwnFile::Access::read || info.st_nlink == 1);
}

}  // namespace

std::optional<OwnFile> OwnFile::open(const std::filesystem::path& path, Access access) {
    // Non-blocking matters only for the open: a regular file's reads and writes never wait.
    UniqueFd fd(open_retrying(path.c_str(), open_flags(access), 0666));
    if (!fd.is_open()) return std::nullopt;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !usable(info, access)) return std::nullopt;
    return OwnFile(std::move(fd));
}

std::uint64_t OwnFile::size() const {
    // A failed fstat also gives 0, so the caller cannot tell it from an empty file.
    struct stat info {};
    if (::fstat(fd_.get(), &info) != 0) return 0;
    return static_cast<std::uint64_t>(info.st_size);
}

bool OwnFile::resize(std::uint64_t size) {
    int result;
    do {
        result = ::ftruncate(fd_.get(), static_cast<off_t>(size));
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

bool OwnFile::write_all(std::string_view bytes) { return write_all_to(fd_.get(), bytes); }

std::optional<std::string> OwnFile::read_up_to(std::size_t limit) {
    // The whole `limit` is allocated before the first read, whatever the file's size, so callers
    // choose it with memory in mind.
    std::string bytes(limit, '\0');
    std::size_t filled = 0;
    while (filled < limit) {
        const ssize_t count = ::read(fd_.get(), bytes.data() + filled, limit - filled);
        if (count < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (count == 0) break;
        filled += static_cast<std::size_t>(count);
    }
    bytes.resize(filled);
    return bytes;
}

std::optional<std::string> read_own_file(const std::filesystem::path& path, std::size_t limit) {
    auto file = OwnFile::open(path, OwnFile::Access::read);
    if (!file) return std::nullopt;
    return file->read_up_to(limit);
}

bool replace_own_file(const std::filesystem::path& path, const std::filesystem::path& temporary,
                      std::string_view bytes, mode_t mode) {
    // A missing temporary file is the usual case and no failure. A folder cannot be unlinked, so
    // it ends the attempt with the file at `path` untouched.
    if (::unlink(temporary.c_str()) != 0 && errno != ENOENT) return false;
    // O_EXCL makes the open fail if something appeared at the name after the unlink. The process's
    // umask may clear bits of `mode`.
    UniqueFd fd(open_retrying(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!fd.is_open()) return false;
    if (!write_all_to(fd.get(), bytes)) return false;
    fd.reset();
    // The rename swaps the name in one step, so whoever opens `path` finds the old content or the
    // new, never a part. Both paths must lie on one file system.
    return ::rename(temporary.c_str(), path.c_str()) == 0;
}

}  // namespace morv
