// The study and target lists as a user sees them: a thousand studies with Japanese names
// coloured by twelve conditions under a two-row filter bar, the target study list, and the
// series pane of a local study whose thumbnails are read from the DICOM files given with
// --dicom (a document, a missing file and a DICOM peer's study show their pictures).
#include <QApplication>
#include <QDir>
#include <QPoint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "controls/CProgressBarEx.h"
#include "core/desktop/CBitmapEx.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFileMap.h"
#include "dicom/CTagDic.h"
#include "dicom/Uids.h"
#include "lists/CHandlingFTPDlg.h"
#include "lists/CMovingDlg.h"
#include "lists/HandlingFtpDlgWidget.h"
#include "lists/MovingDlgWidget.h"
#include "lists/SearchThumListBox.h"
#include "lists/SeriesView.h"
#include "lists/StudyListCtrl.h"
#include "lists/StudyListHost.h"
#include "lists/StudyView.h"
#include "lists/TargetListDlg.h"
#include "lists/TransferDlg.h"
#include "lists/TransferDlgWidget.h"
#include "mainframe/FilterWnd.h"
#include "net/SCPInfo.h"
#include "platform/ui/Application.h"
#include "records/study/ImageInfo.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"
#include <QLabel>

namespace {

constexpr int kStudies = 1000;

/// Settings in memory and the studies of one search; the main window takes nothing.
class GalleryHost : public StudyListHost {
public:
    // The lists and settings handed out below are members, so the references hold for as long as
    // the host lives.
    StudyInfoList& studyList() override { return studies; }
    bool keepListOrder() const override { return false; }
    void selectStudy(StudyInfo*) override {}
    void showImage(StudyInfo*, bool, bool) override {}
    void showRequestedStudy(StudyInfo*, bool, const RequestOption&) override {}
    void bringMainWindowToFront() override {}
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
    // Agrees with mainWindow(), which returns 0: code that asks either one finds no main window.
    bool hasMainWindow() const override { return false; }
    void setStatusText(int, const std::string&) override {}
    std::shared_ptr<platform::desktop::Menu> loadPopupMenu(int, int) override { return nullptr; }
    void appendToolMenu(platform::desktop::Menu&, unsigned, int) override {}
    void removeHiddenCommands(platform::desktop::Menu&) override {}
    void trackPopupMenu(const platform::desktop::Menu&, const QPoint&) override {}
    platform::ipc::WindowHandle mainWindow() const override { return 0; }
    platform::desktop::CommandUpdater* commandUpdater() override { return nullptr; }
    bool isHiddenCommand(unsigned) const override { return false; }
    // Null until main sets it; the series pane takes its study from here.
    StudyInfo* currentStudy() override { return current; }
    SeriesInfo* currentSeries() override { return nullptr; }
    void selectSeries(SeriesInfo*) override {}
    void showSeries(StudyInfo*, SeriesInfo*, ImageInfo*) override {}
    void loadSeries(StudyInfo&) override {}
    bool editProtocol(StudyInfo&, SeriesInfo&) override { return false; }
    IniFile& localIni() override { return local; }
    const CTagDic* tagDictionary() override { return &dictionary; }
    // Only the PDF class has a picture. It is loaded at the first request and reused afterwards;
    // the pointer leads to a member, so callers must not delete it or keep it beyond the host.
    CBitmapEx* sopClassBitmap(const std::string& sopClassUid) override {
        if (sopClassUid != uids::kEncapsulatedPDFStorage) {
            return nullptr;
        }
        if (pdfPicture.isNull()) {
            pdfPicture.loadBitmap(kPdfPicture);
        }
        return &pdfPicture;
    }
    bool hasFurtherSources() const override { return true; }

    static constexpr int kPdfPicture = 217;
    StudyInfoList studies{true};
    StudyInfoList targets{true};
    IniFileMap user, common, previous, local;
    // Not owned: main keeps the study in its own unique_ptr.
    StudyInfo* current = nullptr;
    CTagDic dictionary;
    CBitmapEx pdfPicture;
};

/// A series of the study with one image record per file.
SeriesInfo* addSeries(StudyInfo& study, const std::string& number, const std::string& protocol,
                      const std::vector<std::string>& files, const std::string& sopClass) {
    // Series and images are allocated bare and then attached, the images to the series and the
    // series to the study. The study is passed to both constructors and must outlive them.
    auto* series = new SeriesInfo(&study, false);
    series->setValue(SeriesColumn::SeriesNumber, number);
    series->setValue(SeriesColumn::ProtocolName, protocol);
    series->setValue(SeriesColumn::ModalityReceived, std::string("CT"));
    for (const std::string& file : files) {
        auto* image = new ImageInfo(&study, false, 0);
        // The image repeats the series number and protocol of its series, so the two levels agree.
        image->setAttribute(ImageAttribute::SopClassUid, sopClass);
        image->setAttribute(ImageAttribute::SeriesNumber, number);
        image->setAttribute(ImageAttribute::ProtocolName, protocol);
        image->setDicomPath(file);
        series->addImage(image);
    }
    study.addChild(series);
    return series;
}

/// A local study: a series per DICOM file given, a PDF document and a file that is gone.
std::unique_ptr<StudyInfo> seriesStudy(const std::vector<std::string>& files) {
    auto study = std::make_unique<StudyInfo>(kSourceLocalDatabase);
    study->setValue(StudyColumn::PatientId, "P100042");
    int number = 1;
    // Each file is listed twice, which gives its series two images. Two files on the command line
    // become series 1 and 2, the report is then 3 and the missing file 4; with no files the last
    // two are 1 and 2.
    for (const std::string& file : files) {
        addSeries(*study, std::to_string(number), "Axial " + std::to_string(number), {file, file},
                  uids::kCTImageStorage);
        ++number;
    }
    // The path does not exist, so the picture for this series has to come from its SOP class
    // through sopClassBitmap().
    addSeries(*study, std::to_string(number++), "Report", {"/nonexistent/report.dcm"},
              uids::kEncapsulatedPDFStorage);
    addSeries(*study, std::to_string(number++), "Gone", {"/nonexistent/gone.dcm"}, uids::kCTImageStorage);
    return study;
}

// Pads to two places for dates and times: 7 gives "07", 12 stays "12". The callers pass 1 to 99.
std::string twoDigits(int value) {
    return (value < 10 ? "0" : "") + std::to_string(value);
}

// Every value is computed from the index, with no random numbers or clock, so each run shows the
// same list and pictures from two runs can be compared.
void fill(GalleryHost& host) {
    const char* family[] = {"\xE5\xB1\xB1\xE7\x94\xB0", "\xE4\xBD\x90\xE8\x97\xA4",
                            "\xE9\x88\xB4\xE6\x9C\xA8", "\xE9\xAB\x98\xE6\xA9\x8B",
                            "\xE7\x94\xB0\xE4\xB8\xAD"};
    const char* given[] = {"\xE5\xA4\xAA\xE9\x83\x8E", "\xE8\x8A\xB1\xE5\xAD\x90",
                           "\xE4\xB8\x80\xE9\x83\x8E"};
    const char* modalities[] = {"CT", "MR", "CR", "US", "NM", "XA", "MG", "DX", "PT", "RF", "OT", "ES"};
    for (int i = 0; i < kStudies; ++i) {
        // Every seventh study, beginning with the first, is a local one: 143 of the 1000.
        auto* study = new StudyInfo(i % 7 == 0 ? kSourceLocalDatabase : kSourceImageServer);
        // 7919 shares no factor with 4000, so the thousand patient numbers are all different yet
        // in scattered order: studies 0, 1 and 2 get 0, 3919 and 3838. The largest product is
        // below 8 million and fits an int.
        const int patient = (i * 7919) % 4000;
        study->setValue(StudyColumn::PatientId, "P" + std::to_string(100000 + patient));
        // The remainders by 5 and by 3 vary independently, which gives 15 different full names.
        // Patient 3919 takes family name 4 and given name 1.
        study->setValue(StudyColumn::ViewName, std::string(family[patient % 5]) + " " + given[patient % 3]);
        study->setValue(StudyColumn::Sex, patient % 2 ? "M" : "F");
        // The year part runs from 40 to 99, so it always has two digits after "19".
        study->setValue(StudyColumn::Birthday, "19" + twoDigits(40 + patient % 60) + "/01/01");
        study->setValue(StudyColumn::Age, std::to_string(20 + patient % 70) + "Y");
        // Months run from 1 to 12 and days stop at 28, so every date exists. Study 1 gets
        // 20240202.
        study->setValue(StudyColumn::StudyDateReceived,
                        "2024" + twoDigits(1 + i % 12) + twoDigits(1 + i % 28));
        // Hours run from 8 to 17, at half past: study 1 gets 093000.
        study->setValue(StudyColumn::StudyTimeReceived, twoDigits(8 + i % 10) + "3000");
        // Takes no arguments and so works from what the record already holds; it has to come after
        // the received date and time are set.
        study->deriveDateTime();
        study->setValue(StudyColumn::ImageCount, std::to_string(20 + (i * 37) % 900));
        // The twelve modalities take turns, so neighbouring rows fall under different colour
        // conditions.
        const char* modality = modalities[i % 12];
        study->setValue(StudyColumn::ModalityReceived, modality);
        study->setValue(StudyColumn::Modality, modality);
        study->setValue(StudyColumn::Bui, i % 2 ? "CHEST" : "HEAD");
        // The index at the end makes each UID unique in the list.
        study->setValue(StudyColumn::StudyIuid, "1.2.392.200036." + std::to_string(i));
        host.studies.push_back(study);
    }
    // One condition per modality: number n tests for entry n - 1, so the table above needs at
    // least kMaxColorConditions entries.
    for (int n = 1; n <= StudyListCtrl::kMaxColorConditions; ++n) {
        const std::string section = "LISTCOLOR:" + std::to_string(n);
        host.user.setString(section, "Cond1", std::string("MODALITY,=,") + modalities[n - 1]);
        // Leaving out some settings shows the mixed cases. Condition 1 has only a background,
        // 247,204,180; 4 has background and text colour; 12 has only a text colour; 3, 6 and 9
        // match but set neither.
        if (n % 3 != 0) {
            host.user.setString(section, "BACK",
                                std::to_string(255 - n * 8) + "," + std::to_string(200 + n * 4) + ",180");
        }
        if (n % 4 == 0) {
            host.user.setString(section, "TEXT", "160,0,0");
        }
    }
    for (int i = 0; i < 5; ++i) {
        // Studies 0, 3, 6, 9 and 12 are cloned, so the target list has records of its own instead
        // of pointers into the first list. Only the first of them is a local study.
        host.targets.push_back(host.studies[static_cast<std::size_t>(i * 3)]->clone(false));
    }
}

} // namespace

int main(int argc, char** argv) {
    QString out;
    std::vector<std::string> dicomFiles;
    // Stopping one short guarantees that argv[i + 1] exists; an option at the very end without a
    // value is ignored, as are unknown words. --dicom may be repeated and adds a file each time,
    // while the last --out wins.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--out") == 0) {
            out = QString::fromLocal8Bit(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--dicom") == 0) {
            dicomFiles.emplace_back(argv[i + 1]);
        }
    }
    if (!out.isEmpty() && qgetenv("QT_QPA_PLATFORM").isEmpty()) {
        // Must happen before the application object is made, since Qt picks its platform plugin at
        // that point. It lets the pictures be written without a display, and a platform already
        // chosen in the environment is kept.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    platform::ui::Application app(argc, argv);
    // Loaded before the dialogs are built; the status text further down is fetched from this
    // table.
    util::loadMessageTable("en");
    // Declared after the application and before the widgets: locals are destroyed in reverse, so
    // the widgets go first, then the host they refer to, and the application last.
    GalleryHost host;
    // The records and colour settings have to be in place before the views are created and
    // refreshed.
    fill(host);

    auto view = std::make_unique<StudyView>(host);
    view->resize(1280, 700);
    view->createControls();
    view->filterBar()->setDestinationText("Search server: MAIN / LOCAL / ORTHANC");
    view->refreshList();
    // Selects the fourth row; the Rows flag extends the selection from the one cell to the whole
    // row.
    view->listCtrl()->selectionModel()->select(view->listCtrl()->model()->index(3, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
    auto targets = std::make_unique<TargetListDlg>(nullptr, host);
    targets->resize(900, 260);
    targets->create();
    targets->refreshList();

    const std::unique_ptr<StudyInfo> study = seriesStudy(dicomFiles);
    // Set before the series pane is built, because the pane asks the host for the current study.
    host.current = study.get();
    auto series = std::make_unique<SeriesView>(host);
    series->resize(900, 300);
    series->createControls();
    series->onUpdate(102);
    series->thumbnailList()->setSelectedIndex(0);

    // The three transfer dialogs as they look mid-run.
    IniFileMap previous;
    // Filled before init(), so that the dialog can find these values when it sets itself up. This
    // map is separate from the host's own previous settings.
    previous.setString("TRANSFER", "AE", "ARCHIVE");
    previous.setString("TRANSFER", "IP", "10.20.30.40");
    previous.setString("TRANSFER", "PIDLength", "8");
    SCPInfo destination;
    TransferDlg::Environment choice;
    choice.local = &host.localIni();
    choice.previous = &previous;
    TransferDlg transferDlg(destination, choice);
    transferDlg.init();
    auto transfer = std::make_unique<TransferDlgWidget>(nullptr, transferDlg);
    StudyInfoList sending(false);
    // The first three studies are shared with the host's list and not cloned, so they must stay
    // alive there while this list is in use.
    sending.assign(host.studies.begin(), host.studies.begin() + 3);
    CMovingDlg movingWork(&sending, &destination, {});
    auto moving = std::make_unique<MovingDlgWidget>(nullptr, movingWork);
    moving->progressBar()->setRange(movingWork.progressRange());
    // The bar is put in place by hand; the gallery only constructs the work object and starts no
    // transfer.
    moving->progressBar()->setPos(140, false);
    moving->progressBar()->setOwnerDraw();
    moving->statusText()->setText(QString::fromStdString(util::getMessage(msg::kSending)));
    CHandlingFTPDlg ftpWork;
    auto ftp = std::make_unique<HandlingFtpDlgWidget>(nullptr, ftpWork);
    // With a range of 12 the three bars stand at two thirds, one half and one quarter, so each
    // shows a different fill.
    const int ftpPositions[][2] = {
        {CHandlingFTPDlg::kFetchBar, 8}, {CHandlingFTPDlg::kPackBar, 6}, {CHandlingFTPDlg::kUploadBar, 3}};
    for (const auto& [id, position] : ftpPositions) {
        ftp->bar(id)->setRange(12);
        ftp->bar(id)->setPos(position, false);
        ftp->bar(id)->setOwnerDraw();
    }

    // Without --out the windows are shown live, and the event loop runs until the user closes
    // them.
    if (out.isEmpty()) {
        transfer->show();
        moving->show();
        ftp->show();
        view->show();
        targets->show();
        series->show();
        return app.exec();
    }
    // Creates missing parent directories too. The result is not looked at here; if the directory
    // cannot be made, the saves below fail and are reported.
    QDir().mkpath(out);
    int failed = 0;
    const std::pair<const char*, QWidget*> shots[] = {
        {"studyview", view.get()},       {"targetlist", targets.get()}, {"seriesview", series.get()},
        {"transferdlg", transfer.get()}, {"movingdlg", moving.get()},   {"ftpdlg", ftp.get()}};
    for (const auto& [name, widget] : shots) {
        widget->show();
        // Lets the pending show, layout and paint events run, so that the picture is taken of a
        // widget laid out at its final size.
        QApplication::processEvents();
        const QString path = out + "/" + name + ".png";
        // The .png ending selects the image format. A failed save is counted and the loop goes on,
        // so one bad file does not cost the other pictures, and the exit status is still 1.
        if (!widget->grab().save(path)) {
            std::fprintf(stderr, "cannot write %s\n", path.toLocal8Bit().constData());
            ++failed;
        }
    }
    return failed == 0 ? 0 : 1;
}
