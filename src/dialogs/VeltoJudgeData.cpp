/*
 * Holds one study's tumour-response judgement between the judgement file and the exported CSV.
 * load() decodes the file to UTF-8 and fills the lesions and verdicts; recalculate() may then
 * replace the measured values using the study's images; writeCsv() builds the text and encodes it
 * again for the interface. Lesions of the different kinds are handled through their common base
 * when measured, while the CSV reads each kind's own values. The log and the tag dictionary are
 * borrowed pointers that must stay valid during these calls.
 */
#include "dialogs/VeltoJudgeData.h"

#include <exception>
#include <sstream>
#include <vector>

#include "core/files/LogWriter.h"
#include "core/geometry/GeometryMath.h"
#include "core/i18n/CharsetSetup.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFileManager.h"
#include "dialogs/CsvCells.h"
#include "platform/os/CodePage.h"
#include "platform/os/SafeFile.h"
#include "records/study/ImageInfo.h"
#include "records/study/StudyInfo.h"
#include "server/ImageFetch.h"
#include "server/ServerMessages.h"

namespace dialogs {

namespace {

using enum StudyColumn;

constexpr const char* kSummary = "SUMMARY";

// These numbers are stored in the judgement file, so they must not be renumbered. The non-target
// group shares them but reads 4 as PD, where the other groups read it as SD.
enum Verdict : int { kNotEvaluable = 1, kComplete = 2, kPartial = 3, kStable = 4, kProgressive = 5 };
enum NewLesion : int { kNewNothing = 1, kNewRepetition = 2, kNewEmergence = 3 };

std::string section(const char* prefix, int number) {
    return std::string(prefix) + ":" + std::to_string(number);
}

/// The label of the many-non-targets cell: the message ends with the opening of the comment's
/// text formula (="), which the comment's own cell brings.
std::string manyLabel() {
    // A message ending in =" loses those two characters, because csvTextFormula() supplies the
    // opening for the comment; a message without that ending is kept whole.
    std::string label = util::getMessage(msg::kManyNonTargets);
    if (label.ends_with("=\""))
        label.resize(label.size() - 2);
    return label;
}

std::string rounded(double value) {
    return std::to_string(geometry::roundToInt(value));
}

/// Five fields joined by ",", each the lesion's text when it is present.
template <typename Target, typename Text>
std::string fiveFields(const Target (&targets)[VeltoJudgeData::kTargets], Text text) {
    // Absent lesions keep their place, so columns stay aligned: with only lesions 1 and 3 present,
    // measuring 12 and 7, the line is "12,,7,,".
    std::string line;
    for (int i = 0; i < VeltoJudgeData::kTargets; ++i) {
        if (i > 0)
            line += ",";
        if (targets[i].exists)
            line += text(targets[i]);
    }
    return line;
}

/// The interface's code page; empty for UTF-8.
std::string interfaceEncoding() {
    // An empty result tells both the reader and the writer to skip conversion, since the text
    // inside the program is UTF-8 already.
    const std::string& encoding = i18n::internalLocale.locale().encoding();
    return encoding == "UTF-8" ? std::string() : encoding;
}

/// Reads the judgement file, which the viewer writes in the interface's code page, into the
/// store as UTF-8; false (logged) when it cannot be read.
bool readJudgementFile(const std::string& path, IniFileManager& file, LogWriter* log) {
    std::string bytes;
    try {
        bytes = platform::loadFile(path);
    } catch (const std::exception& e) {
        if (log)
            log->writeFormat(LOG_ERROR, "Failed to read the judgement file %s\n%s", path.c_str(), e.what());
        return false;
    }
    const std::string encoding = interfaceEncoding();
    // Starts as the raw bytes, which is the final text when the interface uses UTF-8.
    std::string text = bytes;
    if (!encoding.empty())
        platform::convertCodePage(bytes, encoding, "UTF-8", text);
    std::istringstream stream(text);
    return file.parse(stream);
}

// Differs from verdictText() for codes outside 1 to 5: an overall verdict of 0, not given yet,
// becomes an empty cell instead of "NE".
std::string overallText(int code) {
    return code == kNotEvaluable || (code >= kComplete && code <= kProgressive)
               ? VeltoJudgeData::verdictText(code)
               : std::string();
}

} // namespace

VeltoJudgeData::VeltoJudgeData() = default;
VeltoJudgeData::~VeltoJudgeData() = default;

// Used for the RECIST, WHO and overall verdicts. An unknown code, including the 0 of a missing
// entry, reads as "NE".
std::string VeltoJudgeData::verdictText(int code) {
    switch (code) {
    case kComplete:
        return "CR";
    case kPartial:
        return "PR";
    case kStable:
        return "SD";
    case kProgressive:
        return "PD";
    default:
        return "NE";
    }
}

// Has its own mapping because 3 and 4 mean something else here: 4 gives "PD", and 5 falls through
// to "NE".
std::string VeltoJudgeData::nonTargetVerdictText(int code) {
    switch (code) {
    case kComplete:
        return "CR";
    case kPartial:
        return "NonCR-NonPD";
    case kStable:
        return "PD";
    default:
        return "NE";
    }
}

// Returns empty text for 0 or an unknown code, so the CSV then shows just the label in front of
// it.
std::string VeltoJudgeData::newLesionVerdictText(int code) {
    switch (code) {
    case kNewNothing:
        return util::getMessage(msg::kNewNothing);
    case kNewRepetition:
        return util::getMessage(msg::kNewRepetition);
    case kNewEmergence:
        return util::getMessage(msg::kNewEmergence);
    default:
        return {};
    }
}

void VeltoJudgeData::load(const std::string& path) {
    // The verdicts and comments are reset before reading, so a failed read can't leave those of an
    // earlier study. title and the two overall verdicts are not part of the file and keep their
    // values across a load.
    recistJudge = recistEdit = nonTargetJudge = nonTargetEdit = 0;
    newLesionJudge = newLesionEdit = whoJudge = whoEdit = 0;
    manyNonTargets = false;
    manyNonTargetsComment.clear();
    comment.clear();
    IniFileManager file;
    if (!readJudgementFile(path, file, log))
        return;
    // Array indexes start at 0 but sections at 1, so recist[0] comes from "RECIST:1" and recist[4]
    // from "RECIST:5".
    for (int i = 0; i < kTargets; ++i)
        recist[i].load(file, section("RECIST", i + 1));
    // Each group stores the judged verdict and the user's correction under separate keys. Both are
    // kept, and the InForce methods choose between them when the CSV is built.
    recistJudge = file.getInt(kSummary, "RECIST", 0);
    recistEdit = file.getInt(kSummary, "RECIST_EDIT", 0);
    for (int i = 0; i < kTargets; ++i)
        nonTargets[i].load(file, section("RECIST_NON", i + 1));
    manyNonTargets = file.getBool(kSummary, "RECIST_MANY", false);
    manyNonTargetsComment = file.getValue(kSummary, "RECIST_MANY_COMMENT", "");
    nonTargetJudge = file.getInt(kSummary, "RECIST_NON", 0);
    nonTargetEdit = file.getInt(kSummary, "RECIST_NON_EDIT", 0);
    // There is a single new lesion, so its section name carries no number.
    newLesion.load(file, "RECIST_NEW");
    newLesionJudge = file.getInt(kSummary, "RECIST_NEW", 0);
    newLesionEdit = file.getInt(kSummary, "RECIST_NEW_EDIT", 0);
    for (int i = 0; i < kTargets; ++i)
        who[i].load(file, section("WHO", i + 1));
    whoJudge = file.getInt(kSummary, "WHO", 0);
    whoEdit = file.getInt(kSummary, "WHO_EDIT", 0);
    comment = file.getMultiLineString(kSummary, "COMMENT", "");
}

// Collects the lesions of all groups as base pointers so that one loop can serve them. The
// pointers refer to members of this object and are used only within the call.
void VeltoJudgeData::recalculate(const StudyInfo& study) {
    std::vector<VeltoTarget*> lesions;
    for (VeltoTarget& target : recist)
        lesions.push_back(&target);
    for (VeltoTarget& target : nonTargets)
        lesions.push_back(&target);
    lesions.push_back(&newLesion);
    for (VeltoTarget& target : who)
        lesions.push_back(&target);
    for (VeltoTarget* lesion : lesions) {
        if (!lesion->exists)
            continue;
        // Frame 0 stands for a single-frame image and is looked up with an empty frame text, not
        // with "0".
        const std::string frame = lesion->frame > 0 ? std::to_string(lesion->frame) : std::string();
        // If the study doesn't hold the image, the lesion keeps the values read from the file.
        const ImageInfo* image = study.findImage(lesion->sopInstanceUid, frame);
        if (!image)
            continue;
        // The pixels are loaded into a copy, which leaves the study's own record unchanged and is
        // gone again after the lesion is measured.
        ImageInfo copy(*image, false, 0);
        try {
            loadImage(log, tagDictionary, nullptr, copy, kImageDicom, false, false, false, -1);
        } catch (const std::exception& e) {
            if (log)
                log->write(LOG_ERROR, serverMessage(msg::kImageFailed, e.what()));
            // One unreadable image must not stop the remaining lesions from being measured.
            continue;
        }
        // Dispatches to the lesion's kind. For non-targets this does nothing, since their
        // judgement is not measured.
        lesion->recalculate(&copy);
    }
}

// Builds the export with a fixed order of lines: absent lesions and unset verdicts still take up
// their cells or lines, so the position of what follows doesn't shift. The title is inserted
// unescaped, so commas in it separate cells.
std::string VeltoJudgeData::csvText(const StudyInfo& study) const {
    std::string text;
    text += csvTextFormula(study.getValue(StudyDate).str()) + "," +
            csvTextFormula(study.getValue(PatientId).str()) + "," +
            csvTextFormula(study.getValue(VeltoVisit).str()) + "," +
            csvTextFormula(study.getValue(VeltoCycle).str()) + "," +
            csvTextFormula(study.getValue(VeltoMarker).str()) + "\n";
    text += title + "\n";
    int sum = 0;
    text += fiveFields(recist,
                       [&sum](const VeltoRecistTarget& target) {
                           // Adds the rounded lengths so that the sum agrees with the cells shown:
                           // 10.4 and 10.4 print as 10 and 10 with a sum of 20, although the exact
                           // total would round to 21. The lambda has to run before the sum is
                           // written below.
                           sum += geometry::roundToInt(target.result);
                           return rounded(target.result);
                       }) +
            "\n";
    text += std::to_string(sum) + "\n";
    text += verdictText(recistInForce()) + "\n";
    text += fiveFields(who, [](const VeltoWhoTarget& target) { return rounded(target.total); }) + "\n";
    text += fiveFields(who, [](const VeltoWhoTarget& target) { return csvCell(target.formula); }) + "\n";
    text += verdictText(whoInForce()) + "\n";
    text += fiveFields(nonTargets, [](const VeltoRecistNonTarget& target) {
        // A lesion that is present but not judged as 2, 3 or 4 gets an empty cell; without this
        // check nonTargetVerdictText() would turn it into "NE".
        const int code = target.judgement;
        return code >= kComplete && code <= kStable ? nonTargetVerdictText(code) : std::string();
    });
    text += manyNonTargets ? manyLabel() + csvTextFormula(manyNonTargetsComment)
                           : util::getMessage(msg::kNoManyNonTargets);
    text += "\n";
    text += nonTargetVerdictText(nonTargetInForce()) + "\n";
    text += util::getMessage(msg::kNewLesion) + newLesionVerdictText(newLesionInForce()) + "," +
            (newLesion.exists ? rounded(newLesion.result) : std::string()) + "\n";
    text += overallText(overallJudge1) + "\n";
    text += overallText(overallJudge2) + "\n";
    text += csvTextFormula(study.getValue(VeltoDate).str()) + "\n";
    // The comment comes last and gets no line break after it.
    text += csvCell(comment);
    return text;
}

bool VeltoJudgeData::writeCsv(const std::string& path, const StudyInfo& study) const {
    // Text mode on disk; a comment's own CR LF stays one line break.
    std::string lines;
    for (const char c : csvText(study)) {
        // Adds a CR only where none precedes the LF: "a\nb" becomes "a\r\nb", while "a\r\nb" stays
        // as it is. The check looks at the output so far, and the empty test guards back() on the
        // first character.
        if (c == '\n' && (lines.empty() || lines.back() != '\r'))
            lines += '\r';
        lines += c;
    }
    // Holds the UTF-8 text itself when the interface needs no other code page.
    std::string bytes = lines;
    if (const std::string encoding = interfaceEncoding(); !encoding.empty())
        platform::convertCodePage(lines, "UTF-8", encoding, bytes);
    try {
        platform::saveFile(path, bytes);
    } catch (const std::exception& e) {
        if (log)
            log->writeFormat(LOG_ERROR, "Failed to write the judgement CSV %s\n%s", path.c_str(), e.what());
        return false;
    }
    return true;
}

} // namespace dialogs
