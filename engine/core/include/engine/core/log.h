#pragma once
// The engine's log: information and error lines, written to stderr and, once a file is opened, to
// that file too. Tests capture lines with LogCapture. Main thread, plus the asset loader's thread
// (writes are serialised).
#include <string>
#include <string_view>
#include <vector>

namespace jd {

enum class LogLevel { Info, Error };

void LogInfo(std::string_view line);
void LogError(std::string_view line);
void LogWrite(LogLevel level, std::string_view line);

// Also append every line to PATH (created if needed). Returns false with an error line if the file
// cannot be opened. An empty path closes the file.
bool LogOpenFile(const std::string& path);

// Quiet mode keeps lines off stderr (the file and captures still get them).
void LogSetQuiet(bool quiet);

struct LogLine {
    LogLevel level;
    std::string text;
};

// Records every line written while it lives (nested captures each see every line).
class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<LogLine>& Lines() const { return lines_; }
    bool Contains(std::string_view text) const;  // any line equal to text
    int Count(std::string_view text) const;      // lines equal to text
    int ErrorCount() const;
    void Clear() { lines_.clear(); }

  private:
    friend void LogWrite(LogLevel, std::string_view);
    std::vector<LogLine> lines_;
};

}  // namespace jd
