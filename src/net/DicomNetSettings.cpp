/*
 * Fills a DicomNetSettings from section "DICOM" in one pass, with a fallback for each value it
 * cannot use. The two time-outs go through a shared seconds-to-milliseconds helper, which the
 * public readers also use, so a single time-out can be read without a full load. Only a rejected
 * MAX_PDU is logged; a rejected time-out takes its default silently.
 */
#include "net/DicomNetSettings.h"

#include <cerrno>
#include <cstdlib>

#include "core/files/LogWriter.h"
#include "core/settings/IniFile.h"
#include "core/text/TextUtil.h"

DicomNetSettings DicomNetSettings::load(const IniFile& local, LogWriter* logger) {
    DicomNetSettings settings;
    settings.aeTitle = local.getValue("DICOM", "AE_TITLE", std::string());
    settings.dumpPdu = local.getBool("DICOM", "DUMP_PDU", false);
    settings.answerTimeoutMs = readAnswerTimeoutMs(local);
    settings.imageTimeoutMs = readImageTimeoutMs(local);
    const std::string text = util::trim(local.getValue("DICOM", "MAX_PDU", std::string()));
    if (text.empty())
        return settings;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // The whole text must be a number: "16384k" stops at "k" and fails, and an overflowing value
    // sets errno, which is why it is cleared before the call.
    const bool number = end && *end == '\0' && errno == 0;
    if (number && (value == 0 || (value >= 4096 && value <= 1024 * 1024))) {
        settings.maxPduLength = static_cast<std::uint32_t>(value);
    } else if (logger) {
        logger->write(LOG_WARNING, "[DICOM] MAX_PDU \"" + text + "\" is not 0 or 4096 to 1048576; " +
                                       std::to_string(kDefaultMaxPdu) + " is used");
    }
    return settings;
}

namespace {

/// A time-out of section "DICOM" in seconds, as milliseconds; 0, negative or beyond 24 days
/// (what milliseconds in an int can hold) take the default.
int readDicomTimeoutMs(const IniFile& local, const char* key, int defaultMs) {
    // 24 days are 2,073,600 seconds, so 2,073,600,000 ms still fits a 32-bit int; 25 days would
    // overflow it.
    constexpr int kMaxSeconds = 24 * 24 * 3600;
    const int seconds = local.getInt("DICOM", key, defaultMs / 1000);
    return seconds > 0 && seconds <= kMaxSeconds ? seconds * 1000 : defaultMs;
}

} // namespace

int DicomNetSettings::readAnswerTimeoutMs(const IniFile& local) {
    return readDicomTimeoutMs(local, "ANSWER_TIMEOUT", kDefaultAnswerTimeoutMs);
}

int DicomNetSettings::readImageTimeoutMs(const IniFile& local) {
    return readDicomTimeoutMs(local, "IMAGE_TIMEOUT", kDefaultImageTimeoutMs);
}
