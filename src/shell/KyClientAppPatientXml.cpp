// The XML patient hand-over: another program names a patient, its studies and their image files
// in an XML file; each becomes a target file that the viewer opens.

#include <boost/property_tree/ptree.hpp>

#include <cstdint>
#include <filesystem>
#include <regex>
#include <system_error>

#include "core/files/LogWriter.h"
#include "core/i18n/CharsetSetup.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFileManager.h"
#include "core/streams/XmlTreeReader.h"
#include "core/text/TextUtil.h"
#include "platform/base/MessageBox.h"
#include "platform/os/RegularFile.h"
#include "shell/KyClientApp.h"

namespace {

using boost::property_tree::ptree;

constexpr const char* kPatientSection = "ANNONYM";
constexpr const char* kFileListSection = "FILELIST";
/// A hand-over is a patient, its studies and their files: a few levels, a few kilobytes, some
/// thousands of paths. The tree's code recurses once per level, so the reader bounds the depth.
constexpr XmlTreeReader::Bounds kPatientXmlBounds{64, 500000};
constexpr std::uint64_t kPatientXmlMaxBytes = 16 * 1024 * 1024;

/// One XML file read into one target store, with the log lines of what it lacks.
class PatientXmlReader {
public:
    PatientXmlReader(IniFile& target, LogWriter* logger, const std::string& xmlPath)
        : m_target(target), m_logger(logger), m_xmlPath(xmlPath),
          m_codePage(i18n::internalLocale.locale().encoding()) {}

    void read(const ptree& root) {
        static const struct {
            const char* path;
            const char* key;
            const char* missing;
        } kPatientValues[] = {
            {"patient.patient_id", "PATIENT_ID", "notting <patient_id> node.\npath=%s"},
            {"patient.patient_name.kana", "NAME_KANA", "notting <patient_name><kana> node.\npath=%s"},
            {"patient.patient_name.kanji", "NAME_KANJI", "notting <patient_name><kanji> node.\npath=%s"},
            {"patient.patient_name.alphabet", "NAME_ALPHABET",
             "notting <patient_name><alphabet> node.\npath=%s"},
            {"patient.sex", "SEX", "notting <sex> node.\npath=%s"},
            {"patient.birth_date", "BIRTH_DATE", "notting <birth_date> node.\npath=%s"},
        };
        for (const auto& value : kPatientValues) {
            setFromChild(root, value.path, kPatientSection, value.key, value.missing);
        }
        readStudyList(root);
        setFromChild(root, "study.study_date", kPatientSection, "STUDY_DATE",
                     "notting <study><study_date> node.\npath=%s");
        setFromChild(root, "study.modality", kPatientSection, "MODALITY",
                     "notting <study><modality> node.\npath=%s");
        if (const auto files = root.get_child_optional("file_list")) {
            readPaths(*files, kFileListSection, "notting <fli_list><path> node.\n%s");
        } else {
            log(LOG_DEBUG, "notting <root><file_list> node.\n%s");
        }
    }

private:
    void readStudyList(const ptree& root) {
        const auto studies = root.get_child_optional("studylist");
        if (!studies) {
            log(LOG_DEBUG, "notting <studylist> node.\n%s");
            return;
        }
        int number = 0;
        for (const auto& [name, study] : *studies) {
            if (!isElement(name)) {
                continue;
            }
            const std::string section = "STUDY:" + std::to_string(++number);
            // The UID goes to the viewer byte for byte: it names the study on the server.
            if (const auto uid = study.get_child_optional("uid")) {
                setValue(section, "UID", uid->data(), false);
            } else {
                log(LOG_DEBUG, "notting <study><uid> node.\npath=%s");
            }
            setFromChild(study, "study_date", section, "DATE", "notting <study><study_date> node.\npath=%s");
            setFromChild(study, "modality", section, "MODALITY", "notting <study><modality> node.\npath=%s");
            if (const auto files = study.get_child_optional("file_list")) {
                readPaths(*files, section, "notting <study><fli_list><path> node.\n%s");
            } else {
                log(LOG_DEBUG, "notting <studylist><file_list> node.\n%s");
            }
        }
    }

    /// Every child element is one path; PATH:m counts the non-empty ones only.
    void readPaths(const ptree& files, const std::string& section, const char* emptyLine) {
        int number = 0;
        for (const auto& [name, file] : files) {
            if (!isElement(name)) {
                continue;
            }
            if (file.data().empty()) {
                log(LOG_DEBUG, emptyLine);
                continue;
            }
            if (setValue(section, "PATH:" + std::to_string(number + 1), file.data(), true)) {
                ++number;
            }
        }
    }

    void setFromChild(const ptree& parent, const char* path, const std::string& section, const char* key,
                      const char* missing) {
        if (const auto child = parent.get_child_optional(path)) {
            setValue(section, key, child->data(), true);
        } else {
            log(LOG_DEBUG, missing);
        }
    }

    /// A line break or NUL in a value would add lines of its own to the target file, so such
    /// a value is left out.
    bool setValue(const std::string& section, const std::string& key, const std::string& value,
                  bool convert) {
        if (value.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
            if (m_logger != nullptr) {
                m_logger->writeFormat(LOG_WARNING, "[%s] %s holds a line break and is left out.\npath=%s",
                                      section.c_str(), key.c_str(), m_xmlPath.c_str());
            }
            return false;
        }
        m_target.setValue(section, key, convert ? util::utf8ToAnsi(value, m_codePage) : value);
        return true;
    }

    /// Attributes and comments sit among the children under names of their own.
    static bool isElement(const std::string& name) { return name != "<xmlattr>" && name != "<xmlcomment>"; }

    void log(int level, const char* format) const {
        if (m_logger != nullptr) {
            m_logger->writeFormat(level, format, m_xmlPath.c_str());
        }
    }

    IniFile& m_target;
    LogWriter* m_logger;
    const std::string& m_xmlPath;
    std::string m_codePage;
};

/// Old target files of the profile folder: regular files named "target<digits>.tgt" only,
/// links left alone. False when one of them could not be deleted.
bool removeOldTargets(const std::string& folder) {
    static const std::regex kTargetName("target[0-9]+\\.tgt");
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error) {
        return true; // no folder, no old targets
    }
    bool removed = true;
    for (const auto& entry : entries) {
        std::error_code statusError;
        if (!entry.is_regular_file(statusError) || entry.is_symlink(statusError) ||
            !std::regex_match(entry.path().filename().string(), kTargetName)) {
            continue;
        }
        std::error_code removeError;
        if (!std::filesystem::remove(entry.path(), removeError)) {
            removed = false;
        }
    }
    return removed;
}

} // namespace

bool KyClientApp::importPatientXml(const std::string& xmlPath, const std::string& targetPath) {
    LogWriter* logger = getLogger();
    try {
        // A regular file only, opened without waiting: a FIFO named here never holds the start.
        const std::string text = platform::loadRegularFile(xmlPath, kPatientXmlMaxBytes);
        // Whitespace around the texts is kept; no entity of a document type is expanded or fetched.
        const ptree document = XmlTreeReader::read(text, kPatientXmlBounds);
        IniFileManager target;
        target.setNoSaveOnDestroy();
        PatientXmlReader(target, logger, xmlPath).read(document.get_child("root"));
        if (!target.save(targetPath.c_str(), 0, 1000)) {
            if (logger != nullptr) {
                logger->writeFormat(LOG_ERROR, "tgtfile write error. : %s", targetPath.c_str());
            }
            return false;
        }
        return true;
    } catch (const std::exception& error) {
        if (logger != nullptr) {
            logger->writeFormat(LOG_ERROR, "xmlfile read error. :%s\npath=%s", error.what(), xmlPath.c_str());
        }
        return false;
    }
}

void KyClientApp::importPatientXmlFiles() {
    if (m_patientXmlFiles.empty()) {
        return;
    }
    const std::string folder = getProfilePath("");
    if (!removeOldTargets(folder)) {
        platform::messageBox(util::getMessage(msg::kFailedDeleteAlreadyExisting), {}, platform::kMbOk);
    }
    int number = 0;
    for (const std::string& xmlPath : m_patientXmlFiles) {
        const std::string target = folder + "target" + std::to_string(++number) + ".tgt";
        if (importPatientXml(xmlPath, target)) {
            m_viewerFiles.push_back(target);
        } else {
            platform::messageBox(util::getMessage(msg::kFailedOpenXML), {}, platform::kMbOk);
        }
    }
    m_patientXmlFiles.clear();
}
