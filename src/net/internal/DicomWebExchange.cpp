/*
 * Runs DICOMweb requests to their end, logs timing and errors, and provides the URL, UID and file
 * helpers around them. An exchange waits for the requester, then consults its error record, which
 * alone decides between success and failure. The same record supplies the logged line and the text
 * for callers. Logs and companions are borrowed pointers that may be null, so the logging helpers
 * test them before writing.
 */
#include "net/internal/DicomWebExchange.h"

#include <fcntl.h>
#include <unistd.h>

#include <ctime>
#include <exception>

#include "core/files/FileUtil.h"
#include "core/files/LogWriter.h"
#include "core/system/StopWatch.h"
#include "server/ZubRequesterDicomWeb.h"

namespace dicomweb_detail {

namespace {

constexpr std::size_t kMaxUidLength = 64;

/// Whether the request failed: an error code of the transfer or the server, or a failure of our
/// own (kind 8 with code 0: an answer past its bound, a folder that cannot keep it).
bool failed(const ZubRequesterDicomWeb& requester) {
    const CInetHttpThread::ErrorInfo* error = requester.getError();
    return error != nullptr && (error->code != 0 || error->kind != 0);
}

// Callers test failed() first, so the error record exists here; the null branches only keep the
// formatting valid. Without toCompanion the second target is null and is skipped.
void writeFailure(const ZubRequesterDicomWeb& requester, LogWriter* log, LogWriter* companion,
                  const FailureLines& failure) {
    const CInetHttpThread::ErrorInfo* error = requester.getError();
    const std::string message = error ? error->getMessage() : std::string();
    for (LogWriter* target : {log, failure.toCompanion ? companion : nullptr})
        if (target)
            target->writeFormat(failure.level, "ErrCode=[%d], ErrorMsg=[%s]", error ? error->code : 0,
                                message.c_str());
}

} // namespace

std::string withoutTrailingSlashes(const std::string& url) {
    const auto end = url.find_last_not_of('/');
    return end == std::string::npos ? std::string() : url.substr(0, end + 1);
}

std::string withOneTrailingSlash(const std::string& url) {
    return withoutTrailingSlashes(url) + "/";
}

std::string timeStamp() {
    const std::time_t now = std::time(nullptr);
    // localtime_r fills this local buffer, whereas localtime would share one between threads.
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &local);
    return text;
}

LogWriter* wadoLogOf(LogWriter* log) {
    return log ? log->wadoLog.get() : nullptr;
}

LogWriter* qidoLogOf(LogWriter* log) {
    return log ? log->qidoLog.get() : nullptr;
}

void writeLine(LogWriter* log, int level, const std::string& text) {
    if (log)
        log->write(level, text, std::string());
}

bool writeCopy(const LogWriter& companion, const std::string& name, const void* data, std::size_t size) {
    // The companion's folder is the one of its day file.
    const std::string dayFile = companion.currentFile();
    const auto slash = dayFile.find_last_of('/');
    // A log without a folder in its file path, or without a current file, gives no place for the
    // copy.
    if (slash == std::string::npos)
        return false;
    const std::string folder = dayFile.substr(0, slash);
    if (!FileUtil::createFolder(folder))
        return false;
    const std::string path = folder + "/" + name;
    // O_NOFOLLOW makes the open fail when the name is a symbolic link. The mode applies only when
    // the file is created; an existing file is emptied and keeps its own.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    const auto* bytes = static_cast<const char*>(data);
    std::size_t written = 0;
    // One write may take fewer bytes than offered, so the loop resumes at the offset reached. Zero
    // bytes skip it and leave an empty file, which counts as success.
    while (written < size) {
        const ssize_t n = ::write(fd, bytes + written, size - written);
        if (n <= 0)
            break;
        written += static_cast<std::size_t>(n);
    }
    // The close stands first so that the descriptor is released after a short write too, and
    // because a delayed write error may surface only there.
    return ::close(fd) == 0 && written == size;
}

bool exchange(ZubRequesterDicomWeb& requester, const std::string& url, LogWriter* log, LogWriter* companion,
              const FailureLines& failure) {
    try {
        const util::StopWatch watch;
        requester.requestAndWait("", url);
        const double elapsed = watch.getElapsedMsec();
        const std::string accept = requester.getHeaders();
        for (LogWriter* target : {log, companion})
            if (target)
                target->writeFormat(0, "elapsed=%9.4f[msec]param=[%s]req=[%s]", elapsed, accept.c_str(),
                                    url.c_str());
        // The elapsed line is written before this test, so a failed request shows its timing as
        // well.
        if (failed(requester)) {
            writeFailure(requester, log, companion, failure);
            return false;
        }
    } catch (const std::exception&) {
        // The request may still be running when the exception arrives, so its error record is read
        // only after this wait.
        requester.wait();
        if (failed(requester)) {
            writeFailure(requester, log, companion, failure);
            return false;
        }
    }
    return true;
}

std::string failureText(const ZubRequesterDicomWeb& requester) {
    // failed() is true only with an error record, so the pointer can be followed here.
    return failed(requester) ? requester.getError()->getMessage() : std::string();
}

// Characters such as "/" or "?" would split the path or start a query, so "1.2.840" passes and
// "1.2/3" does not. The explicit range keeps the test independent of the locale.
bool isPathSafeUid(const std::string& uid) {
    if (uid.empty() || uid.size() > kMaxUidLength)
        return false;
    for (const char c : uid)
        if ((c < '0' || c > '9') && c != '.')
            return false;
    return true;
}

} // namespace dicomweb_detail
