/*
 * Turns the selected studies into a command line for an external save tool and hands it to the
 * host, unless a study or value is refused. One study goes onto the command line itself; several
 * go into a list file that the command line names. Both paths pass their values through checks
 * that only record the first refused field in m_refusedField, and start() reads it at the end to
 * decide. A value must therefore be checked before start() is called.
 */
#include "lists/DicomSaveCommand.h"

#include <algorithm>
#include <memory>

#include "core/files/FileUtil.h"
#include "core/files/LogWriter.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFile.h"
#include "lists/StudyCommandHost.h"
#include "lists/StudyViewRules.h"
#include "platform/base/MessageBox.h"
#include "platform/os/SafeFile.h"
#include "records/study/PatientInfo.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"
#include "server/PatientLinks.h"
#include "server/ServerQuery.h"
#include "server/ZubRequester.h"

namespace {

constexpr const char* kListFileFailedSecondLine = "Save cannot be executed.";
// start() puts the field name in place of the "%s"; a text without it would make
// std::string::replace throw, since find() would return npos.
constexpr const char* kRefusedValueText =
    "The DICOM save tool was not started: the %s holds a character that cannot be passed on its "
    "command line.";
constexpr const char* kHospitalSection = "HOSPITAL_RULE";

/// Every owned pointer of a link query released once the query's answer has been read.
struct RefInfoList {
    std::vector<PatientRefInfo*> items;
    ~RefInfoList() {
        for (PatientRefInfo* item : items) {
            delete item;
        }
    }
};

bool isControl(char c) {
    // Without the cast, a byte such as 0xE3 of multi-byte text is negative where char is signed,
    // so it would count as below 0x20 and the text would be refused.
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
}

std::string quotedItem(const std::string& item) {
    return " \"" + item + "\"";
}

bool holdsBlank(const std::string& value) {
    return value.find_first_of(" \t") != std::string::npos;
}

std::string hospitalClause(const std::string& hospitalId) {
    return " AND (PatientRefInfo.Hospital_Code = '" + escapeSQLQuotes(hospitalId) + "')";
}

} // namespace

DicomSaveCommand::DicomSaveCommand(StudyCommandHost& host, const IniFile* common, LogWriter* log)
    : m_host(host), m_common(common), m_log(log) {}

bool DicomSaveCommand::run(const std::vector<StudyInfo*>& studies, bool download) {
    // A refusal kept from an earlier run would otherwise stop this one in start(), even with good
    // values.
    m_refusedField.clear();
    if (studies.empty()) {
        return false;
    }
    return studies.size() == 1 ? saveOne(*studies.front(), download) : saveSeveral(studies, download);
}

DicomSaveCommand::HospitalRules DicomSaveCommand::readRules() const {
    HospitalRules rules;
    if (m_common == nullptr) {
        return rules;
    }
    rules.refPatient = m_common->getBool(kHospitalSection, "SEARCH_REFPATIENT", false);
    rules.withCode = m_common->getBool(kHospitalSection, "SEARCH_REFPATIENT_WITH_HOSPITAL_CODE", false);
    rules.hospitalId = m_common->getValue(kHospitalSection, "SEARCH_HOSPITAL_ID", "");
    return rules;
}

std::string DicomSaveCommand::searchTargetItems(bool download) {
    std::string items;
    if (m_host.localSearch()) {
        items += " -L";
    }
    if (m_host.serverSearch()) {
        items += " -S";
    }
    if (download) {
        // The download returns before the server names are read, so a name that cannot be passed
        // on refuses only the DICOM save command.
        return items + " /Mdl";
    }
    const std::string history = m_host.historyServerNames();
    checkValue("history server names", history, true);
    if (!history.empty()) {
        items += quotedItem("-H" + history);
    }
    const std::string qido = m_host.qidoServerNames();
    checkValue("DICOMweb server names", qido, true);
    if (!qido.empty()) {
        items += quotedItem("-Q" + qido);
    }
    return items;
}

std::string DicomSaveCommand::valueItem(const char* field, const std::string& prefix,
                                        const std::string& value) {
    // The quoting is decided first because checkValue is stricter for quoted items. With the
    // prefix /H, the value A1 gives /HA1 and the value A 1 gives "/HA 1", the quotes enclosing
    // prefix and value together.
    const bool quoted = holdsBlank(value);
    checkValue(field, value, quoted);
    return quoted ? quotedItem(prefix + value) : " " + prefix + value;
}

void DicomSaveCommand::checkUid(const std::string& uid) {
    if (m_refusedField.empty() && !serverquery::isUid(uid)) {
        m_refusedField = "study UID";
    }
}

void DicomSaveCommand::checkValue(const char* field, const std::string& value, bool quoted) {
    if (!m_refusedField.empty()) {
        return;
    }
    const bool broken = value.find('"') != std::string::npos ||
                        std::any_of(value.begin(), value.end(), isControl) ||
                        (quoted && !value.empty() && value.back() == '\\');
    if (broken) {
        m_refusedField = field;
    }
}

std::string DicomSaveCommand::linkGroupOf(const std::string& patientId, const HospitalRules& rules) const {
    std::vector<std::string> groups;
    // A failed query and a patient without links both give an empty group; saveOne then leaves out
    // the /G item instead of stopping.
    if (!selectRefPatientIDWithPatientIDList(m_host.mainRequester(), {patientId},
                                             rules.withCode ? hospitalClause(rules.hospitalId) : "",
                                             groups) ||
        groups.empty()) {
        return {};
    }
    return groups.front();
}

bool DicomSaveCommand::saveOne(StudyInfo& study, bool download) {
    if (study.getSourceKind() == kSourceDicomPeer) {
        platform::messageBox(util::getMessage(msg::kPeerStudy), {}, platform::kMbOk);
        return false;
    }
    const std::string patientId = study.getValue(StudyColumn::PatientId).str();
    checkValue("patient ID", patientId, true);
    const std::string uid = study.getValue(StudyColumn::StudyIuid).str();
    checkUid(uid);
    // The patient item is quoted whatever the ID holds, hence the check above as a quoted value.
    // Patient 123 with UID 1.2.3, downloaded with both searches on and no hospital rules, gives
    // "/P123" /A1.2.3 -L -S /Mdl.
    std::string arguments = "\"/P" + patientId + "\" /A" + uid;
    arguments += searchTargetItems(download);
    HospitalRules rules = readRules();
    if (rules.refPatient && rules.withCode && !rules.hospitalId.empty()) {
        arguments += valueItem("hospital code", "/H", rules.hospitalId);
    }
    // The DICOM save of a DICOMweb study asks for no links; in download mode the same study still
    // goes through the link query when the rules ask for it.
    if (!download && study.getSourceKind() == kSourceDicomWeb) {
        rules.refPatient = false;
    } else if (rules.refPatient && rules.withCode) {
        const ZubRequester* requester = study.getRequester();
        if (requester != nullptr && !requester->getHospitalId().empty()) {
            // The /H item is already built from the settings, so this replaces the code for the
            // link query alone.
            rules.hospitalId = requester->getHospitalId();
        }
    }
    if (rules.refPatient) {
        const std::string group = linkGroupOf(patientId, rules);
        if (!group.empty()) {
            arguments += valueItem("link group", "/G", group);
        }
    }
    return start(arguments, download);
}

bool DicomSaveCommand::saveSeveral(const std::vector<StudyInfo*>& studies, bool download) {
    const HospitalRules rules = download ? HospitalRules() : readRules();
    bool checkLinks = rules.refPatient;
    std::string commonPid;
    std::string linkGroup;
    bool mixed = false;
    // Holds the links of the first patient found; later studies are compared with them, so the
    // list must outlive the loop pass that fills it.
    RefInfoList links;
    StudyInfoList copies(true);
    for (StudyInfo* study : studies) {
        copies.push_back(study->clone(false));
        if (study->getSourceKind() == kSourceDicomPeer) {
            platform::messageBox(util::getMessage(msg::kPeerStudy), {}, platform::kMbOk);
            return false;
        }
        if (download) {
            continue;
        }
        const std::string patientId = study->getValue(StudyColumn::PatientId).str();
        // Turning this off also drops the /H and /G items after the loop, even when a link group
        // was already found.
        if (study->getSourceKind() == kSourceDicomWeb) {
            checkLinks = false;
        }
        if (mixed || patientId == commonPid) {
            continue;
        }
        if (commonPid.empty()) {
            commonPid = patientId;
            if (checkLinks &&
                selectPatientRefInfo(m_host.mainRequester(), links.items, commonPid,
                                     rules.withCode ? rules.hospitalId : "") &&
                !links.items.empty()) {
                linkGroup = links.items.front()->groupId;
            }
            continue;
        }
        const bool linked = checkLinks && std::any_of(links.items.begin(), links.items.end(),
                                                      [&](const PatientRefInfo* link) {
                                                          return link->patientId == patientId;
                                                      });
        // With patients 100, 100 and 200, the first sets commonPid, the second matches it, and the
        // third leaves mixed false only if the links of 100 include 200. One unlinked patient is
        // enough: once mixed is true, later passes stop before this line.
        mixed = !linked;
    }

    copies.sortStudies();
    std::string list;
    for (const StudyInfo* study : copies) {
        const char* line = nullptr;
        switch (study->getSourceKind()) {
        case kSourceLocalDatabase:
            line = "L:";
            break;
        case kSourceImageServer:
            line = "S:";
            break;
        case kSourceDicomWeb:
            // A null line leaves the study out of the file, as happens to DICOMweb studies in a
            // download. A local study with UID 1.2.3 becomes L:1.2.3.
            line = download ? nullptr : "Q:";
            break;
        default:
            break;
        }
        if (line != nullptr) {
            const std::string uid = study->getValue(StudyColumn::StudyIuid).str();
            checkUid(uid);
            list += line + uid + "\r\n";
        }
    }

    std::string arguments = "/L";
    arguments += kListFileArgument;
    // Studies of unlinked patients, such as 100 and 200, get none of the three patient items; the
    // list file alone then tells the tool what to save.
    if (!download && !mixed) {
        arguments += valueItem("patient ID", "/P", commonPid);
        if (checkLinks && rules.withCode && !rules.hospitalId.empty()) {
            arguments += valueItem("hospital code", "/H", rules.hospitalId);
        }
        if (checkLinks && !linkGroup.empty()) {
            arguments += valueItem("link group", "/G", linkGroup);
        }
    }
    arguments += searchTargetItems(download);
    // The file is written only when no value was refused, so a refused start leaves the previous
    // list file as it was and start() shows the reason.
    if (m_refusedField.empty() && !writeListFile(list)) {
        return false;
    }
    return start(arguments, download);
}

bool DicomSaveCommand::writeListFile(const std::string& text) const {
    const std::string path = FileUtil::resolvePath(m_host.programFolder(), kListFileArgument);
    try {
        platform::saveFile(path, text);
        return true;
    } catch (const platform::FileError& error) {
        if (m_log != nullptr) {
            m_log->writeFormat(LOG_ERROR, "The save tool's list file could not be written: %s", error.what());
        }
    }
    platform::messageBox(
        studyview::twoLines(util::getMessage(msg::kListFileFailed), kListFileFailedSecondLine), {},
        platform::kMbOk);
    return false;
}

bool DicomSaveCommand::start(const std::string& arguments, bool withoutSaveMode) {
    if (!m_refusedField.empty()) {
        if (m_log != nullptr) {
            // Log and message name the field and not its value, which keeps a patient ID out of
            // both.
            m_log->writeFormat(LOG_ERROR, "DICOM save refused: the %s cannot be passed to the save tool",
                               m_refusedField.c_str());
        }
        std::string text = kRefusedValueText;
        text.replace(text.find("%s"), 2, m_refusedField);
        platform::messageBox(text, {}, platform::kMbOk | platform::kMbIconWarning);
        return false;
    }
    m_host.callDicomSave(arguments, withoutSaveMode);
    return true;
}
