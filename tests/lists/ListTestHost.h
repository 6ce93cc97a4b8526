#pragma once

// A host for the panes in tests: settings in memory, a study list the test fills, and a record
// of everything the panes ask of the main window.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/files/LogWriter.h"
#include "core/settings/IniFileMap.h"
#include "lists/StudyListHost.h"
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
    IniFile& previousValueIni() override { return previous; }
    LogWriter* logger() override { return log.get(); }
    void postMainCommand(int command) override { mainCommands.push_back(command); }
    platform::ipc::WindowHandle mainWindow() const override { return 0; }
    platform::desktop::CommandUpdater* commandUpdater() override { return nullptr; }
    bool isHiddenCommand(unsigned command) const override { return hidden.count(command) != 0; }
    bool hasFurtherSources() const override { return furtherSources; }

    /// A study of the source with the columns given as key and value pairs.
    StudyInfo* addStudy(int source, std::initializer_list<std::pair<StudyColumn, std::string>> values) {
        auto* study = new StudyInfo(source);
        for (const auto& [column, text] : values) {
            study->setValue(column, text);
        }
        study->deriveDateTime();
        studies.push_back(study);
        return study;
    }

    StudyInfoList studies;
    bool keepOrder = false;
    IniFileMap user;
    IniFileMap common;
    IniFileMap previous;
    std::unique_ptr<LogWriter> log;
    std::vector<int> mainCommands;
    std::set<unsigned> hidden;
    bool furtherSources = false;
};

} // namespace kytest
