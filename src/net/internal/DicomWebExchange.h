#pragma once

#include <cstddef>
#include <string>

class LogWriter;
class ZubRequesterDicomWeb;

/// What the DICOMweb clients share: one GET with its timing and failure lines, the URL base,
/// and the copies of answers kept in a traffic log's folder.
namespace dicomweb_detail {

/// The requester's time-out for each asynchronous step, in seconds.
constexpr int kStepTimeout = 180;

/// The URL with every trailing "/" removed.
std::string withoutTrailingSlashes(const std::string& url);
/// The URL with every trailing "/" removed and one "/" added.
std::string withOneTrailingSlash(const std::string& url);
/// The local time as "%Y%m%d%H%M%S", the stamp of copy and dump file names.
std::string timeStamp();

/// The log's companion for WADO or QIDO traffic; null without log or companion.
LogWriter* wadoLogOf(LogWriter* log);
LogWriter* qidoLogOf(LogWriter* log);

/// Writes one line with an empty source; nothing for a null log.
void writeLine(LogWriter* log, int level, const std::string& text);

/// Writes the bytes to the file name in the companion log's folder, made first when missing.
/// The copies hold patient data: the file is private (0600). False when it cannot be written.
bool writeCopy(const LogWriter& companion, const std::string& name, const void* data, std::size_t size);

/// Where the failure line of a request goes.
struct FailureLines {
    int level;        ///< level of the "ErrCode=..." line
    bool toCompanion; ///< the companion gets it too
};

/// Runs the requester's GET of the URL and waits for it, then writes the elapsed line (accept
/// header and URL) at DEBUG to the log and the companion. A failed request writes the
/// "ErrCode=[%d], ErrorMsg=[%s]" line and gives false; an exception without an error code lets
/// the answer be read all the same.
bool exchange(ZubRequesterDicomWeb& requester, const std::string& url, LogWriter* log, LogWriter* companion,
              const FailureLines& failure);

/// The error text of the requester's failed request, empty when it did not fail.
std::string failureText(const ZubRequesterDicomWeb& requester);

/// True for a UID that may stand in a WADO-RS path: digits and dots, 1 to 64 characters.
bool isPathSafeUid(const std::string& uid);

} // namespace dicomweb_detail
