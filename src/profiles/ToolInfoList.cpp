/*
 * The site's external tools are read from the settings, offered as menu entries and started with
 * their parameters filled in. Both execute methods check that the tool can be started, gather
 * placeholder values and pass them to launch, which opens a web address through the desktop or
 * starts a program. If the parameters ask for an image list, a text file of image paths is written
 * first, and a failure there ends the call before anything starts. A tool's position in the list
 * is the index that the menu and the execute methods share.
 */
#include "profiles/ToolInfoList.h"

#include <chrono>
#include <ctime>

#include "appbase/LoginInfo.h"
#include "core/files/FileUtil.h"
#include "core/files/LogWriter.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFile.h"
#include "core/system/SystemHelpers.h"
#include "core/text/TextUtil.h"
#include "platform/base/MessageBox.h"
#include "platform/desktop/Menu.h"
#include "platform/os/CommandLine.h"
#include "platform/os/Files.h"
#include "platform/os/Process.h"
#include "platform/os/SafeFile.h"
#include "profiles/ToolPlaceholders.h"
#include "records/columns/ListColumn.h"
#include "records/study/ImageInfo.h"
#include "records/study/StudyInfo.h"
#include "server/ZubRequester.h"

namespace {

constexpr int kSwHide = 0;
constexpr int kSwShowNormal = 1;

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again and the loop ends. The searched text must not be empty, as it would be found
// at every position.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size())
        text.replace(pos, from.size(), to);
    return text;
}

void warn(unsigned messageId) {
    platform::messageBox(util::getMessage(messageId), "", platform::kMbOk | platform::kMbIconWarning);
}

/// The last n characters of the ID, or the ID behind enough "0" to make n.
std::string fitted(const std::string& id, std::size_t n) {
    // For n = 7, "123" becomes "0000123" and "123456789" becomes "3456789".
    return id.size() >= n ? id.substr(id.size() - n) : std::string(n - id.size(), '0') + id;
}

std::tm localNow(unsigned& milliseconds) {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // Taken from the same clock reading as the seconds, so the two parts belong to one moment.
    milliseconds = static_cast<unsigned>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    return local;
}

std::string formatTime(const std::tm& time, const char* format) {
    char text[64];
    // strftime returns 0 when the result does not fit, and its buffer is then undefined, so an
    // empty text is returned instead.
    return std::strftime(text, sizeof text, format, &time) ? text : "";
}

void setUserValues(ToolPlaceholders& values, const LoginInfo* login) {
    // Without a login neither name is set; launch relies on this when it asks whether there is a
    // password to hold back.
    if (!login)
        return;
    values.set("USERID", login->getUserID(true));
    values.set("PASSWORD", login->password);
}

/// The program itself, its records of single frames left out.
std::vector<const ImageInfo*> listedRecords(const StudyInfo& study) {
    ImageInfoList images(false);
    study.getAllImages(images, false);
    std::vector<const ImageInfo*> records;
    for (const ImageInfo* image : images) {
        // A frame number below 1 marks a record that is not a single frame. The frames are looked
        // at even when the record holding them is itself left out.
        if (image->getFrameNumber() < 1)
            records.push_back(image);
        for (const ImageInfo* frame : image->getFrames())
            if (frame->getFrameNumber() < 1)
                records.push_back(frame);
    }
    return records;
}

std::string imagePathParams(const StudyInfo& study, const ImageInfo& record) {
    // Each value is encoded by itself, so a "&" or "=" inside one cannot be taken for a separator
    // of the query.
    return "createDate=" + util::urlEncode(study.getValue(StudyColumn::CreateDate, 0).str()) +
           "&studyIUID=" + util::urlEncode(study.getValue(StudyColumn::StudyIuid, 0).str()) +
           "&seriesIUID=" + util::urlEncode(record.getAttribute(ImageAttribute::SeriesInstanceUid)) +
           "&sopIUID=" + util::urlEncode(record.getAttribute(ImageAttribute::SopInstanceUid)) +
           "&discNo=" + util::urlEncode(record.getAttribute(ImageAttribute::DiscNumber)) +
           "&discSide=" + util::urlEncode(record.getAttribute(ImageAttribute::DiscSide));
}

/// Starts the program with the arguments (argv[0] is the program); never through a shell.
bool startProgram(const std::vector<std::string>& argv, const std::string& folder, int show, bool wait) {
    // The vector must hold at least the program, because its first entry is also the path to
    // start.
    auto process = platform::Process::start(argv.front(), argv, folder, {show, false});
    if (!process)
        return false;
    // Waiting blocks the caller until the program ends. Its exit code is not looked at, so true
    // only means that it was started.
    if (wait)
        process->waitForExit();
    return true;
}

} // namespace

bool openWithDesktop(const std::string& target) {
    const std::string opener = platform::findProgramOnPath("xdg-open");
    return !opener.empty() && startProgram({opener, target}, "", kSwShowNormal, false);
}

void ToolInfoList::load(const IniFile& settings, const std::string& section, bool loadIcons, int iconSize) {
    const std::string root = util::getModuleFolder();
    const std::string option = settings.getString("SERVER", "OPTION", "");
    // An option "a/b/c" gives the domain "a/b"; without a slash the domain is empty and "<DOMAIN>"
    // simply disappears from EXE.
    const std::size_t slash = option.rfind('/');
    const std::string domain = slash == std::string::npos ? "" : option.substr(0, slash);
    std::vector<std::string> names;
    util::split(names, settings.getString(section, "LIST", ""), ",");
    for (const std::string& name : names) {
        auto tool = std::make_unique<ToolInfo>();
        tool->name = name;
        const std::string toolSection = section + ":" + name;
        tool->exe = replaceAll(replaceAll(settings.getString(toolSection, "EXE", ""), "<DOMAIN>", domain),
                               "<ROOT>", root);
        tool->param = settings.getString(toolSection, "PARAM", "");
        tool->icon = settings.getString(toolSection, "ICON", "");
        // The result is ignored on purpose of the list: a tool without an icon stays in it, and
        // getIcon gives null for it.
        if (loadIcons)
            tool->loadIcon(iconSize);
        tool->hideCall = settings.getBool(toolSection, "HDIECALL", false) ? 1 : 0;
        tool->waitExit = settings.getBool(toolSection, "WAITEXIT", false) ? 1 : 0;
        push_back(std::move(tool));
    }
}

const ToolIcon* ToolInfoList::getIcon(std::size_t index) const {
    return index < size() ? (*this)[index]->getIcon() : nullptr;
}

int ToolInfoList::createMenu(std::shared_ptr<platform::desktop::Menu>& menu, const unsigned* ids, int count,
                             bool newColumn) const {
    // An empty list creates no menu, so the caller's pointer may still be null afterwards.
    if (empty())
        return 0;
    if (!menu)
        menu = std::make_shared<platform::desktop::Menu>();
    int appended = 0;
    // The ids array needs an entry for each appended tool, which is the smaller of the list's size
    // and count.
    for (std::size_t i = 0; i < size() && static_cast<int>(i) < count; ++i, ++appended) {
        platform::desktop::MenuItem& item = menu->appendCommand(ids[i], (*this)[i]->name);
        if (i == 0 && newColumn)
            item.type |= platform::desktop::MFT_MENUBARBREAK;
    }
    return appended;
}

bool ToolInfoList::execute(std::size_t index, const StudyInfo* study, const LoginInfo* login,
                           const std::string& workFolder) const {
    const ToolInfo* tool = study ? startable(index) : nullptr;
    if (!tool)
        return false;
    ToolPlaceholders values;
    setUserValues(values, login);
    const std::string patientId = study->getValue(StudyColumn::PatientId, 0).str();
    values.set("PATIENTID:7", fitted(patientId, 7));
    values.set("PATIENTID:10", fitted(patientId, 10));
    const std::string& date = study->getCompactStudyDate();
    values.set("STUDY_DATE", date);
    // "20240131" becomes "2024/01/31"; a date of any other length is passed on as it is.
    values.set("STUDY_DATE2",
               date.size() == 8 ? date.substr(0, 4) + "/" + date.substr(4, 2) + "/" + date.substr(6) : date);
    unsigned milliseconds = 0;
    const std::tm now = localNow(milliseconds);
    values.set("SYSTEMDATE", formatTime(now, "%Y/%m/%d"));
    values.set("SYSTEMDATETIME", formatTime(now, "%Y/%m/%d %H:%M:%S"));
    // The list costs a file and perhaps server requests, so it is made only for parameters that
    // name it. An empty path means that it failed and the user has been warned.
    if (tool->param.find("%WEBLIST%") != std::string::npos) {
        const std::string list = makeImageList(*study, workFolder);
        if (list.empty())
            return false;
        values.set("WEBLIST", list);
    }
    // The table ends at a row without a key; rows with a negative column have no study value to
    // read and are skipped.
    for (const ListColumn* row = StudyInfo::getColumnTable(); row && row->key; ++row)
        if (row->column >= 0)
            values.set(row->key, study->getValue(row->column, 0).str());
    return launch(*tool, values);
}

bool ToolInfoList::execute(std::size_t index, const LoginInfo* login, const std::string&) const {
    const ToolInfo* tool = startable(index);
    if (!tool)
        return false;
    // No study is at hand here, so only the login values are set.
    ToolPlaceholders values;
    setUserValues(values, login);
    return launch(*tool, values);
}

const ToolInfo* ToolInfoList::startable(std::size_t index) const {
    if (index >= size())
        return nullptr;
    const ToolInfo* tool = (*this)[index].get();
    // A web address has no file to look for; anything else must exist on disk.
    return util::isHttpUrl(tool->exe) || platform::entryExists(tool->exe) ? tool : nullptr;
}

bool ToolInfoList::launch(const ToolInfo& tool, const ToolPlaceholders& values) const {
    if (util::isHttpUrl(tool.exe)) {
        // Changed in a copy, since the caller's values are constant and still hold the password.
        ToolPlaceholders webValues = values;
        if (values.has("PASSWORD") && tool.param.find("%PASSWORD%") != std::string::npos) {
            // A web address ends up in browser histories, server logs and proxies.
            webValues.set("PASSWORD", "", true);
            if (m_log)
                m_log->writeFormat(2, "tool %s: the password is not put into a web address",
                                   tool.name.c_str());
        }
        if (!openWithDesktop(tool.exe + webValues.fill(tool.param, true)) && m_log)
            m_log->writeFormat(3, "tool %s: the web address could not be opened", tool.name.c_str());
        return true;
    }
    std::vector<std::string> argv{tool.exe};
    // The template is split before the values go in, so a patient name with blanks stays one
    // argument and no value can add further ones.
    for (const std::string& argument : platform::splitCommandLine(tool.param))
        argv.push_back(values.fill(argument, false));
    const int show = tool.hideCall ? kSwHide : kSwShowNormal;
    // A waiting tool is started directly, with no folder given and no fallback to the desktop, and
    // the caller learns whether it started. The other paths log a failed start and still return
    // true.
    if (tool.waitExit)
        return startProgram(argv, "", show, true);
    // An existing file that does not resolve to a program, such as a document, is handed to the
    // desktop, and the filled parameters are then not used.
    const bool started = platform::resolveProgramPath(tool.exe).empty()
                             ? openWithDesktop(tool.exe)
                             : startProgram(argv, FileUtil::getFolder(tool.exe), show, false);
    if (!started && m_log)
        m_log->writeFormat(3, "tool %s: %s could not be started", tool.name.c_str(), tool.exe.c_str());
    return true;
}

std::string ToolInfoList::makeImageList(const StudyInfo& study, const std::string& workFolder) const {
    const std::string folder = FileUtil::addBackslash(workFolder) + "weblist/";
    if (!FileUtil::createFolder(folder)) {
        warn(msg::kFailedCreateWorkingDirectory);
        return {};
    }
    unsigned milliseconds = 0;
    const std::tm now = localNow(milliseconds);
    char name[64];
    // tm counts years from 1900 and months from 0. 31 January 2024, 09:05:07 and 42 ms gives
    // "list_20240131090507_42.txt"; the milliseconds keep lists made within one second apart.
    std::snprintf(name, sizeof name, "list_%04d%02d%02d%02d%02d%02d_%u.txt", now.tm_year + 1900,
                  now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec, milliseconds);
    const std::string path = FileUtil::toValidPath(folder + name, '_');
    return writeImageList(study, path) ? path : std::string();
}

bool ToolInfoList::collectServerPaths(const StudyInfo& study, const std::vector<const ImageInfo*>& records,
                                      std::vector<std::string>& entries) const {
    ZubRequester* requester = study.getRequester();
    if (!requester)
        return false;
    std::vector<std::string> lines;
    // One request is sent for each record, and the first failure ends the loop. The entries may
    // then be incomplete, so the caller must drop them when the result is false.
    for (const ImageInfo* record : records) {
        try {
            requester->requestLines("getImagePath", imagePathParams(study, *record), lines, false);
        } catch (const std::exception& error) {
            if (m_log)
                m_log->writeFormat(3, "getImagePath failed: %s", error.what());
            return false;
        }
        entries.insert(entries.end(), lines.begin(), lines.end());
    }
    return true;
}

// A failed "getImagePath" stops the launch: going on would hand the tool a list file that was
// never written.
bool ToolInfoList::writeImageList(const StudyInfo& study, const std::string& path) const {
    const std::vector<const ImageInfo*> records = listedRecords(study);
    std::vector<std::string> entries;
    if (study.getSourceKind() == kSourceImageServer) {
        if (!collectServerPaths(study, records, entries)) {
            warn(msg::kFailedGetImagePath);
            return false;
        }
    } else {
        for (const ImageInfo* record : records) {
            // One record without a path gives up the whole list, so the tool never gets a list
            // that silently lacks an image.
            if (record->getDicomPath().empty()) {
                warn(msg::kDICOMImageDoesNot);
                return false;
            }
            entries.push_back(record->getDicomPath());
        }
    }
    // Reached when the study has no listed records, or when the server answered without any lines.
    if (entries.empty()) {
        warn(msg::kFailedCreateListFile);
        return false;
    }
    std::string text;
    // The last entry ends with a line break too.
    for (const std::string& entry : entries)
        text += entry + "\r\n";
    try {
        platform::saveFile(path, text, platform::kPrivateFileMode, platform::SaveFlush::ToFileSystem);
    } catch (const platform::FileError& error) {
        if (m_log)
            m_log->writeFormat(3, "%s", error.what());
        warn(msg::kFailedCreateListFile);
        return false;
    }
    return true;
}
