/*
 * Writes log lines to one file per local day, named from the prefix and the date, and deletes day
 * files that are older than keepDays. The write methods filter by level and hand over to
 * writeLine, which changes the file when the day changes, builds the line prefix and flushes after
 * each line. m_failed links the steps: a failed open, write or close sets it, and the next line
 * then tries to open the file again. Callers get no error back; a failed open is reported once on
 * stderr. The WADO and QIDO logs are further LogWriter objects owned by this one.
 */
#include "core/files/LogWriter.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <vector>

#include "core/files/FileUtil.h"
#include "platform/os/Files.h"
#include "platform/os/Process.h"

namespace {

// 19 characters of date and time, 7 of level, 23 of source and three separators of 3 make 58. It
// must change together with the format in writeLine.
constexpr int kIndent = 58; // width of the line prefix when level and source fit
const char* const kLevelNames[] = {"PERFORM", "DEBUG", "MESSAGE", "WARNING", "ERROR"};

std::time_t systemClock() {
    return std::time(nullptr);
}
// All dates and times here come through this pointer, so a test can move the clock across
// midnight.
std::time_t (*g_clock)() = systemClock;

std::tm localNow() {
    const std::time_t now = g_clock();
    std::tm tm{};
    localtime_r(&now, &tm);
    return tm;
}

// Packs a date into one decimal number, 5 March 2024 into 20240305. Such numbers can be compared
// but not subtracted to get days; daysFromCivil serves for that.
int dayNumber(const std::tm& tm) {
    return (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
}

std::string trimmedRight(const char* text) {
    std::string s = text != nullptr ? text : "";
    while (!s.empty() && s.back() == ' ') {
        s.pop_back();
    }
    return s;
}

const char* levelName(int level) {
    // Levels start at -1, hence the shift by one; an unknown level gives an empty column rather
    // than a read outside the table.
    return (level >= -1 && level <= 3) ? kLevelNames[level + 1] : "";
}

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's algorithm).
long daysFromCivil(int y, unsigned m, unsigned d) {
    // Years are counted from March, so that a leap day comes last. For 2000-03-01 era is 5 and doe
    // is 0, which gives 5 * 146097 - 719468 = 11017 days.
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long>(doe) - 719468;
}

bool validDate(int y, int m, int d) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Also rejects the -1 that numberAt returns for a missing or non-numeric field.
    if (y < 1400 || y > 9999 || m < 1 || m > 12 || d < 1) {
        return false;
    }
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= kDays[m - 1] + (m == 2 && leap ? 1 : 0);
}

// The unsigned decimal number of len characters at pos, or -1.
int numberAt(const std::string& name, size_t pos, size_t len) {
    if (pos == std::string::npos || pos + len > name.size()) {
        return -1;
    }
    int value = 0;
    for (size_t i = pos; i < pos + len; ++i) {
        if (name[i] < '0' || name[i] > '9') {
            return -1;
        }
        value = value * 10 + (name[i] - '0');
    }
    return value;
}

} // namespace

namespace logwriter_detail {

void setClockForTest(std::time_t (*clock)()) {
    // Null restores the system clock.
    g_clock = clock != nullptr ? clock : systemClock;
}

void removeOldFiles(const std::string& folder, const std::string& pattern, int keepDays, int today) {
    // A negative count (a mistyped setting) would take every file, today's included: it keeps
    // all of them, as 0 does.
    if (folder.empty() || pattern.empty() || keepDays <= 0) {
        return;
    }
    const size_t yPos = pattern.find("YYYY");
    const size_t mPos = pattern.find("MM");
    const size_t dPos = pattern.find("DD");
    std::string wildcard = pattern;
    // Each placeholder becomes as many "?" as it has letters, so the positions found in the
    // pattern also hold for the matching file names.
    for (auto [pos, len] : {std::pair{yPos, size_t{4}}, {mPos, size_t{2}}, {dPos, size_t{2}}}) {
        if (pos != std::string::npos) {
            wildcard.replace(pos, len, std::string(len, '?'));
        }
    }
    const long todayDays = daysFromCivil(today / 10000, static_cast<unsigned>(today / 100 % 100),
                                         static_cast<unsigned>(today % 100));
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return;
    }
    std::vector<std::string> doomed;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // FNM_PERIOD keeps a leading wildcard from matching hidden files.
        if (::fnmatch(wildcard.c_str(), name.c_str(), FNM_PERIOD) != 0) {
            continue;
        }
        const int y = numberAt(name, yPos, 4), m = numberAt(name, mPos, 2), d = numberAt(name, dPos, 2);
        if (!validDate(y, m, d)) {
            continue;
        }
        const long age = todayDays - daysFromCivil(y, static_cast<unsigned>(m), static_cast<unsigned>(d));
        // With keepDays 7 on 10 March, the file of 3 March (age 7) stays and that of 2 March (age
        // 8) goes. Files dated in the future have a negative age and stay.
        if (age > keepDays) {
            doomed.push_back(name);
        }
    }
    ::closedir(dir);
    // Deleting waits until the listing is finished, because removing entries during readdir leaves
    // open what it returns next.
    for (const auto& name : doomed) {
        ::unlink((folder + (folder.back() == '/' ? "" : "/") + name).c_str()); // failures ignored
    }
}

} // namespace logwriter_detail

LogWriter::LogWriter(int outputLevel, const char* folder, const char* prefix, int keepDays)
    : outputLevel(outputLevel), keepDays(keepDays), m_folder(platform::nativePath(trimmedRight(folder))),
      m_prefix(trimmedRight(prefix)),
      m_sourceTag("PID[" + std::to_string(platform::currentProcessId()) + "]") {
    m_hasFolder = !m_folder.empty();
    // Must be set before openDayFile, which builds the file name from m_day.
    m_day = dayNumber(localNow());
    if (m_hasFolder) {
        // Made private (0700) when created; a folder that exists keeps the rights its owner gave
        // it, since it may be shared with other files. An open failure below tells.
        FileUtil::createFolder(m_folder);
        openDayFile();
    }
}

LogWriter::~LogWriter() {
    wadoLog.reset();
    qidoLog.reset();
    closeFile();
}

std::string LogWriter::currentFile() const {
    // The lock is needed because a writing thread may be replacing m_path at a day change.
    std::lock_guard guard(m_lock);
    return m_failed ? std::string() : m_path;
}

void LogWriter::closeFile() {
    if (m_file != nullptr && std::fclose(m_file) != 0) {
        m_failed = true;
    }
    // The stream is gone even when fclose reports an error, so the pointer is cleared in both
    // cases.
    m_file = nullptr;
}

// Expects m_lock to be held, except in the constructor, where no other thread knows the object
// yet.
void LogWriter::openDayFile() {
    closeFile();
    m_failed = true;
    char name[64];
    std::snprintf(name, sizeof name, "_%04d%02d%02d.log", m_day / 10000, m_day / 100 % 100, m_day % 100);
    m_path = m_folder + m_prefix + name;
    // Log lines carry patient data: the file is private to the user.
    int fd = ::open(m_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    // Saved at once, since createFolder makes system calls that may overwrite errno.
    int error = errno;
    if (fd < 0 && error == ENOENT && FileUtil::createFolder(m_folder)) {
        // The folder could not be made earlier, or went away meanwhile: once it can be made
        // again the writer goes on by itself.
        fd = ::open(m_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        error = errno;
    }
    if (fd >= 0) {
        m_file = ::fdopen(fd, "a");
        // fdopen takes over the descriptor only when it succeeds; otherwise it must be closed
        // here.
        if (m_file == nullptr) {
            ::close(fd);
        }
    }
    m_failed = m_file == nullptr;
    if (m_failed && !m_reportedOpenFailure) {
        // Callers are not told (they log everywhere); say it once per outage where a person can
        // see it.
        std::fprintf(stderr, "LogWriter: cannot open %s: %s\n", m_path.c_str(), std::strerror(error));
    }
    // Cleared by a successful open, so the next outage is reported again.
    m_reportedOpenFailure = m_failed;
    logwriter_detail::removeOldFiles(m_folder, m_prefix + "_YYYYMMDD.log", keepDays, m_day);
}

bool LogWriter::wants(int level) const {
    // Performance lines also pass at outputLevel 1, where DEBUG (0) is already dropped.
    return level >= outputLevel || (level == LOG_PERFORM && outputLevel <= 1);
}

void LogWriter::write(int level, const char* text, const char* source) {
    write(level, std::string(text != nullptr ? text : ""), std::string(source != nullptr ? source : ""));
}

void LogWriter::write(int level, const std::string& text, const std::string& source) {
    if (!wants(level)) {
        return;
    }
    writeLine(level, text, source);
}

void LogWriter::writeFormat(int level, const char* format, ...) {
    // Checked before formatting, so a suppressed line costs almost nothing; writeLine does not
    // filter again.
    if (!wants(level) || format == nullptr) {
        return;
    }
    va_list args;
    va_start(args, format);
    va_list copy;
    // The measuring call uses up its argument list, so the second call needs one of its own.
    va_copy(copy, args);
    const int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // A formatting error gives a negative size and ends up as a line with empty text.
    std::string text(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    if (size > 0) {
        std::vsnprintf(text.data(), text.size() + 1, format, args);
    }
    va_end(args);
    writeLine(level, text, std::string());
}

void LogWriter::writeLine(int level, const std::string& text, const std::string& source) {
    {
        std::lock_guard guard(m_lock);
        const int today = dayNumber(localNow());
        // After a failure every further line tries to open the file again; otherwise this happens
        // only when the local date has changed. A line that finds the file still unavailable is
        // dropped.
        if (m_hasFolder && (m_failed || today != m_day)) {
            m_day = today;
            openDayFile();
        }
        if (m_failed) {
            return;
        }
    }
    std::lock_guard guard(m_lock);
    if (m_failed || m_file == nullptr) {
        return;
    }
    const std::tm tm = localNow();
    char prefix[128];
    // A source longer than 23 characters pushes its text beyond the indent of the continuation
    // lines; the buffer limits the whole prefix to 127 bytes.
    std::snprintf(prefix, sizeof prefix, "%04d/%02d/%02d %02d:%02d:%02d : %7s : %23s : ", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, levelName(level),
                  (source.empty() ? m_sourceTag : source).c_str());
    std::string line = prefix;
    line.reserve(line.size() + text.size() + 2);
    // The file is written as the original's text mode did: every LF becomes CR LF, and each
    // continuation line is indented under the text column.
    for (char c : text) {
        if (c == '\n') {
            line += "\r\n";
            line.append(kIndent, ' ');
        } else {
            line += c;
        }
    }
    line += "\r\n";
    // Flushing each line hands it to the system, so it survives a crash of this program.
    if (std::fwrite(line.data(), 1, line.size(), m_file) != line.size() || std::fflush(m_file) != 0) {
        m_failed = true;
    }
}

LogWriter* LogWriter::createWadoLog(int level, const char* folder, const char* prefix, int days) {
    // The old log is destroyed first, so its file is closed before the new one opens, possibly
    // under the same name. Pointers returned by earlier calls become invalid; this object keeps
    // ownership.
    wadoLog.reset();
    wadoLog = std::make_unique<LogWriter>(level, folder, prefix, days);
    return wadoLog.get();
}

LogWriter* LogWriter::createQidoLog(int level, const char* folder, const char* prefix, int days) {
    // Replaces the QIDO log under the same rules as createWadoLog.
    qidoLog.reset();
    qidoLog = std::make_unique<LogWriter>(level, folder, prefix, days);
    return qidoLog.get();
}
