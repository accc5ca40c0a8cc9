#pragma once
// Whole-file reads and crash-safe whole-file replacement for small data files.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace jd {

// Replaces the file at `path` so that at every moment the path holds either the complete old file
// or the complete new one, even across a crash or power loss: the bytes go to "<path>.tmp", are
// flushed to the disk, renamed over `path`, and the folder is flushed too. On failure the old file
// is untouched, the temporary file is removed and `error` says why.
bool ReplaceFileDurably(const std::string& path, std::span<const uint8_t> bytes, std::string& error);

// Reads a whole file of at most `maxBytes`. On failure returns false and sets `error`.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, std::string& error,
                   std::size_t maxBytes = std::size_t{64} << 20);

// Renames `path` to "<path><suffix>", or "<path><suffix>.1", ".2", ... when that exists, never
// replacing a file. Returns the new path, or an empty string with `error` set.
std::string MoveAside(const std::string& path, const std::string& suffix, std::string& error);

}  // namespace jd
