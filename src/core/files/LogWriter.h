#pragma once

#include <cstdio>
#include <ctime>
#include <exception>
#include <memory>
#include <mutex>
#include <string>

/// Raised when the lock of a LogWriter cannot be taken.
class LockTimeoutException : public std::exception {
public:
    const char* what() const noexcept override { return "Locktimeout"; }
};

/// Log levels; a line is written when its level is at or above the output level, and a
/// PERFORM line also while the output level is 1 or lower.
enum LogLevel : int { LOG_PERFORM = -1, LOG_DEBUG = 0, LOG_MESSAGE = 1, LOG_WARNING = 2, LOG_ERROR = 3 };

/// The program's diagnostic log: one file per day ("<folder><prefix>_YYYYMMDD.log"), one line
/// per call, old day files removed after keepDays days. Optional WADO and QIDO companions.
class LogWriter {
public:
    /// The folder is put directly in front of the file name, so it is given with its trailing
    /// separator (a backslash is one too, as everywhere in the file utilities). An empty folder gives
    /// a writer that accepts every call and writes nothing.
    LogWriter(int outputLevel, const char* folder, const char* prefix, int keepDays);
    ~LogWriter();
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    /// Writes one line; an empty source stands for the "PID[n]" tag.
    void write(int level, const char* text, const char* source = "");
    void write(int level, const std::string& text, const std::string& source = std::string());
    /// Formats with the printf rules, then writes with an empty source.
    void writeFormat(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));

    LogWriter* createWadoLog(int outputLevel, const char* folder, const char* prefix, int keepDays);
    LogWriter* createQidoLog(int outputLevel, const char* folder, const char* prefix, int keepDays);

    /// Lines of a lower level are not written; callers read it to skip building such text.
    int outputLevel;
    /// Day files older than this many days are removed; 0 or less removes none.
    int keepDays;
    std::unique_ptr<LogWriter> wadoLog;
    std::unique_ptr<LogWriter> qidoLog;

    /// The day file currently written to ("" when none is open).
    std::string currentFile() const;

private:
    bool wants(int level) const;
    void writeLine(int level, const std::string& text, const std::string& source);
    void openDayFile();
    void closeFile();

    std::FILE* m_file = nullptr;
    bool m_failed = true;
    mutable std::mutex m_lock;
    std::string m_folder;
    std::string m_prefix;
    std::string m_path;
    int m_day = 0; // yyyymmdd of the open day file
    std::string m_sourceTag;
    bool m_hasFolder = false;
    bool m_reportedOpenFailure = false;
};

namespace logwriter_detail {
/// Removes "<prefix>_YYYYMMDD.log"-style files in folder older than keepDays days (none for 0 or
/// less), counted from today (yyyymmdd). The pattern holds "YYYY", "MM" and "DD" where the date
/// stands.
void removeOldFiles(const std::string& folder, const std::string& pattern, int keepDays, int today);
/// Seam for tests: the local time the writer uses.
void setClockForTest(std::time_t (*clock)());
} // namespace logwriter_detail
