// The operation log viewer with 100,000 rows of nine fields (Japanese names in the server's
// code page):
//
// - LogDataHandler reading the whole answer from memory into LogData records, against a plain
//   scan of the same bytes that walks the records and copies each field into a string (MB/s);
// - sorting the shown list by the time stamp, descending, and one keystroke of the free-text
//   filter, against Qt's own way: QTableView on a plain model of the same texts behind
//   QSortFilterProxyModel (fixed-string filter over every column, case-sensitive).
#include <benchmark/benchmark.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/settings/IniFileMap.h"
#include "core/streams/MemZubStream.h"
#include "core/text/TextUtil.h"
#include "dialogs/LogData.h"
#include "dialogs/LogListCtrl.h"
#include "dialogs/LogViewDlg.h"
#include "support/RecordBytes.h"

namespace {

// Sets both the rows generated in answer() and the space reserved in the plain scan. About one row
// in twenty holds the filter text, so a filtered list keeps some 5,000 of them.
constexpr int kRows = 100000;
// One more than the nine fields of a record: the tenth column is SERVER_NAME, which the generated
// rows do not carry. It has to match the column list given to the list control, since PeerList
// copies this many texts per row.
constexpr int kColumns = 10;
constexpr int kWidth = 1280, kHeight = 800;
/// Found in about one row in twenty.
const char* const kFilterText = "Q7";

// Pads with zeros on the left and never cuts: number(7, 2) gives "07", number(123, 2) gives "123".
// The comparison comes first because width - text.size() is unsigned and would wrap to a huge
// count for a text wider than the width.
std::string number(int value, int width) {
    std::string text = std::to_string(value);
    return std::string(width > static_cast<int>(text.size()) ? width - text.size() : 0, '0') + text;
}

/// The answer of one server, as the stand-in sends it.
const std::string& answer() {
    // Built once, on the first call, and kept for the whole run, so the streams and scans can read
    // it in place. The fixed seed keeps the rows the same from run to run.
    static const std::string bytes = [] {
        std::mt19937 random(11);
        const char* family[] = {"山田", "佐藤", "鈴木", "高橋"};
        const char* actions[] = {"login", "logout", "view", "imagesave", "dicomsave", "print"};
        std::vector<std::vector<std::string>> rows;
        rows.reserve(kRows);
        for (int i = 0; i < kRows; ++i) {
            // Patients recur, as 100,000 rows draw from 30,000 numbers, and the ID, name, study
            // date and modality all derive from the number, so they agree wherever a patient
            // returns. Patient 12345 is always P0012345, 佐藤^太郎12345, 20240226 and MR.
            const int patient = static_cast<int>(random() % 30000);
            // Every part has a fixed width, so comparing stamps as text gives time order. Days
            // stop at 28.
            const std::string stamp = "202403" + number(1 + static_cast<int>(random() % 28), 2) + " " +
                                      number(static_cast<int>(random() % 24), 2) +
                                      number(static_cast<int>(random() % 60), 2) +
                                      number(static_cast<int>(random() % 60), 2);
            rows.push_back(
                {stamp, "P" + number(patient, 7),
                 util::utf8ToAnsi(std::string(family[patient % 4]) + "^太郎" + std::to_string(patient),
                                  "CP932"),
                 "202402" + number(1 + patient % 28, 2), patient % 3 ? "CT" : "MR",
                 "user" + std::to_string(i % 40), "WS-" + number(i % 25, 2), actions[random() % 6],
                 random() % 20 == 0 ? "note Q7 kept" : "series 3, 120 images"});
        }
        return kytest::resultOfRows(rows);
    }();
    return bytes;
}

// Clearing the vector after the deletes leaves no dangling pointers with the caller.
void deleteRows(std::vector<dialogs::LogData*>& rows) {
    for (dialogs::LogData* row : rows)
        delete row;
    rows.clear();
}

// The records come back as raw pointers that the caller owns and must hand to deleteRows.
std::vector<dialogs::LogData*> parsedRows() {
    std::vector<dialogs::LogData*> rows;
    MemZubStream stream;
    stream.attach(answer().data(), answer().size());
    dialogs::LogDataHandler handler(rows, nullptr);
    handler.parse(stream);
    return rows;
}

// Reading -------------------------------------------------------------------------------------

void BM_LogDataHandler(benchmark::State& state) {
    std::size_t count = 0;
    for (auto _ : state) {
        std::vector<dialogs::LogData*> rows = parsedRows();
        count = rows.size();
        // Freeing the records is kept out of the time; allocating and filling them is in it.
        state.PauseTiming();
        deleteRows(rows);
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(count);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * answer().size()));
}

/// Walks the records and copies every field's bytes: the least a reader of the answer does.
void BM_PlainScan(benchmark::State& state) {
    std::size_t fields = 0;
    for (auto _ : state) {
        const std::string& bytes = answer();
        std::vector<std::string> texts;
        // Nine texts per row, not kColumns, because the server name is not in the bytes. Reserving
        // keeps regrowth of the vector out of the scan.
        texts.reserve(kRows * 9);
        std::size_t at = 0;
        while (at < bytes.size()) {
            const auto tag = static_cast<unsigned char>(bytes[at++]);
            if (tag == 0x02)
                break;
            std::uint32_t length = 0;
            unsigned char part = 0;
            // The length comes in groups of seven bits, highest group first, and a set top bit
            // says another byte follows: 0x81 0x05 is (1 << 7) | 5 = 133.
            do {
                part = static_cast<unsigned char>(bytes[at++]);
                length = (length << 7) | (part & 0x7F);
            } while ((part & 0x80) != 0);
            // Only items with this tag are copied; the content of any other is stepped over by its
            // length.
            if (tag == 0x05)
                texts.emplace_back(bytes, at, length);
            at += length;
        }
        fields = texts.size();
        benchmark::DoNotOptimize(texts.data());
    }
    state.counters["fields"] = static_cast<double>(fields);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * answer().size()));
}

// The lists -----------------------------------------------------------------------------------

struct OurList {
    std::vector<dialogs::LogData*> rows = parsedRows();
    IniFileMap settings;
    QWidget frame;
    dialogs::LogListCtrl list{dialogs::LogViewDlg::getColumnTable(nullptr), &frame};

    OurList() {
        list.setGeometry(0, 0, kWidth, kHeight);
        list.loadColumns(
            settings, "", "LISTDATA",
            "DATETIME,PATIENTID,PATIENTNAME,STUDYDATE,MODALITY,USER,PLACE,ACTION,NOTE,SERVER_NAME",
            "SORTDATA", "DATETIME", std::vector<std::string>{});
        list.enableSort(true, false);
        list.allowSorting();
        list.refill(rows);
        frame.resize(kWidth, kHeight);
        // Showing the window and draining the events here puts the first layout and paint into the
        // setup, outside the timed loop.
        frame.show();
        QApplication::processEvents();
    }
    ~OurList() {
        // The list was filled from these records, so it is emptied before they are freed.
        list.deleteAllItems();
        deleteRows(rows);
    }
};

class PlainModel : public QAbstractTableModel {
public:
    std::vector<std::vector<QString>> rows;

    // A valid parent is a cell, and cells have no children; returning 0 for it keeps the table
    // flat.
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : kColumns; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || role != Qt::DisplayRole)
            return {};
        // Relies on every row holding kColumns texts, which PeerList sees to.
        return rows[index.row()][index.column()];
    }
};

struct PeerList {
    QWidget frame;
    PlainModel model;
    QSortFilterProxyModel proxy;
    // Declared last so that it is destroyed first: the view lets go of the proxy and leaves its
    // parent before either goes, and frame never tries to delete a member as its child.
    QTableView view{&frame};

    explicit PeerList(const std::vector<dialogs::LogData*>& rows) {
        model.rows.reserve(rows.size());
        for (const dialogs::LogData* row : rows) {
            // The texts are converted up front, so sorting and filtering read ready QStrings and
            // the records are not needed afterwards.
            std::vector<QString> texts(kColumns);
            for (int column = 0; column < kColumns; ++column)
                texts[column] = QString::fromStdString(row->getValue(column).str());
            model.rows.push_back(std::move(texts));
        }
        // -1 makes the filter look at every column.
        proxy.setFilterKeyColumn(-1);
        proxy.setFilterCaseSensitivity(Qt::CaseSensitive);
        proxy.setDynamicSortFilter(true);
        proxy.setSourceModel(&model);
        view.setModel(&proxy);
        view.setGeometry(0, 0, kWidth, kHeight);
        // BM_FilterQt never sorts by itself, so this is the order its rows are kept in.
        proxy.sort(0, Qt::AscendingOrder);
        frame.resize(kWidth, kHeight);
        frame.show();
        QApplication::processEvents();
    }
};

/// The time stamp column from ascending (untimed) to descending (timed).
void BM_SortOurs(benchmark::State& state) {
    OurList ours;
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration ends in descending order, so the ascending one has to be restored before
        // the next timed sort.
        ours.list.setColumns(
            "DATETIME,PATIENTID,PATIENTNAME,STUDYDATE,MODALITY,USER,PLACE,ACTION,NOTE,SERVER_NAME",
            "DATETIME", {});
        ours.list.sort();
        QApplication::processEvents();
        state.ResumeTiming();
        ours.list.sortByColumn(0, true);
        // The repaint that the sort brings about counts as part of its time, here and in the Qt
        // version.
        QApplication::processEvents();
    }
    state.counters["rows"] = ours.list.getItemCount();
}

void BM_SortQt(benchmark::State& state) {
    OurList shape;
    PeerList peer(shape.rows);
    for (auto _ : state) {
        state.PauseTiming();
        // Without this the timed call would return at once, as the proxy skips a sort by the
        // column and order it already has.
        peer.proxy.sort(0, Qt::AscendingOrder);
        QApplication::processEvents();
        state.ResumeTiming();
        peer.proxy.sort(0, Qt::DescendingOrder);
        QApplication::processEvents();
    }
    state.counters["rows"] = peer.proxy.rowCount();
}

/// One keystroke of the filter: from no text (untimed) to the text (timed), sorted.
void BM_FilterOurs(benchmark::State& state) {
    OurList ours;
    for (auto _ : state) {
        state.PauseTiming();
        ours.list.setSearchText("");
        ours.list.refill(ours.rows);
        QApplication::processEvents();
        state.ResumeTiming();
        ours.list.setSearchText(kFilterText);
        ours.list.refill(ours.rows);
        QApplication::processEvents();
    }
    // Read with the filter still set, so it counts the matching rows; the Qt counter can be
    // compared with it to see that both filters keep the same number.
    state.counters["rows"] = ours.list.getItemCount();
}

void BM_FilterQt(benchmark::State& state) {
    OurList shape;
    PeerList peer(shape.rows);
    for (auto _ : state) {
        state.PauseTiming();
        // An empty string matches everything, which brings all rows back.
        peer.proxy.setFilterFixedString(QString());
        QApplication::processEvents();
        state.ResumeTiming();
        peer.proxy.setFilterFixedString(QString::fromLatin1(kFilterText));
        QApplication::processEvents();
    }
    state.counters["rows"] = peer.proxy.rowCount();
}

} // namespace

// Benchmarks run in the order they are registered, so each of ours is reported right before its
// peer.
BENCHMARK(BM_LogDataHandler)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortQt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterQt)->Unit(benchmark::kMillisecond);
