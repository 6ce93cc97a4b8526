// The study list with 100,000 studies against Qt's own way of showing a sortable table: a
// QTableView on a plain model of the same texts behind a QSortFilterProxyModel. Sorting by the
// study date and time (descending) then the patient ID, and by one text column; painting one
// 1280 × 800 screen in the middle of the list; filling the list row by row.
#include <benchmark/benchmark.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "controls/CListCtrlEx.h"
#include "records/study/StudyInfo.h"

#include "PaintScreen.h"

namespace {

// Times sorting, painting and filling a list of 100,000 generated studies, once in CListCtrlEx and
// once in a QTableView over a proxy and a plain model. Both sides read the same studies, which are
// built once and shared for the whole run. OurList and PeerList each set up a shown window and
// fill it row by row; the sort and fill benchmarks then pause the timer while they bring the list
// back to its starting state. Rows must be filled in before a sort or paint is measured.
constexpr int kStudies = 100000;
constexpr int kWidth = 1280, kHeight = 800;
const char* const kColumns = "PATIENT_ID,VIEW_NAME,SEX,BIRTHDAY,AGE,STUDY_DATETIME,IMAGE_COUNT,MODALITY,BUI";
// Positions within kColumns, counted from 0. The peer's model has the row number in front, so its
// column is one higher: the date is 5 here and 6 there.
constexpr int kIdColumn = 0, kNameColumn = 1, kDateColumn = 5;

// Pads with leading zeros and never cuts: number(7, 2) gives "07", number(1234, 2) gives "1234".
// The size is cast to int so that the comparison with width is signed.
std::string number(int value, int width) {
    std::string text = std::to_string(value);
    return std::string(width > static_cast<int>(text.size()) ? width - text.size() : 0, '0') + text;
}

/// The studies in the order a search hands them over, shuffled.
const std::vector<std::unique_ptr<StudyInfo>>& studies() {
    // Built on the first call and kept until the program ends, so the raw study pointers given to
    // the lists stay valid.
    static const auto made = [] {
        std::vector<std::unique_ptr<StudyInfo>> list;
        // The fixed seed makes the generator give the same number sequence in every run.
        std::mt19937 random(11);
        const char* modalities[] = {"CT", "MR", "CR", "US", "NM", "XA"};
        const char* parts[] = {"HEAD", "CHEST", "ABDOMEN", "PELVIS", "KNEE"};
        for (int i = 0; i < kStudies; ++i) {
            auto study = std::make_unique<StudyInfo>(kSourceImageServer);
            // 100,000 studies share at most 30,000 patients, so IDs and names repeat and the sorts
            // meet equal keys. Name, sex, birthday and age are computed from this number, so a
            // patient's studies agree: 12345 gives "M", "1985/10/01" and "045Y".
            const int patient = static_cast<int>(random() % 30000);
            study->setValue(StudyColumn::PatientId, "P" + number(patient, 7));
            study->setValue(StudyColumn::ViewName,
                            "YAMADA^TARO" + std::to_string(patient) + " \xE5\xB1\xB1\xE7\x94\xB0");
            study->setValue(StudyColumn::Sex, patient % 2 ? "M" : "F");
            study->setValue(StudyColumn::Birthday,
                            "19" + number(40 + patient % 60, 2) + "/" + number(1 + patient % 12, 2) + "/01");
            study->setValue(StudyColumn::Age, number(20 + patient % 70, 3) + "Y");
            // Years run from 2010 to 2024, and days stop at 28 so that the date exists in every
            // month.
            study->setValue(StudyColumn::StudyDateReceived,
                            "20" + number(10 + static_cast<int>(random() % 15), 2) +
                                number(1 + static_cast<int>(random() % 12), 2) +
                                number(1 + static_cast<int>(random() % 28), 2));
            study->setValue(StudyColumn::StudyTimeReceived, number(static_cast<int>(random() % 240000), 6));
            study->deriveDateTime();
            study->setValue(StudyColumn::ImageCount, std::to_string(random() % 2000));
            study->setValue(StudyColumn::Modality, modalities[random() % 6]);
            study->setValue(StudyColumn::Bui, parts[random() % 5]);
            list.push_back(std::move(study));
        }
        return list;
    }();
    return made;
}

// Ours ----------------------------------------------------------------------------------------

struct OurList {
    // Declared before the list because members are destroyed in reverse order: the list goes first
    // and leaves its parent, which would otherwise try to delete a member as its child.
    QWidget frame;
    CListCtrlEx list{StudyInfo::getColumnTable(), &frame};

    explicit OurList(bool ownerDrawn) {
        frame.resize(kWidth, kHeight);
        list.create(&frame, QRect(0, 0, kWidth, kHeight), 1000, ownerDrawn, true);
        list.setColumns(kColumns, "", {"Study.Index"});
        frame.show();
        // Handles the pending show and layout events now, so that they don't fall into a measured
        // pass.
        QApplication::processEvents();
    }
    // Adds rows at the end, with a label counted from 1, and doesn't clear first; a caller that
    // fills again must empty the list before. The studies stay owned by studies().
    void fill() {
        int index = 0;
        for (const auto& study : studies()) {
            list.insertItem(index, std::to_string(index + 1), study.get());
            ++index;
        }
    }
};

// The peer: the same texts in a plain model, sorted by a proxy ------------------------------

class PlainModel : public QAbstractTableModel {
public:
    // Indexed as rows[row][column] without a range check in data(), so each row needs at least as
    // many texts as columns says.
    std::vector<std::vector<QString>> rows;
    int columns = 0;

    // A valid parent means a cell, and cells of a flat table have no children, hence 0.
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : columns; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid()) {
            return {};
        }
        return rows[index.row()][index.column()];
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
            return QString("Column %1").arg(section);
        }
        return {};
    }
    // The reset calls must enclose the change, so that the proxy and view drop what they hold
    // about the old rows.
    void clear() {
        beginResetModel();
        rows.clear();
        endResetModel();
    }
    // The position is read before the row goes in, and first and last are inclusive, so (at, at)
    // announces one row. The proxy is told of every row separately, which is part of what the fill
    // benchmark measures.
    void append(std::vector<QString> row) {
        const int at = rowCount();
        beginInsertRows({}, at, at);
        rows.push_back(std::move(row));
        endInsertRows();
    }
};

// Two keys: the date and time column (its display form orders as its text) descending, then
// the patient ID ascending; or one text column.
class TwoKeyProxy : public QSortFilterProxyModel {
public:
    // Has to be set before sort(), since changing it doesn't reorder the rows.
    bool twoKeys = true;

protected:
    // With two keys the column passed to sort() plays no part in the comparison. The date test is
    // reversed, so an ascending sort puts the latest first while equal dates still go by ascending
    // ID; asking for descending order would turn both keys round. IDs are zero-padded, so text
    // order matches number order: "P0000007" comes before "P0000123".
    bool lessThan(const QModelIndex& a, const QModelIndex& b) const override {
        if (!twoKeys) {
            return QSortFilterProxyModel::lessThan(a, b);
        }
        const QAbstractItemModel* m = sourceModel();
        const QString dateA = m->index(a.row(), kDateColumn + 1).data().toString();
        const QString dateB = m->index(b.row(), kDateColumn + 1).data().toString();
        if (dateA != dateB) {
            return dateA > dateB;
        }
        return m->index(a.row(), kIdColumn + 1).data().toString() <
               m->index(b.row(), kIdColumn + 1).data().toString();
    }
};

struct PeerList {
    QWidget frame;
    PlainModel model;
    TwoKeyProxy proxy;
    QTableView view{&frame};

    PeerList() {
        // The row number plus the nine names in kColumns. It is set before the model is attached
        // because no signal announces a later change, and the header needs its sections before
        // they are resized below.
        model.columns = 10;
        proxy.setSourceModel(&model);
        view.setModel(&proxy);
        view.verticalHeader()->hide();
        // Fixed height keeps the view from measuring row contents.
        view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        view.setShowGrid(false);
        view.setWordWrap(false);
        // Rows as high and columns as wide as the study list's, so that both paint as many cells.
        CListCtrlEx shape(StudyInfo::getColumnTable());
        shape.setColumns(kColumns, "", {"Study.Index"});
        view.verticalHeader()->setDefaultSectionSize(shape.itemHeight());
        for (int i = 0; i < model.columns; ++i) {
            view.horizontalHeader()->resizeSection(i, shape.columnWidth(i));
        }
        frame.resize(kWidth, kHeight);
        view.setGeometry(0, 0, kWidth, kHeight);
        frame.show();
        QApplication::processEvents();
    }
    // Gives ten texts: the row number counted from 1, then the nine values in the order of
    // kColumns. The key list must stay in step with kColumns and model.columns, and each key must
    // exist in the table, as the lookup result is used unchecked.
    static std::vector<QString> texts(const StudyInfo& study, int index) {
        std::vector<QString> row{QString::number(index + 1)};
        const ListColumn* table = StudyInfo::getColumnTable();
        for (const char* key : {"PATIENT_ID", "VIEW_NAME", "SEX", "BIRTHDAY", "AGE", "STUDY_DATETIME",
                                "IMAGE_COUNT", "MODALITY", "BUI"}) {
            row.push_back(QString::fromUtf8(study.getValue(findListColumn(table, key)->column)));
        }
        return row;
    }
    void fill() {
        int index = 0;
        for (const auto& study : studies()) {
            model.append(texts(*study, index++));
        }
    }
};

// Each pass empties and refills the list with the timer paused, so sort() starts from the
// generated order rather than from rows sorted by the pass before. The sort text is set while the
// list is empty.
void sortOurs(benchmark::State& state, const char* sortText) {
    OurList ours(true);
    for (auto _ : state) {
        state.PauseTiming();
        ours.list.deleteAllItems();
        ours.list.setColumns(kColumns, sortText, {"Study.Index"});
        ours.fill();
        state.ResumeTiming();
        ours.list.sort();
    }
}

// The model is filled once. Sorting by column -1 puts the proxy back into source order, so each
// timed sort has the full work to do.
void sortPeer(benchmark::State& state, bool twoKeys, int column) {
    PeerList peer;
    peer.fill();
    peer.proxy.twoKeys = twoKeys;
    for (auto _ : state) {
        state.PauseTiming();
        peer.proxy.sort(-1);
        state.ResumeTiming();
        peer.proxy.sort(column, Qt::AscendingOrder);
    }
}

void BM_SortDateThenId_Ours(benchmark::State& state) {
    sortOurs(state, "-STUDY_DATETIME,PATIENT_ID");
}
void BM_SortDateThenId_QtProxy(benchmark::State& state) {
    // The comparison ignores this column, but it must be a valid one, since a negative column
    // means no sorting.
    sortPeer(state, true, kDateColumn + 1);
}
void BM_SortName_Ours(benchmark::State& state) {
    sortOurs(state, "VIEW_NAME");
}
void BM_SortName_QtProxy(benchmark::State& state) {
    sortPeer(state, false, kNameColumn + 1);
}

// Takes the base class, so CListCtrlEx and the plain view are painted through the same helper.
void paintScreen(benchmark::State& state, QTableView& view) {
    paintMidListScreen(state, view, kWidth, kHeight);
}

void BM_PaintScreen_Ours(benchmark::State& state) {
    OurList ours(true);
    ours.fill();
    paintScreen(state, ours.list);
}
void BM_PaintScreen_OursViewDrawn(benchmark::State& state) {
    OurList ours(false);
    // Matches the peer view, which also draws no grid.
    ours.list.setShowGrid(false);
    ours.fill();
    paintScreen(state, ours.list);
}
void BM_PaintScreen_QtProxy(benchmark::State& state) {
    PeerList peer;
    peer.fill();
    paintScreen(state, peer.view);
}

void BM_Fill_Ours(benchmark::State& state) {
    OurList ours(true);
    for (auto _ : state) {
        state.PauseTiming();
        ours.list.deleteAllItems();
        state.ResumeTiming();
        ours.fill();
    }
    // The library multiplies the value by the number of passes and divides by the measured time:
    // 100,000 rows in 3 passes over 6 seconds would show as 50,000 rows/s.
    state.counters["rows/s"] = benchmark::Counter(kStudies, benchmark::Counter::kIsIterationInvariantRate);
}
void BM_Fill_QtProxy(benchmark::State& state) {
    PeerList peer;
    for (auto _ : state) {
        state.PauseTiming();
        peer.model.clear();
        state.ResumeTiming();
        peer.fill();
    }
    state.counters["rows/s"] = benchmark::Counter(kStudies, benchmark::Counter::kIsIterationInvariantRate);
}

// The pass count is fixed for the sorts and fills because the library would otherwise choose it
// from measured time alone, without regard to the long paused resets. Painting has no paused step
// here and leaves the count to the library.
BENCHMARK(BM_SortDateThenId_Ours)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SortDateThenId_QtProxy)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SortName_Ours)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SortName_QtProxy)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PaintScreen_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintScreen_OursViewDrawn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintScreen_QtProxy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fill_Ours)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Fill_QtProxy)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
