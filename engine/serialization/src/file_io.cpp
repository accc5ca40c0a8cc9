#include "engine/serialization/file_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace jd {
namespace {

// Messages are built by appending: GCC 12 reports a false -Wrestrict on `"literal" + string` at -O3.
std::string Describe(std::string_view what, const std::string& path, std::string_view to = {},
                     const std::string& target = {}) {
    std::string s(what);
    s.append(" ").append(path);
    if (!to.empty()) s.append(" ").append(to).append(" ").append(target);
    return s.append(": ").append(std::strerror(errno));
}

std::string TooLarge(const std::string& path, std::size_t maxBytes) {
    return std::string("the file ")
        .append(path)
        .append(" is larger than ")
        .append(std::to_string(maxBytes))
        .append(" bytes");
}

std::string FolderOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

const FileCalls& SystemFileCalls() {
    static const FileCalls calls{
        [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
        [](int fd, const void* data, std::size_t size) { return ::write(fd, data, size); },
        [](int fd) { return ::fsync(fd); },
        [](int fd) { return ::close(fd); },
        [](const char* from, const char* to) { return ::rename(from, to); },
    };
    return calls;
}

namespace {

bool WriteAll(const FileCalls& calls, int fd, const uint8_t* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = calls.write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Nothing but a regular file (or nothing at all) may be replaced: a device node, a pipe or a
// symbolic link at the path is refused rather than clobbered.
bool IsReplaceable(const std::string& path, std::string& error) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return true;
        error = Describe("cannot look at", path);
        return false;
    }
    if (S_ISREG(st.st_mode)) return true;
    error = std::string(path).append(" is not a regular file; it is left alone");
    return false;
}

// An exclusive lock on the folder for the time of one replacement, so that two processes saving
// into one folder take turns with the temporary file. Waits a little for the other one.
class FolderLock {
  public:
    explicit FolderLock(const std::string& folder) {
        fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0) {
            error_ = Describe("cannot open the folder", folder);
            return;
        }
        for (int tries = 0; tries < 2000; ++tries) {
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
                locked_ = true;
                return;
            }
            if (errno != EWOULDBLOCK && errno != EINTR) break;
            ::usleep(1000);
        }
        error_ = std::string("the folder ").append(folder).append(" is in use by another process");
    }
    ~FolderLock() {
        if (fd_ >= 0) ::close(fd_);  // also releases the lock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool Locked() const { return locked_; }
    const std::string& Error() const { return error_; }
    int Fd() const { return fd_; }

  private:
    int fd_ = -1;
    bool locked_ = false;
    std::string error_;
};

}  // namespace

bool ReplaceFileDurably(const std::string& path, std::span<const uint8_t> bytes, std::string& error) {
    return ReplaceFileDurably(path, bytes, error, SystemFileCalls());
}

bool ReplaceFileDurably(const std::string& path, std::span<const uint8_t> bytes, std::string& error,
                        const FileCalls& calls) {
    if (!IsReplaceable(path, error)) return false;
    FolderLock lock(FolderOf(path));
    if (!lock.Locked()) {
        error = lock.Error();
        return false;
    }
    const std::string temp = path + ".tmp";
    // Under the lock a temporary file can only be one a killed save left behind. Removing it never
    // follows a link, and the exclusive, no-follow create refuses whatever appears there meanwhile.
    ::unlink(temp.c_str());
    int fd = calls.open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = Describe("cannot create", temp);
        return false;
    }
    bool ok = WriteAll(calls, fd, bytes.data(), bytes.size());
    if (!ok) error = Describe("cannot write", temp);
    // Without this flush the rename could reach the disk before the data and leave an empty file.
    if (ok && calls.fsync(fd) != 0) {
        ok = false;
        error = Describe("cannot flush", temp);
    }
    if (calls.close(fd) != 0 && ok) {
        ok = false;
        error = Describe("cannot close", temp);
    }
    // Looked at again just before the rename: something else may have been put at the path.
    if (ok && !IsReplaceable(path, error)) ok = false;
    if (ok && calls.rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        error = Describe("cannot rename", temp, "to", path);
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    // Make the rename itself durable. The new file is in place already, so a failure here is not
    // reported as a failed save.
    calls.fsync(lock.Fd());
    return true;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, std::string& error,
                   std::size_t maxBytes) {
    out.clear();
    // Non-blocking so that a pipe or device put at the path cannot hang the read.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = Describe("cannot open", path);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = std::string(path).append(" is not a regular file");
        return false;
    }
    if (st.st_size > 0) {
        if (static_cast<uint64_t>(st.st_size) > maxBytes) {
            ::close(fd);
            error = TooLarge(path, maxBytes);
            return false;
        }
        out.reserve(static_cast<std::size_t>(st.st_size));
    }
    uint8_t buffer[16384];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = Describe("cannot read", path);
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        if (out.size() + static_cast<std::size_t>(n) > maxBytes) {
            ::close(fd);
            error = TooLarge(path, maxBytes);
            return false;
        }
        out.insert(out.end(), buffer, buffer + n);
    }
    ::close(fd);
    return true;
}

std::string MoveAside(const std::string& path, const std::string& suffix, std::string& error) {
    for (int n = 0; n < 1000; ++n) {
        std::string candidate = path;
        candidate.append(suffix);
        if (n > 0) candidate.append(".").append(std::to_string(n));
        // renameat2 refuses to replace atomically; some file systems do not offer it, and there an
        // existence check has to do.
#ifdef RENAME_NOREPLACE
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, candidate.c_str(), RENAME_NOREPLACE) == 0)
            return candidate;
#else
        errno = ENOSYS;  // a C library without renameat2 (the browser's)
#endif
        if (errno == EEXIST) continue;
        if (errno != EINVAL && errno != ENOSYS) {
            error = Describe("cannot move", path, "to", candidate);
            return {};
        }
        struct stat st {};
        if (::lstat(candidate.c_str(), &st) == 0) continue;
        if (::rename(path.c_str(), candidate.c_str()) == 0) return candidate;
        error = Describe("cannot move", path, "to", candidate);
        return {};
    }
    error = std::string("cannot move ")
                .append(path)
                .append(" aside: every name up to ")
                .append(path)
                .append(suffix)
                .append(".999 is taken");
    return {};
}

}  // namespace jd
