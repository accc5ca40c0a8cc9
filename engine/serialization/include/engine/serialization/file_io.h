#pragma once
// Whole-file reads and crash-safe whole-file replacement for small data files.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace jd {

// The file calls a durable replacement makes; a test can put recording ones in their place.
struct FileCalls {
    int (*open)(const char* path, int flags, mode_t mode);
    ssize_t (*write)(int fd, const void* data, std::size_t size);
    int (*fsync)(int fd);
    int (*close)(int fd);
    int (*rename)(const char* from, const char* to);
};
const FileCalls& SystemFileCalls();

// Replaces the file at `path` so that at every moment the path holds either the complete old file
// or the complete new one, even across a crash or power loss: the bytes go to "<path>.tmp", are
// flushed to the disk, renamed over `path`, and the folder is flushed too. On failure the old file
// is untouched, the temporary file is removed and `error` says why.
//
// Only a regular file (or nothing) at `path` is replaced; anything else is refused. Processes
// replacing files in one folder take turns (an advisory lock on the folder, waited for up to about
// two seconds), and the temporary file is created exclusively, never through a symbolic link.
bool ReplaceFileDurably(const std::string& path, std::span<const uint8_t> bytes, std::string& error);
bool ReplaceFileDurably(const std::string& path, std::span<const uint8_t> bytes, std::string& error,
                        const FileCalls& calls);

// Reads a whole file of at most `maxBytes`. On failure returns false and sets `error`.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, std::string& error,
                   std::size_t maxBytes = std::size_t{64} << 20);

// Renames `path` to "<path><suffix>", or "<path><suffix>.1", ".2", ... when that exists, never
// replacing a file. Returns the new path, or an empty string with `error` set.
std::string MoveAside(const std::string& path, const std::string& suffix, std::string& error);

}  // namespace jd
