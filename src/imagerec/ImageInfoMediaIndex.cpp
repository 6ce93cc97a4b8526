// The media index line of an image: one INI value of 40 comma-separated fields per image,
// keyed by its SOP Instance UID in the section of its study.

#include <algorithm>
#include <array>
#include <string>

#include "core/files/LogWriter.h"
#include "core/settings/IniFile.h"
#include "imagerec/ImageRecordSeries.h"
#include "records/study/ImageInfo.h"
#include "records/study/StudyInfo.h"

namespace {

constexpr int kEmpty = -1;
constexpr int kFrameCount = -2;
constexpr int kGivenText = -3;
constexpr std::size_t kMaxUidLength = 64;
constexpr std::size_t kLineReserve = 256; // a line of the usual values and path in one piece

/// What fills each field: an attribute index, or one of the three markers above.
constexpr std::array<int, 40> kFields = {
    42,     43,     44, 45,     46,     kEmpty,      3,          14,     15, 8,  //
    9,      11,     7,  kEmpty, kEmpty, 28,          23,         18,     19, 21, //
    kEmpty, kEmpty, 25, 26,     24,     27,          17,         kEmpty, 20, 13, //
    16,     1,      22, kEmpty, 10,     kFrameCount, kGivenText, 35,     36, 37,
};

/// Appends the text with every comma written as "^c^" and every line break (CR LF, LF or CR)
/// as "^n^", so that it stays one field of one line.
void appendEscaped(std::string& out, const std::string& text) {
    if (text.find_first_of(",\r\n") == std::string::npos) {
        out += text;
        return;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ',') {
            out += "^c^";
        } else if (c == '\r' || c == '\n') {
            out += "^n^";
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out += c;
        }
    }
}

bool isUidText(const std::string& text) {
    return !text.empty() && text.size() <= kMaxUidLength &&
           std::all_of(text.begin(), text.end(), [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
}

/// A section name that the INI text cannot hold as one "[name]" line.
bool breaksSectionLine(const std::string& name) {
    return name.find_first_of("\r\n") != std::string::npos;
}

std::string escaped(const std::string& text) {
    std::string out;
    appendEscaped(out, text);
    return out;
}

void logRefusal(const char* what, const std::string& value) {
    if (LogWriter* log = IniFile::logger())
        log->writeFormat(LOG_WARNING, "%s(%d) media index line refused: %s \"%s\"", "writeMediaIndexLine", 1,
                         what, escaped(value).c_str());
}

} // namespace

namespace imagerec {

bool writeMediaIndexLine(const ImageInfo& image, IniFile& ini, const std::string& text) {
    const StudyInfo* owner = image.getOwner();
    if (!owner)
        return false;
    const std::string& key = image.getAttribute(ImageAttribute::SopInstanceUid);
    if (!isUidText(key)) {
        logRefusal("the SOP Instance UID is not a UID:", key);
        return false;
    }
    const std::string section = owner->getValue(StudyColumn::ExamId).str();
    if (breaksSectionLine(section)) {
        logRefusal("the study key holds a line break:", section);
        return false;
    }
    std::string line;
    line.reserve(kLineReserve);
    for (std::size_t i = 0; i < kFields.size(); ++i) {
        if (i > 0)
            line += ',';
        const int field = kFields[i];
        if (field == kFrameCount) {
            if (image.getFrameCount() > 1)
                line += std::to_string(image.getFrameCount());
        } else if (field == kGivenText) {
            appendEscaped(line, text);
        } else if (field != kEmpty) {
            appendEscaped(line, image.getAttribute(field));
        }
    }
    return ini.setValue(section, key, line);
}

} // namespace imagerec
