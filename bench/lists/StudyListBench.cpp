// The study list with 100,000 studies of 141 columns (Japanese names, 12 colour conditions,
// the clock fixed) against Qt's own way of filtering and sorting a table: a QTableView on a
// plain model of the same texts as QStrings behind a QSortFilterProxyModel (fixed-string filter
// over every column, case-sensitive, two keys in lessThan, backgrounds precomputed in
// BackgroundRole). Both sort by the study date and time descending, then the patient ID.
//
// - one quick-filter keystroke: three characters found in about 5 % of the studies, with a
//   date filter that keeps about a fifth of them;
// - the same with no filter: every row kept and sorted;
// - painting one 1280 × 800 screen in the middle of the list.
#include <benchmark/benchmark.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/settings/IniFileMap.h"
#include "lists/StudyListCtrl.h"
#include "lists/StudyListHost.h"
#include "records/columns/StudyColumn.h"
#include "records/conditions/StudyColorConditionList.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"

#include "../controls/PaintScreen.h"

namespace {

// Compares our study list with a Qt table on the same studies, for changing the filter and for
// painting. The studies are generated once and shared by all benchmarks. Our list runs on a stub
// host that supplies them with in-memory settings; the Qt side is built from such a list, from
// which it copies texts, row colours, column widths and row height. Each filter round first goes
// back to a starting filter untimed, then times the change to the next one, including the events
// it causes. The row counts are reported so that both sides can be seen to show the same studies.
constexpr int kStudies = 100000;
constexpr int kColumns = 141;
constexpr int kWidth = 1280, kHeight = 800;
/// Columns written in every study besides the shown ones (the first 48 of a record).
constexpr int kFilledColumns = 48;
const char* const kShown = "PATIENT_ID,VIEW_NAME,SEX,BIRTHDAY,AGE,STUDY_DATETIME,IMAGE_COUNT,MODALITY,BUI";
// StudyProxy::lessThan has this same order written into its code, so a change here needs the
// matching change there.
const char* const kSort = "-STUDY_DATETIME,PATIENT_ID";
// Of the generated texts only the comment column can hold this; the filler texts use a lower-case
// v, digits and a hyphen.
const char* const kFilterText = "Q7Z";
// One of the five generated study days, 20240310 to 20240314, so the date alone keeps about a
// fifth of the studies.
constexpr int kFilterDate = 20240312;
constexpr int kConditions = 12;

// Pads with zeros on the left: 42 at width 7 gives 0000042. A longer number is kept whole, and the
// test before the subtraction keeps the unsigned length from wrapping around.
std::string number(int value, int width) {
    std::string text = std::to_string(value);
    return std::string(width > static_cast<int>(text.size()) ? width - text.size() : 0, '0') + text;
}

StudyListCtrl::Moment fixedClock() {
    using namespace std::chrono;
    // Nine o'clock on the last of the generated study days. Both sides colour their rows for this
    // moment, so the colours do not depend on the day of the run.
    return sys_days{year{2024} / 3 / 14} + hours{9};
}

/// The studies, shuffled as a search hands them over. Five study days; one study in twenty
/// holds the filter text somewhere in its comment column.
StudyInfoList& studies() {
    static const std::unique_ptr<StudyInfoList> list = [] {
        auto made = std::make_unique<StudyInfoList>(true);
        // The seed is fixed and the raw numbers are reduced with a remainder, not with a library
        // distribution, so each run generates the same studies. Adding or moving a call to
        // random() changes the values that follow.
        std::mt19937 random(7);
        const char* modalities[] = {"CT", "MR", "CR", "US", "NM", "XA"};
        const char* family[] = {"\xE5\xB1\xB1\xE7\x94\xB0", "\xE4\xBD\x90\xE8\x97\xA4",
                                "\xE9\x88\xB4\xE6\x9C\xA8", "\xE9\xAB\x98\xE6\xA9\x8B"};
        for (int i = 0; i < kStudies; ++i) {
            auto* study = new StudyInfo(kSourceImageServer);
            // The filler has to come first, because the calls below overwrite it in the columns
            // that need real values. Study 978 gets v3-1 in column 3, as 978 % 977 is 1.
            for (int column = 0; column < kFilledColumns; ++column) {
                study->setValue(column, "v" + std::to_string(column) + "-" + std::to_string(i % 977));
            }
            // With 30,000 possible patients for 100,000 studies, many studies share a patient.
            // Name, sex, birthday and age are all computed from this number and so agree between
            // them: patient 42 is P0000042, F, born 1982/01/01, aged 062Y.
            const int patient = static_cast<int>(random() % 30000);
            study->setValue(StudyColumn::PatientId, "P" + number(patient, 7));
            study->setValue(StudyColumn::ViewName, std::string(family[patient % 4]) + " " +
                                                       "\xE5\xA4\xAA\xE9\x83\x8E" + std::to_string(patient));
            study->setValue(StudyColumn::Sex, patient % 2 ? "M" : "F");
            study->setValue(StudyColumn::Birthday, "19" + number(40 + patient % 60, 2) + "/01/01");
            study->setValue(StudyColumn::Age, number(20 + patient % 70, 3) + "Y");
            study->setValue(StudyColumn::StudyDateReceived,
                            "202403" + number(10 + static_cast<int>(random() % 5), 2));
            study->setValue(StudyColumn::StudyTimeReceived, number(static_cast<int>(random() % 240000), 6));
            // Takes no arguments and so can work only from what the study already holds: the
            // received date and time must be set before it.
            study->deriveDateTime();
            study->setValue(StudyColumn::ImageCount, std::to_string(random() % 2000));
            const char* modality = modalities[random() % 6];
            study->setValue(StudyColumn::ModalityReceived, modality);
            study->setValue(StudyColumn::Modality, modality);
            study->setValue(StudyColumn::Bui, "CHEST");
            study->setValue(StudyColumn::ExtendedComment, random() % 20 == 0 ? "see Q7Z note" : "routine");
            made->push_back(study);
        }
        return made;
    }();
    return *list;
}

/// The twelve colour conditions: a date term and eleven modality or sex rules.
void writeConditions(IniFile& ini) {
    ini.setString("LISTCOLOR:1", "StudyDateTerm", "0");
    ini.setString("LISTCOLOR:1", "BACK", "250,200,0");
    // Only the NM, XA and US rules can match a generated study. The others, such as sex X where
    // just M and F occur, are tested without ever colouring a row.
    const char* values[] = {"MODALITY,=,NM", "MODALITY,=,XA", "SEX,=,X",       "MODALITY,=,PT",
                            "MODALITY,=,MG", "MODALITY,=,DX", "MODALITY,=,RF", "MODALITY,=,OT",
                            "MODALITY,=,ES", "MODALITY,=,SC", "MODALITY,=,US"};
    // Section n takes entry n - 2, so the table needs kConditions - 1 entries, here eleven. The
    // red part runs from 40 to 240; a thirteenth condition would give 260, above the largest
    // colour value of 255.
    for (int n = 2; n <= kConditions; ++n) {
        const std::string section = "LISTCOLOR:" + std::to_string(n);
        ini.setString(section, "Cond1", values[n - 2]);
        ini.setString(section, "BACK", std::to_string(n * 20) + ",120,160");
    }
}

// Ours ----------------------------------------------------------------------------------------

class BenchHost : public StudyListHost {
public:
    // The one member that supplies data: each list built on this host shows the same shared
    // studies. Most of the other overrides do nothing or answer with false, zero or null.
    StudyInfoList& studyList() override { return studies(); }
    bool keepListOrder() const override { return false; }
    IniFile& userIni() override { return user; }
    IniFile& commonIni() override { return common; }
    IniFile& previousValueIni() override { return previous; }
    LogWriter* logger() override { return nullptr; }
    void postMainCommand(int) override {}
    void selectStudy(StudyInfo*) override {}
    void showImage(StudyInfo*, bool, bool) override {}
    void showRequestedStudy(StudyInfo*, bool, const RequestOption&) override {}
    void bringMainWindowToFront() override {}
    bool addTargetStudy(const StudyInfo*) override { return false; }
    StudyInfoList& targetList() override { return targets; }
    bool openTargetList(const std::string&, StudyInfoList&) override { return false; }
    bool maySaveLists() const override { return true; }
    bool hasOwnAeTitle() const override { return false; }
    void postMainMessage(unsigned) override {}
    bool hasMainWindow() const override { return false; }
    void setStatusText(int, const std::string&) override {}
    std::shared_ptr<platform::desktop::Menu> loadPopupMenu(int, int) override { return nullptr; }
    void appendToolMenu(platform::desktop::Menu&, unsigned, int) override {}
    void removeHiddenCommands(platform::desktop::Menu&) override {}
    void trackPopupMenu(const platform::desktop::Menu&, const QPoint&) override {}
    platform::ipc::WindowHandle mainWindow() const override { return 0; }
    platform::desktop::CommandUpdater* commandUpdater() override { return nullptr; }
    bool isHiddenCommand(unsigned) const override { return false; }
    StudyInfo* currentStudy() override { return nullptr; }
    SeriesInfo* currentSeries() override { return nullptr; }
    void selectSeries(SeriesInfo*) override {}
    void showSeries(StudyInfo*, SeriesInfo*, ImageInfo*) override {}
    void loadSeries(StudyInfo&) override {}
    bool editProtocol(StudyInfo&, SeriesInfo&) override { return false; }
    IniFile& localIni() override { return local; }
    const CTagDic* tagDictionary() override { return nullptr; }
    CBitmapEx* sopClassBitmap(const std::string&) override { return nullptr; }
    bool hasFurtherSources() const override { return false; }

    // Settings are kept in memory, one map for each kind of file, so every host starts empty. Only
    // the user map is filled, by OurList.
    IniFileMap user, common, previous, local;
    StudyInfoList targets{true};
};

struct OurList {
    // The order of the members matters. The list takes a reference to the host, so the host is
    // built first; and as members are destroyed in reverse, the list goes before both the frame it
    // was created in and the host.
    BenchHost host;
    QWidget frame;
    StudyListCtrl list{host};

    OurList() {
        // The settings are written before the list is created, so they are in place whenever it
        // first reads them.
        host.user.setString("STUDYLIST", "LIST", kShown);
        host.user.setString("STUDYLIST", "SORT", kSort);
        host.user.setString("SEARCH", "USER_STUDYLIST", "true");
        writeConditions(host.user);
        frame.resize(kWidth, kHeight);
        list.create(&frame, QRect(0, 0, kWidth, kHeight), 1000);
        list.setClock(&fixedClock);
        frame.show();
        // Handles the events of showing the window now, so that they do not fall into the first
        // timed round.
        QApplication::processEvents();
    }
};

// The peer ------------------------------------------------------------------------------------

class PlainModel : public QAbstractTableModel {
public:
    std::vector<std::vector<QString>> rows;
    // Runs parallel to rows: entry i is the colour of row i. data() reads both without a range
    // check, so they must have the same length.
    std::vector<QColor> backgrounds;

    // A valid parent means a cell, and the cells of a table have no children, so Qt expects 0
    // here.
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : kColumns; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) {
            return {};
        }
        // The proxy filters and sorts on the display role unless told otherwise, so the painted
        // texts are also the ones searched and compared.
        if (role == Qt::DisplayRole) {
            return rows[index.row()][index.column()];
        }
        if (role == Qt::BackgroundRole) {
            return backgrounds[index.row()];
        }
        return {};
    }
};

// Adds a date filter and a fixed two-key order to Qt's proxy. The two column numbers must be set
// before the first sort, as both overrides read them.
class StudyProxy : public QSortFilterProxyModel {
public:
    int dateColumn = 0;
    int idColumn = 0;
    // The start of the displayed date, or empty for no date filter. Assigning it does not filter
    // again by itself; that happens with the next change of the filter text.
    QString dateFilter;

protected:
    // The date is tested first, as it needs one cell, while the base class may have to search all
    // 141 columns. A row must pass both tests.
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        if (!dateFilter.isEmpty() &&
            !sourceModel()->index(row, dateColumn, parent).data().toString().startsWith(dateFilter)) {
            return false;
        }
        return QSortFilterProxyModel::filterAcceptsRow(row, parent);
    }
    // The later date counts as less, so an ascending sort puts the newest study first. Equal dates
    // fall back to the patient ID, whose zero-padded digits sort as text in number order. The
    // column of the given indexes is ignored.
    bool lessThan(const QModelIndex& a, const QModelIndex& b) const override {
        const QAbstractItemModel* m = sourceModel();
        const QString dateA = m->index(a.row(), dateColumn).data().toString();
        const QString dateB = m->index(b.row(), dateColumn).data().toString();
        if (dateA != dateB) {
            return dateA > dateB;
        }
        return m->index(a.row(), idColumn).data().toString() < m->index(b.row(), idColumn).data().toString();
    }
};

struct PeerList {
    QWidget frame;
    PlainModel model;
    StudyProxy proxy;
    // The frame is the parent of this view and would delete it as its child. Declared last, the
    // view is destroyed first and leaves its parent before that can happen.
    QTableView view{&frame};

    /// Fills the model with the studies' texts and the backgrounds our rules give them.
    explicit PeerList(const StudyListCtrl& shape) {
        model.rows.reserve(kStudies);
        model.backgrounds.reserve(kStudies);
        const StudyColorConditionList& colours = *shape.colorConditions();
        for (StudyInfo* study : studies()) {
            std::vector<QString> row(kColumns);
            for (int column = 0; column < kColumns; ++column) {
                row[column] = QString::fromStdString(study->getValue(column).str());
            }
            model.rows.push_back(std::move(row));
            platform::gfx::DRAWITEMSTRUCT item;
            // The colour rules take a draw item, as when a row is painted, and the study travels
            // in it as an integer made from its pointer.
            item.itemData = reinterpret_cast<std::uintptr_t>(study);
            const platform::gfx::ColorRef c = colours.getBackColor(item, fixedClock());
            model.backgrounds.emplace_back(platform::gfx::redOf(c), platform::gfx::greenOf(c),
                                           platform::gfx::blueOf(c));
        }
        proxy.dateColumn = columnIndex(StudyColumn::StudyDateTime);
        proxy.idColumn = columnIndex(StudyColumn::PatientId);
        // In Qt -1 means that the filter text may be found in any column, including the hidden
        // ones.
        proxy.setFilterKeyColumn(-1);
        proxy.setFilterCaseSensitivity(Qt::CaseSensitive);
        proxy.setDynamicSortFilter(true);
        proxy.setSourceModel(&model);
        view.setModel(&proxy);
        view.verticalHeader()->hide();
        view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        // With the row height of our list, the same screen holds the same number of rows on both
        // sides.
        view.verticalHeader()->setDefaultSectionSize(shape.itemHeight());
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        view.setShowGrid(false);
        view.setWordWrap(false);
        // The shown columns as wide as ours; the others hidden (the filter still reads them).
        std::vector<bool> shown(kColumns, false);
        for (int i = 0; i < static_cast<int>(shape.columns().size()); ++i) {
            const int column = shape.columns()[i]->column;
            // A list column without a study column has a negative number, which must not be used
            // as an index. The width is looked up by the place in our list but set by the study
            // column's number.
            if (column >= 0) {
                shown[column] = true;
                view.horizontalHeader()->resizeSection(column, shape.columnWidth(i));
            }
        }
        for (int column = 0; column < kColumns; ++column) {
            view.setColumnHidden(column, !shown[column]);
        }
        // Ascending, because lessThan already puts later dates first. A descending sort would turn
        // both keys around, and the patient IDs with them.
        proxy.sort(proxy.dateColumn, Qt::AscendingOrder);
        frame.resize(kWidth, kHeight);
        view.setGeometry(0, 0, kWidth, kHeight);
        frame.show();
        QApplication::processEvents();
    }
};

// Keystrokes ----------------------------------------------------------------------------------

/// One filter change: from the first filter (untimed) to the second (timed).
struct FilterStep {
    std::string fromText;
    // Year, month and day as one number, such as 20240312; 0 stands for no date filter.
    int fromDate;
    std::string toText;
    int toDate;
};

// Turns 20240312 into 2024/03/12, the form the proxy compares with the start of the study date
// column. The number must have eight digits; 0 gives the empty text that switches the date filter
// off.
QString displayDate(int date) {
    if (date == 0) {
        return {};
    }
    const std::string text = std::to_string(date);
    return QString::fromStdString(text.substr(0, 4) + "/" + text.substr(4, 2) + "/" + text.substr(6, 2));
}

// Both filters are only set at first; reload() follows them, so one keystroke costs one rebuild of
// the list even when text and date change together.
void keystrokeOurs(benchmark::State& state, const FilterStep& step) {
    OurList ours;
    for (auto _ : state) {
        state.PauseTiming();
        ours.list.setTextFilter(step.fromText);
        ours.list.setDateFilter(step.fromDate);
        ours.list.reload();
        // Deals with the repaint of the untimed reset before the clock runs again; left pending,
        // it would be charged to the measured step.
        QApplication::processEvents();
        state.ResumeTiming();
        ours.list.setTextFilter(step.toText);
        ours.list.setDateFilter(step.toDate);
        ours.list.reload();
        QApplication::processEvents();
    }
    // For the keystroke about 1,000 rows are expected, a fifth of a twentieth of 100,000, and for
    // the cleared filter all 100,000.
    state.counters["rows"] = ours.list.getItemCount();
}

void keystrokePeer(benchmark::State& state, const FilterStep& step) {
    // Our list is built here only as the pattern for the peer, which reads its colours, widths and
    // row height in its constructor.
    OurList shape;
    PeerList peer(shape.list);
    for (auto _ : state) {
        state.PauseTiming();
        peer.proxy.dateFilter = displayDate(step.fromDate);
        peer.proxy.setFilterFixedString(QString::fromStdString(step.fromText));
        QApplication::processEvents();
        state.ResumeTiming();
        // The date has to be set before the text: setFilterFixedString makes the proxy filter
        // again, and a date assigned after it would not take part.
        peer.proxy.dateFilter = displayDate(step.toDate);
        peer.proxy.setFilterFixedString(QString::fromStdString(step.toText));
        QApplication::processEvents();
    }
    state.counters["rows"] = peer.proxy.rowCount();
}

const FilterStep kKeystroke{"", 0, kFilterText, kFilterDate};
// The reverse of kKeystroke: the untimed reset goes to the narrow filter, and the timed step
// brings every study back.
const FilterStep kCleared{kFilterText, kFilterDate, "", 0};

void BM_FilterKeystroke_Ours(benchmark::State& state) {
    keystrokeOurs(state, kKeystroke);
}
void BM_FilterKeystroke_QtProxy(benchmark::State& state) {
    keystrokePeer(state, kKeystroke);
}
void BM_EmptyFilter_Ours(benchmark::State& state) {
    keystrokeOurs(state, kCleared);
}
void BM_EmptyFilter_QtProxy(benchmark::State& state) {
    keystrokePeer(state, kCleared);
}

// Painting ------------------------------------------------------------------------------------

void paintScreen(benchmark::State& state, QTableView& view) {
    // Both lists are table views, so the same painting code at the same size serves for either.
    paintMidListScreen(state, view, kWidth, kHeight);
}

void BM_PaintScreen_Ours(benchmark::State& state) {
    OurList ours;
    ours.list.reload();
    paintScreen(state, ours.list);
}
void BM_PaintScreen_QtProxy(benchmark::State& state) {
    OurList shape;
    PeerList peer(shape.list);
    paintScreen(state, peer.view);
}

// The number of rounds is fixed because the untimed reset also works through all studies. Paused
// time does not count when the library picks a number itself, so the real run could become very
// long.
BENCHMARK(BM_FilterKeystroke_Ours)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FilterKeystroke_QtProxy)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_EmptyFilter_Ours)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EmptyFilter_QtProxy)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PaintScreen_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintScreen_QtProxy)->Unit(benchmark::kMillisecond);

} // namespace
