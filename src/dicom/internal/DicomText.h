#pragma once

// Small text and message helpers of the DICOM classes.

#include <boost/format.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/files/LogWriter.h"
#include "core/messages/Messages.h"
#include "dicom/SFError.h"
#include "dicom/internal/DicomMessages.h"

namespace dicom_internal {

/// The message of an id in the current language, filled printf-style; a translation whose
/// placeholders do not fit the arguments gives what could be filled, never a crash.
template <typename... Args> std::string message(DicomMessage id, const Args&... args) {
    std::string text = util::getMessage(id);
    try {
        boost::format f(text);
        f.exceptions(boost::io::no_error_bits);
        if constexpr (sizeof...(args) > 0) {
            (f % ... % args);
        }
        return f.str();
    } catch (const std::exception&) {
        return text;
    }
}

/// The text without trailing white space and NULs: what a DICOM text value shows once its
/// padding (a space, or a NUL for UIDs) is gone.
std::string trimRight(std::string text);
/// The text without leading and trailing white space and NULs.
std::string trim(const std::string& text);
/// The same without a copy.
std::string_view trimmed(std::string_view text);
/// The text without trailing blanks, as trimRight cuts it.
std::string_view trimmedRight(std::string_view text);
/// Up to four hexadecimal digits at the start of text, reading stopping at the first character
/// that is not one ("04x0" reads as 0x0004).
std::uint16_t parseHex4(std::string_view text);

} // namespace dicom_internal
