/*
 * Loads the tables and titles that the application's lists and DICOM tags use, strips hidden
 * commands from menus and runs the product dialog from a plug-in library. List titles are read
 * section by section from a settings store and handed to the record classes, which keep the column
 * tables. The menu work goes through a small cleaner that asks the application about each command.
 * The dialog path loads the library, passes it the version, product code and language, and frees
 * it again once the call returns.
 */
#include <map>
#include <string>
#include <vector>

#include "appbase/KyApp.h"
#include "core/desktop/MenuCleaner.h"
#include "core/files/LogWriter.h"
#include "core/messages/Language.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFile.h"
#include "core/system/SystemHelpers.h"
#include "core/system/VersionInfo.h"
#include "dicom/CTagDic.h"
#include "platform/os/DynamicLibrary.h"
#include "records/columns/ListColumn.h"
#include "records/conditions/StudyCondition.h"
#include "records/study/PatientInfo.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"

namespace {

/// Removes the commands the application hides.
class KyAppMenuCleaner : public MenuCleaner {
public:
    // Holds the application by reference and the context as a bare pointer, so both must outlive
    // the cleaner; removeOptionMenu keeps it on the stack for one clean call.
    KyAppMenuCleaner(KyApp& app, void* context) : m_app(app), m_context(context) {}
    bool isRemoved(unsigned commandId) override { return m_app.isHiddenCommand(commandId, m_context); }

private:
    KyApp& m_app;
    void* m_context;
};

// Maps each key name of the section to its text, so a section without keys gives an empty map.
KyApp::ListTitles sectionTitles(const IniFile& settings, const char* section) {
    KyApp::ListTitles titles;
    std::vector<std::string> keys;
    settings.getKeyNames(keys, section, "");
    for (const std::string& key : keys)
        titles[key] = settings.getString(section, key, "");
    return titles;
}

using ShowDialog = void (*)(const char* version, const char* productCode, const char* language, int, int);

} // namespace

// The result tells only whether the dictionary loaded. A missing common store just leaves out the
// support settings and still counts as success.
bool KyApp::loadTagDic(int resourceId) {
    m_tagDic = loadTagDictionary(util::getModuleFolder(), m_logger.get(), resourceId);
    if (m_tagDic)
        if (const IniFile* settings = getIniFile(0))
            m_tagDic->loadSupportSettings(*settings);
    return m_tagDic != nullptr;
}

// Without a store the titles already in place stay as they are. The study list titles are used
// twice, for the search condition's fields together with the search titles, and for the study
// columns.
void KyApp::loadListLayouts(const IniFile* settings) {
    if (!settings)
        return;
    const ListTitles studyList = sectionTitles(*settings, "STUDYLIST_EX");
    const ListTitles searchStudy = sectionTitles(*settings, "SEARCHSTUDY_EX");
    const ListTitles seriesList = sectionTitles(*settings, "SERIESLIST_EX");
    const ListTitles patientList = sectionTitles(*settings, "PATIENTLIST_EX");
    StudyCondition::applyFieldOverrides(studyList, searchStudy);
    StudyInfo::applyColumnTitles(studyList);
    applyListColumnTitles(SeriesInfo::getColumnTable(), seriesList);
    PatientInfo::applyColumnTitles(patientList);
}

bool KyApp::removeOptionMenu(platform::desktop::Menu* menu, void* context) {
    KyAppMenuCleaner cleaner(*this, context);
    return cleaner.clean(menu);
}

// Kind 1 is decided by the edition alone: edition 2 gives KyML, edition 3 gives KyMS. For the
// other kinds the edition plays no part and the module's product version decides.
std::string KyApp::getProductCode() const {
    if (m_kind == 1)
        return m_edition == 1 || m_edition == 2 || m_edition == 4 ? "KyML" : "KyMS";
    return isBuild500Version(getModuleVersionInfo("").productVersion) ? "KyCR" : "KyMR";
}

std::string KyApp::getProductDialogPath() {
    return util::getModuleFolder() + "GMP/" + kProductDialogLibrary;
}

// The plug-in runs with all of the client's rights, so only a library that no other user
// can have replaced is loaded.
void KyApp::showProductDialog() {
    LogWriter* log = m_logger.get();
    const std::string path = getProductDialogPath();
    std::string refusal;
    void* library = platform::loadPrivateLibrary(path, &refusal);
    if (!library) {
        // The refusal reason, when the loader gives one, is logged at its own level before the
        // general load error, which is written either way.
        if (log && !refusal.empty())
            log->writeFormat(3, "%s : %s", refusal.c_str(), path.c_str());
        if (log)
            log->writeFormat(0, "LoadLibrary Error : %s", path.c_str());
        return;
    }
    if (log)
        log->writeFormat(0, "LoadLibrary : %s", path.c_str());
    // The three texts stay in named locals because the dialog gets bare character pointers, which
    // must remain valid until it returns.
    const std::string version = getModuleVersionInfo("").productVersion;
    const std::string product = getProductCode();
    const std::string language = util::getLanguageCode();
    // The entry is looked up by name and cast without a check of its signature, so ShowDialog must
    // match what the library exports.
    if (auto show = reinterpret_cast<ShowDialog>(platform::libraryEntry(library, "showDlg_Multi")))
        show(version.c_str(), product.c_str(), language.c_str(), 0, 0);
    else if (log)
        log->write(3, util::getMessage(msg::kCannotAcquireShowDlg));
    // Reached with or without the entry point, so each successful load is paired with one release.
    // The function pointer must not be used after this.
    platform::freeLibrary(library);
}
