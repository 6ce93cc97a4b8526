/*
 * Holds two widths measured across an axis, gives the first in percent of the second, and can save
 * the result as a text line in a file. The measurement fills the widths and the calibration flag
 * that the text methods and the export read afterwards. The export picks a folder, builds a name,
 * checks that name, fills the line and saves it, in that order. Its failures with the name or the
 * write go to a log shared by all objects of the class.
 */
#include "measure/MeasureCRatio.h"

#include <cstdio>
#include <ctime>
#include <utility>
#include <vector>

#include "core/files/FileUtil.h"
#include "core/files/LogWriter.h"
#include "core/settings/IniFile.h"
#include "dicom/SFDicomFile.h"
#include "dicom/Tags.h"
#include "measure/AxisWidths.h"
#include "measure/MeasureItem.h"
#include "measure/MeasureLabelFormatter.h"
#include "platform/os/SafeFile.h"
#include "records/study/ImageInfo.h"
#include "records/study/StudyInfo.h"

namespace {

constexpr const char* kSection = "CRATIO";
constexpr const char* kModelPrefix = "PATH:MODELNAME:";

// Returns a reference to the static pointer, so that setLogger can replace what logFailure reads.
// The log is not owned here: it has to outlive its use or be replaced by null, which silences the
// messages.
LogWriter*& exportLog() {
    static LogWriter* log = nullptr;
    return log;
}

void logFailure(const std::string& text) {
    if (LogWriter* log = exportLog())
        log->write(LOG_ERROR, "cardiothoracic ratio export: " + text);
}

using Tokens = std::vector<std::pair<std::string, std::string>>;

/// The template with each token replaced by its value in one pass, so that a value is never
/// read for tokens itself.
std::string substitute(const std::string& text, const Tokens& tokens) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        bool replaced = false;
        for (const auto& [token, value] : tokens) {
            if (text.compare(at, token.size(), token) == 0) {
                out += value;
                at += token.size();
                replaced = true;
                break;
            }
        }
        if (!replaced)
            out += text[at++];
    }
    return out;
}

/// A CSV field: in double quotes, its quotes doubled, when it holds a comma, a quote or a line
/// break (RFC 4180).
std::string csvField(const std::string& value) {
    if (value.find_first_of(",\"\r\n") == std::string::npos)
        return value;
    std::string quoted = "\"";
    for (char c : value) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string fileNamePart(const std::string& value) {
    return FileUtil::toValidFileName(value, '_');
}

/// A name that stays inside its folder: relative, and no part of it climbs.
bool staysInFolder(const std::string& name) {
    if (name.empty() || name.front() == '/' || name.front() == '\\')
        return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t end = name.find_first_of("/\\", start);
        const std::string part =
            name.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Whole parts are compared, so "a..b" passes while "a/../b" is refused; both slash forms
        // separate parts.
        if (part == "..")
            return false;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return name.back() != '/' && name.back() != '\\';
}

} // namespace

void MeasureCRatio::setLogger(LogWriter* logger) {
    exportLog() = logger;
}

bool MeasureCRatio::measure(const ImageInfo& image, const LineSegment& axis, const LineSegment& first,
                            const LineSegment& second, double rate) {
    const AxisWidths widths = measureAxisWidths(image, axis, first, second, rate);
    m_calibrated = widths.calibrated;
    m_first = widths.first;
    m_second = widths.second;
    markMeasured(image);
    return true;
}

bool MeasureCRatio::getValueText(std::string& out, int kind) const {
    // Written as !(x > 0) so that NaN is refused along with 0 and negative widths. This also keeps
    // ratio() from dividing by 0.
    if (!m_valid || !(m_first > 0) || !(m_second > 0))
        return false;
    switch (kind) {
    case MeasureItem::Ratio:
        return writeValue(out, ratio());
    case MeasureItem::FirstWidth:
        return writeValue(out, m_first);
    case MeasureItem::SecondWidth:
        return writeValue(out, m_second);
    default:
        return false;
    }
}

std::string MeasureCRatio::getResultText(const MeasureLabelFormatter* formatter) const {
    if (!m_valid || m_first < 0)
        return {};
    if (formatter)
        return formatter->getCRatioText(m_modality, m_calibrated, m_first, m_second);
    // Without a second width there is no ratio to show, so the label falls back to the first
    // width. With 150 and 300 the ratio printed below is 150 × 100 / 300 = 50.
    if (!(m_second > 0))
        return "H:" + twoDecimals(m_first);
    return twoDecimals(ratio()) + "(H:" + twoDecimals(m_first) + "/B:" + twoDecimals(m_second) + ")";
}

std::string MeasureCRatio::getItemText(const MeasureLabelFormatter* formatter, int kind) const {
    // The two widths go through the formatter's unit conversion; a percentage has no length unit,
    // so Ratio takes the plain path below.
    if (formatter && (kind == MeasureItem::FirstWidth || kind == MeasureItem::SecondWidth))
        return twoDecimals(
            formatter->convertLength(m_calibrated, kind == MeasureItem::FirstWidth ? m_first : m_second));
    std::string text;
    getValueText(text, kind);
    return text;
}

std::string MeasureCRatio::getItemTextAlt(const MeasureLabelFormatter* formatter, int kind) const {
    if (formatter && (kind == MeasureItem::FirstWidth || kind == MeasureItem::SecondWidth))
        return formatter->getLengthUnitText(m_calibrated);
    return {};
}

bool MeasureCRatio::exportCsv(const ImageInfo& image, const std::string& defaultFolder,
                              const IniFile* settings) const {
    if (!(m_first > 0) || !(m_second > 0))
        return false;
    const StudyInfo* study = image.getOwner();
    if (!study || !settings)
        return false;

    // The folder of the image's model, when the section names one.
    std::string folder = defaultFolder;
    std::vector<std::string> keys;
    settings->getKeyNames(keys, kSection, kModelPrefix);
    // The DICOM file is needed just when the section has model keys. A missing file then ends the
    // export instead of falling back to the default folder.
    if (!keys.empty()) {
        const SFDicomFile* dicom = image.getDicom();
        if (!dicom)
            return false;
        const std::string model = dicom->getString(tags::kManufacturerModelName);
        const std::size_t prefix = std::string(kModelPrefix).size();
        for (const std::string& key : keys) {
            // The rest of the key behind the prefix must equal the model name exactly, and the
            // first match wins. The size test skips a key that names no model, so an empty model
            // name cannot select a folder.
            if (key.size() > prefix && key.compare(prefix, std::string::npos, model) == 0) {
                folder = FileUtil::addBackslash(settings->getString(kSection, key, ""));
                break;
            }
        }
    }

    const std::string& studyDate = study->getCompactStudyDate();
    const std::string patientId = study->getValue(StudyColumn::PatientId).str();
    std::string name = settings->getString(kSection, "FILENAME", "");
    if (name.empty()) {
        name = fileNamePart(studyDate) + fileNamePart(patientId) + ".csv";
    } else {
        // The clock is read once, so that the date and time tokens describe the same instant. The
        // additions are needed because tm_year counts from 1900 and tm_mon from 0.
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char date[48], time[48];
        std::snprintf(date, sizeof date, "%04d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                      local.tm_mday);
        std::snprintf(time, sizeof time, "%02d%02d%02d", local.tm_hour, local.tm_min, local.tm_sec);
        // Values from the study are turned into file name parts before they are inserted. The
        // template's own text is not, so it may name a subfolder.
        name = substitute(name, {{"CURRENTDATE", date},
                                 {"CURRENTTIME", time},
                                 {"STUDYDATE", fileNamePart(studyDate)},
                                 {"PATIENTID", fileNamePart(patientId)}});
    }
    // Checked on the finished name, after substitution, because the template and the inserted
    // values together decide where the path leads.
    if (!staysInFolder(name)) {
        logFailure("the file name \"" + name + "\" leaves the folder");
        return false;
    }

    const std::string ratioText = twoDecimals(ratio());
    const std::string& otherIds = image.getAttribute(ImageAttribute::OtherPatientIds);
    const std::string alphabet = study->getValue(StudyColumn::Alphabet).str();
    std::string line = settings->getString(kSection, "CONTENTS", "");
    if (line.empty()) {
        line = csvField(otherIds) + "," + csvField(alphabet) + "," + ratioText;
    } else {
        // Text values are quoted as they go in, while the template's own commas stay separators.
        // Both widths were found above 0 at the start, so the ratio is defined.
        line =
            substitute(line, {{"PATIENTID", csvField(patientId)},
                              {"STUDYDATE", csvField(studyDate)},
                              {"STUDYTIME", csvField(study->getValue(StudyColumn::StudyTimeReceived).str())},
                              {"CRATIO", ratioText},
                              {"HEART", twoDecimals(m_first)},
                              {"BREAST", twoDecimals(m_second)},
                              {"OTHERID", csvField(otherIds)},
                              {"ALPHABET", csvField(alphabet)}});
    }

    // The line names the patient: written private, whole or not at all, so that a reader never
    // sees half a line and a failed write keeps the file that was there.
    const std::string path = folder + name;
    try {
        platform::saveFile(path, line);
    } catch (const platform::FileError& e) {
        logFailure(std::string("cannot write ") + e.what());
        return false;
    }
    return true;
}
