/*
 * Stands in for the main window so that list panes can run in a test without one. A test fills the
 * public fields with studies, settings and canned answers, lets the pane call the StudyListHost
 * methods, and then reads the recorded calls from the vectors, sets and counters. Most methods
 * just return a field or append to one, with no window, dialog or image load behind them. Records
 * pile up over the life of the object, so expected counts cover all calls since it was built.
 */
#pragma once

// A host for the panes in tests: settings in memory, a study list the test fills, and a record
// of everything the panes ask of the main window.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/desktop/CBitmapEx.h"
#include "core/files/LogWriter.h"
#include "core/settings/IniFileMap.h"
#include "lists/StudyListHost.h"
#include "mainframe/UidListFile.h"
#include "platform/desktop/Menu.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"

namespace kytest {

class ListTestHost : public StudyListHost {
public:
    ListTestHost() : studies(true) {}

    StudyInfoList& studyList() override { return studies; }
    bool keepListOrder() const override { return keepOrder; }
    IniFile& userIni() override { return user; }
    IniFile& commonIni() override { return common; }
    // A test that needs a real store sets previousFile, which then wins over the map. The host
    // does not own it, so it must outlive the panes that use it.
    IniFile& previousValueIni() override { return previousFile ? *previousFile : previous; }
    // Null until a test assigns log, so a pane run without one must cope with a missing logger.
    LogWriter* logger() override { return log.get(); }
    void postMainCommand(int command) override { mainCommands.push_back(command); }
    // Only recorded: current keeps its value, so a test that wants currentStudy to follow has to
    // set it itself. selectSeries below differs in that.
    void selectStudy(StudyInfo* study) override { currentStudies.push_back(study); }
    void showImage(StudyInfo* study, bool continuation, bool last) override {
        shows.push_back({study, continuation, last});
    }
    // Lands in the same record as showImage, with following in the place of continuation and last
    // fixed to true. The request option is dropped.
    void showRequestedStudy(StudyInfo* study, bool following, const RequestOption&) override {
        shows.push_back({study, following, true});
    }
    void bringMainWindowToFront() override { ++fronts; }
    // True only for a UID not added before, as the set's insert reports it. Studies without a UID
    // share the empty string, so the second of them counts as a repeat. The targets list is not
    // touched.
    bool addTargetStudy(const StudyInfo* study) override {
        const std::string uid = study->getValue(StudyColumn::StudyIuid).str();
        return targetUIDs.insert(uid).second;
    }
    StudyInfoList& targetList() override { return targets; }
    /// The studies of the file's UIDs that the search list holds, as copies.
    bool openTargetList(const std::string& path, StudyInfoList& into) override {
        std::vector<std::string> uids;
        // An unreadable file is the only failure, and it leaves into as it was. A file whose UIDs
        // match no study still returns true and adds nothing.
        if (!uidlist::read(path, uids)) {
            return false;
        }
        // The result follows the order of the file, not that of the list. A UID that the list does
        // not hold is skipped without notice.
        for (const std::string& uid : uids) {
            for (const StudyInfo* study : studies) {
                if (study->getValue(StudyColumn::StudyIuid) == uid) {
                    // A clone goes in, so the two lists never hold the same object. The break
                    // takes just the first study with this UID.
                    into.push_back(study->clone(false));
                    break;
                }
            }
        }
        return true;
    }
    bool maySaveLists() const override { return saveAllowed; }
    bool hasOwnAeTitle() const override { return !aeTitle.empty(); }
    void postMainMessage(unsigned message) override { mainMessages.push_back(message); }
    bool hasMainWindow() const override { return mainWindowExists; }
    // Keeps the latest text for each pane number; earlier texts are overwritten.
    void setStatusText(int pane, const std::string& text) override { status[pane] = text; }
    // Builds the same menu from popupCommands whatever resource is asked for. The requested
    // numbers are recorded, so a test can check which menu the pane wanted.
    std::shared_ptr<platform::desktop::Menu> loadPopupMenu(int resourceId, int popup) override {
        menuLoads.push_back(resourceId);
        popupLoads.push_back(popup);
        auto menu = std::make_shared<platform::desktop::Menu>();
        for (unsigned id : popupCommands) {
            menu->appendCommand(id, "command " + std::to_string(id));
        }
        return menu;
    }
    // Adds at most count tools with consecutive ids: with three tools, firstId 100 and count 2,
    // the menu gets 100 and 101. Without tools there is no separator either.
    void appendToolMenu(platform::desktop::Menu& menu, unsigned firstId, int count) override {
        if (!tools.empty()) {
            menu.appendSeparator();
        }
        for (int i = 0; i < static_cast<int>(tools.size()) && i < count; ++i) {
            menu.appendCommand(firstId + static_cast<unsigned>(i), tools[i]);
        }
    }
    void removeHiddenCommands(platform::desktop::Menu& menu) override {
        // Runs from the end because removeAt shifts the later items down, and those have been
        // checked already. With three items i takes 2, 1, 0; with an empty menu the test 0 > 0
        // ends the loop before an index is used.
        for (std::size_t i = menu.count(); i-- > 0;) {
            if (hidden.count(menu.at(i).id)) {
                menu.removeAt(i);
            }
        }
    }
    // Shows nothing and returns at once. It keeps a copy, so the test can inspect the menu after
    // the pane's own object is gone.
    void trackPopupMenu(const platform::desktop::Menu& menu, const QPoint&) override {
        trackedMenus.push_back(std::make_shared<platform::desktop::Menu>(menu));
    }
    platform::ipc::WindowHandle mainWindow() const override { return 0; }
    platform::desktop::CommandUpdater* commandUpdater() override { return nullptr; }
    bool isHiddenCommand(unsigned command) const override { return hidden.count(command) != 0; }
    bool isRefusedCommand(unsigned command) override { return refused.count(command) != 0; }
    bool hasFurtherSources() const override { return furtherSources; }

    StudyInfo* currentStudy() override { return current; }
    SeriesInfo* currentSeries() override { return currentSeriesItem; }
    // Also makes the series the current one, so the next currentSeries call returns it. A null
    // pointer is taken and recorded like any other.
    void selectSeries(SeriesInfo* series) override {
        currentSeriesItem = series;
        selectedSeries.push_back(series);
    }
    void showSeries(StudyInfo* study, SeriesInfo* series, ImageInfo* image) override {
        seriesShows.push_back({study, series, image});
    }
    // Records the request only; the study gets no images from it.
    void loadSeries(StudyInfo& study) override { seriesLoads.push_back(&study); }
    bool editProtocol(StudyInfo&, SeriesInfo& series) override {
        protocolEdits.push_back(&series);
        return protocolEditAnswer;
    }
    IniFile& localIni() override { return local; }
    const CTagDic* tagDictionary() override { return dictionary; }
    // The map keeps ownership, so the pointer is good only while its entry stays. An unknown class
    // gives null.
    CBitmapEx* sopClassBitmap(const std::string& sopClassUid) override {
        auto it = sopClassPictures.find(sopClassUid);
        return it == sopClassPictures.end() ? nullptr : it->second.get();
    }

    /// A study of the source with the columns given as key and value pairs.
    StudyInfo* addStudy(int source, std::initializer_list<std::pair<StudyColumn, std::string>> values) {
        auto* study = new StudyInfo(source);
        for (const auto& [column, text] : values) {
            study->setValue(column, text);
        }
        // Runs after the loop, when the date and time columns it works from are in place. A test
        // that changes those columns later has to derive them again.
        study->deriveDateTime();
        studies.push_back(study);
        return study;
    }

    StudyInfoList studies;
    bool keepOrder = false;
    IniFileMap user;
    IniFileMap common;
    IniFileMap previous;
    /// A previous-value store that writes files, in place of the map.
    IniFile* previousFile = nullptr;
    std::unique_ptr<LogWriter> log;
    std::vector<int> mainCommands;
    // Serves both isHiddenCommand and removeHiddenCommands, so the two agree on what is hidden.
    std::set<unsigned> hidden;
    std::set<unsigned> refused;
    struct Show {
        StudyInfo* study;
        bool continuation;
        bool last;
    };
    std::vector<StudyInfo*> currentStudies;
    std::vector<Show> shows;
    std::set<std::string> targetUIDs;
    StudyInfoList targets{true};
    bool saveAllowed = true;
    std::string aeTitle;
    std::vector<unsigned> mainMessages;
    bool mainWindowExists = true;
    std::map<int, std::string> status;
    std::vector<unsigned> popupCommands;
    std::vector<std::string> tools;
    std::vector<int> menuLoads;
    std::vector<int> popupLoads;
    int fronts = 0;
    // What currentStudy returns, set by the test. The studies a pane asked to select are in
    // currentStudies.
    StudyInfo* current = nullptr;
    SeriesInfo* currentSeriesItem = nullptr;
    std::vector<SeriesInfo*> selectedSeries;
    struct SeriesShow {
        StudyInfo* study;
        SeriesInfo* series;
        ImageInfo* image;
    };
    std::vector<SeriesShow> seriesShows;
    std::vector<StudyInfo*> seriesLoads;
    std::vector<SeriesInfo*> protocolEdits;
    bool protocolEditAnswer = true;
    IniFileMap local;
    const CTagDic* dictionary = nullptr;
    std::map<std::string, std::unique_ptr<CBitmapEx>> sopClassPictures;
    std::vector<std::shared_ptr<platform::desktop::Menu>> trackedMenus;
    bool furtherSources = false;
};

} // namespace kytest
