#pragma once
// Checks of the command line made before a run starts, so that a bad value or an output that
// cannot be written is one error line and exit code 2, never a run that ends badly.
#include <string>

namespace app {

// A whole decimal integer in [lo, hi]; false for anything else (trailing text, overflow).
bool ParseInteger(const char* text, long long lo, long long hi, long long& out);

// The value of a window or picture option (--size, --screenshot-frame, --screenshot-every) is
// well-formed and in range; otherwise false and `error` holds the line ("bad --size ...").
bool CheckRunOptionValue(const std::string& option, const char* value, std::string& error);

// Makes the folder a run writes pictures into (any missing parents too). False with `error` when
// the path is not a folder or cannot be made.
bool PrepareOutputFolder(const std::string& dir, const std::string& option, std::string& error);

// The file a run writes at its end (a recording) can be written: a regular file or nothing at the
// path, in a folder that exists. Leaves no file behind when there was none.
bool CheckOutputFile(const std::string& path, const std::string& option, std::string& error);

// All of a run's outputs at once: the folder of --screenshot FILE, --screenshot-dir (or play's
// --out) DIR, and the --record FILE. Empty ones are skipped.
bool PrepareRunOutputs(const std::string& screenshot, const std::string& pictureDir, const std::string& dirOption,
                       const std::string& record, std::string& error);

}  // namespace app
