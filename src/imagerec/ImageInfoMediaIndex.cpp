// The media index line of an image: one INI value of 40 comma-separated fields per image,
// keyed by its SOP Instance UID in the section of its study.

#include <algorithm>
#include <array>
#include <string>

#include "core/files/LogWriter.h"
#include "core/settings/IniFile.h"
#include "imagerec/ImageRecordSeries.h"
#include "records/study/ImageInfo.h"
#include "records/study/IndexValue.h"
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
    records::appendIndexValue(out, text);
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
            records::appendIndexValue(line, text);
        } else if (field != kEmpty) {
            records::appendIndexValue(line, image.getAttribute(field));
        }
    }
    return ini.setValue(section, key, line);
}

} // namespace imagerec
