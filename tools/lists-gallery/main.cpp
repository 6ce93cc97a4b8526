// The study and target lists as a user sees them: a thousand studies with Japanese names
// coloured by twelve conditions under a two-row filter bar, and the target study list.
#include <QApplication>
#include <QDir>
#include <QPoint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/messages/Messages.h"
#include "core/settings/IniFileMap.h"
#include "lists/StudyListCtrl.h"
#include "lists/StudyListHost.h"
#include "lists/StudyView.h"
#include "lists/TargetListDlg.h"
#include "mainframe/FilterWnd.h"
#include "platform/ui/Application.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"

namespace {

constexpr int kStudies = 1000;

/// Settings in memory and the studies of one search; the main window takes nothing.
class GalleryHost : public StudyListHost {
public:
    StudyInfoList& studyList() override { return studies; }
    bool keepListOrder() const override { return false; }
    void selectStudy(StudyInfo*) override {}
    void showImage(StudyInfo*, bool, bool) override {}
    bool addTargetStudy(const StudyInfo*) override { return false; }
    StudyInfoList& targetList() override { return targets; }
    bool openTargetList(const std::string&, StudyInfoList&) override { return false; }
    IniFile& userIni() override { return user; }
    IniFile& commonIni() override { return common; }
    IniFile& previousValueIni() override { return previous; }
    LogWriter* logger() override { return nullptr; }
    bool hasOwnAeTitle() const override { return false; }
    bool maySaveLists() const override { return true; }
    void postMainCommand(int) override {}
    void postMainMessage(unsigned) override {}
    bool hasMainWindow() const override { return false; }
    void setStatusText(int, const std::string&) override {}
    std::shared_ptr<platform::desktop::Menu> loadPopupMenu(int) override { return nullptr; }
    void appendToolMenu(platform::desktop::Menu&, unsigned, int) override {}
    void removeHiddenCommands(platform::desktop::Menu&) override {}
    void trackPopupMenu(const platform::desktop::Menu&, const QPoint&) override {}
    platform::ipc::WindowHandle mainWindow() const override { return 0; }
    platform::desktop::CommandUpdater* commandUpdater() override { return nullptr; }
    bool isHiddenCommand(unsigned) const override { return false; }
    bool hasFurtherSources() const override { return true; }

    StudyInfoList studies{true};
    StudyInfoList targets{true};
    IniFileMap user, common, previous;
};

std::string twoDigits(int value) {
    return (value < 10 ? "0" : "") + std::to_string(value);
}

void fill(GalleryHost& host) {
    const char* family[] = {"\xE5\xB1\xB1\xE7\x94\xB0", "\xE4\xBD\x90\xE8\x97\xA4",
                            "\xE9\x88\xB4\xE6\x9C\xA8", "\xE9\xAB\x98\xE6\xA9\x8B",
                            "\xE7\x94\xB0\xE4\xB8\xAD"};
    const char* given[] = {"\xE5\xA4\xAA\xE9\x83\x8E", "\xE8\x8A\xB1\xE5\xAD\x90",
                           "\xE4\xB8\x80\xE9\x83\x8E"};
    const char* modalities[] = {"CT", "MR", "CR", "US", "NM", "XA", "MG", "DX", "PT", "RF", "OT", "ES"};
    for (int i = 0; i < kStudies; ++i) {
        auto* study = new StudyInfo(i % 7 == 0 ? kSourceLocalDatabase : kSourceImageServer);
        const int patient = (i * 7919) % 4000;
        study->setValue(StudyColumn::PatientId, "P" + std::to_string(100000 + patient));
        study->setValue(StudyColumn::ViewName, std::string(family[patient % 5]) + " " + given[patient % 3]);
        study->setValue(StudyColumn::Sex, patient % 2 ? "M" : "F");
        study->setValue(StudyColumn::Birthday, "19" + twoDigits(40 + patient % 60) + "/01/01");
        study->setValue(StudyColumn::Age, std::to_string(20 + patient % 70) + "Y");
        study->setValue(StudyColumn::StudyDateReceived,
                        "2024" + twoDigits(1 + i % 12) + twoDigits(1 + i % 28));
        study->setValue(StudyColumn::StudyTimeReceived, twoDigits(8 + i % 10) + "3000");
        study->deriveDateTime();
        study->setValue(StudyColumn::ImageCount, std::to_string(20 + (i * 37) % 900));
        const char* modality = modalities[i % 12];
        study->setValue(StudyColumn::ModalityReceived, modality);
        study->setValue(StudyColumn::Modality, modality);
        study->setValue(StudyColumn::Bui, i % 2 ? "CHEST" : "HEAD");
        study->setValue(StudyColumn::StudyIuid, "1.2.392.200036." + std::to_string(i));
        host.studies.push_back(study);
    }
    for (int n = 1; n <= StudyListCtrl::kMaxColorConditions; ++n) {
        const std::string section = "LISTCOLOR:" + std::to_string(n);
        host.user.setString(section, "Cond1", std::string("MODALITY,=,") + modalities[n - 1]);
        if (n % 3 != 0) {
            host.user.setString(section, "BACK",
                                std::to_string(255 - n * 8) + "," + std::to_string(200 + n * 4) + ",180");
        }
        if (n % 4 == 0) {
            host.user.setString(section, "TEXT", "160,0,0");
        }
    }
    for (int i = 0; i < 5; ++i) {
        host.targets.push_back(host.studies[static_cast<std::size_t>(i * 3)]->clone(false));
    }
}

} // namespace

int main(int argc, char** argv) {
    QString out;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--out") == 0) {
            out = QString::fromLocal8Bit(argv[i + 1]);
        }
    }
    if (!out.isEmpty() && qgetenv("QT_QPA_PLATFORM").isEmpty()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    platform::ui::Application app(argc, argv);
    util::loadMessageTable("en");
    GalleryHost host;
    fill(host);

    auto view = std::make_unique<StudyView>(host);
    view->resize(1280, 700);
    view->createControls();
    view->filterBar()->setDestinationText("Search server: MAIN / LOCAL / ORTHANC");
    view->refreshList();
    view->listCtrl()->selectionModel()->select(view->listCtrl()->model()->index(3, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
    auto targets = std::make_unique<TargetListDlg>(nullptr, host);
    targets->resize(900, 260);
    targets->create();
    targets->refreshList();

    if (out.isEmpty()) {
        view->show();
        targets->show();
        return app.exec();
    }
    QDir().mkpath(out);
    int failed = 0;
    const std::pair<const char*, QWidget*> shots[] = {{"studyview", view.get()},
                                                      {"targetlist", targets.get()}};
    for (const auto& [name, widget] : shots) {
        widget->show();
        QApplication::processEvents();
        const QString path = out + "/" + name + ".png";
        if (!widget->grab().save(path)) {
            std::fprintf(stderr, "cannot write %s\n", path.toLocal8Bit().constData());
            ++failed;
        }
    }
    return failed == 0 ? 0 : 1;
}
