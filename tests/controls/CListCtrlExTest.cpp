/*
 * Tests a list control that shows records in columns chosen by name, from column setup and saved
 * widths through sorting and filtering to the painting of rows. table() describes the possible
 * columns, Row is a minimal record, and ListFixture puts a list over that table into a parent
 * widget and owns the records. A test normally calls setColumns() first, because it decides which
 * columns exist, in which order, and by which keys the rows are sorted; records are added after
 * that. From then on a column is addressed by its shown position, not by its index in the table.
 * The list holds plain pointers to the records, and cell texts are read from them when needed.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <memory>
#include <random>
#include <set>

#include "controls/CListCtrlEx.h"
#include "controls/ControlBitmaps.h"
#include "controls/DialogUnits.h"
#include "core/settings/IniFileMap.h"
#include "platform/gfx/SystemColors.h"
#include "platform/ui/Fonts.h"
#include "records/rows/TreeItem.h"

namespace gfx = platform::gfx;

namespace {

// These are the value positions inside a Row, and table() uses the same numbers to say which value
// a column shows. kValues is their count and the size passed to TreeItem.
enum : int { kId = 0, kName = 1, kSex = 2, kDate = 3, kModality = 4, kValues = 5 };

class Row : public TreeItem {
public:
    // Values are stored by position, so a test lists them as id, name, sex, date and modality. At
    // most kValues strings fit that layout.
    explicit Row(std::vector<std::string> values) : TreeItem(kValues) {
        for (int i = 0; i < static_cast<int>(values.size()); ++i) {
            setValue(i, values[i]);
        }
    }
    int getKind() const override { return kRecordStudy; }
};

// A column table as a record class keeps one: an index column the list draws, then record
// columns, then the end row.
const std::vector<ListColumn>& table() {
    // The vector is static because the lists are built from table().data(): the pointer has to
    // stay valid for as long as any list uses it.
    static const std::vector<ListColumn> rows = [] {
        // Seven entries are created and six are filled. The last keeps its zero values and is the
        // end row; it is needed because the list receives a bare pointer without a length.
        std::vector<ListColumn> t(7);
        t[0] = {0, "No.", "Index", kListDrawnColumn, kCompareInteger, kAlignRight, 40};
        t[1] = {0, "ID", "PATIENT_ID", kId, kCompareText, kAlignLeft, 80};
        t[2] = {0, "Name", "NAME", kName, kCompareText, kAlignLeft, 120};
        t[3] = {0, "Sex", "SEX", kSex, kCompareText, kAlignCentre, 40};
        t[4] = {0, "Date", "STUDY_DATETIME", kDate, kCompareDateTime, kAlignLeft, 120};
        t[5] = {0, "Modality", "MODALITY", kModality, kCompareText, kAlignLeft, 60};
        return t;
    }();
    return rows;
}

// list is a child of parent but also a member declared after it. It is destroyed first and leaves
// the parent's children, so Qt does not delete it a second time.
struct ListFixture {
    QWidget parent;
    CListCtrlEx list{table().data(), &parent};
    std::vector<std::unique_ptr<Row>> rows;

    ListFixture() {
        parent.resize(640, 300);
        list.create(&parent, QRect(0, 0, 640, 300), 1001, false, true);
    }
    // Appends a record and keeps it alive in rows. The returned pointer stays valid while rows
    // grows, because the vector moves only the owning pointers. A record that the filters reject
    // stays in rows although the list has no line for it.
    Row* add(std::vector<std::string> values, const std::string& text = "") {
        rows.push_back(std::make_unique<Row>(std::move(values)));
        list.insertItem(list.getItemCount(), text, rows.back().get());
        return rows.back().get();
    }
    // Reads one shown column from top to bottom; position counts the shown columns, so 0 is the
    // first fixed column if there is one.
    std::vector<std::string> column(int position) const {
        std::vector<std::string> texts;
        for (int r = 0; r < list.getItemCount(); ++r) {
            texts.push_back(list.getItemText(r, position));
        }
        return texts;
    }
    std::vector<std::string> keys() const {
        std::vector<std::string> names;
        for (const ColumnDef* c : list.columns()) {
            names.emplace_back(c->key);
        }
        return names;
    }
};

TEST(CListCtrlExTest, ColumnsFromTextAndFixedNames) {
    // A part before a dot is dropped, so "Study.NAME" finds NAME. Unknown names, empty names and
    // names in other case are skipped without an error. Fixed names go in front, and an empty
    // fixed name is not counted.
    const struct {
        const char* text;
        std::vector<std::string> fixed;
        std::vector<std::string> keys;
        int fixedCount;
    } cases[] = {
        {"PATIENT_ID,Study.NAME,NO_SUCH", {}, {"PATIENT_ID", "NAME"}, 0},
        {"SEX,MODALITY", {"Study.Index"}, {"Index", "SEX", "MODALITY"}, 1},
        {"SEX", {"", "Index"}, {"Index", "SEX"}, 1},
        {"patient_id,,SEX", {}, {"SEX"}, 0},
        {"", {}, {}, 0},
    };
    for (const auto& c : cases) {
        ListFixture f;
        f.list.setColumns(c.text, "", c.fixed);
        EXPECT_EQ(f.keys(), c.keys) << c.text;
        EXPECT_EQ(f.list.fixedColumnCount(), c.fixedCount) << c.text;
        EXPECT_EQ(f.list.model()->columnCount(), static_cast<int>(c.keys.size())) << c.text;
    }
}

TEST(CListCtrlExTest, FirstWidthsFollowTheFontAndHoldTheirTitles) {
    // The table's widths are pixels of the 9-point Windows dialog font (a dialog base unit of
    // 6 pixels): a font of wider letters widens every column by as much, and a column never
    // starts narrower than its title (with a sort mark beside it).
    registerControlBitmaps();
    IniFileMap ini;
    ini.setValue("STUDYLIST_EX", "SEX", "Sex of the patient as recorded");
    for (const int points : {9, 16}) {
        ListFixture f;
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSize(points);
        // The font, the mark strip and the titles are all in place before setColumns() creates the
        // columns, since the first widths depend on all three.
        f.list.setFont(font);
        ASSERT_TRUE(f.list.setHeaderImageList(kSortMarkBitmap, 12, gfx::makeRgb(192, 192, 192)));
        f.list.loadColumnEx(ini, "STUDYLIST_EX");
        f.list.setColumns("PATIENT_ID,SEX", "SEX", {});
        const int baseX = DialogUnits(font).baseX();
        // The table gives this column 80. A base unit of 6 keeps it at 80, and one of 9, for
        // example, would make it 80 * 9 / 6 = 120.
        EXPECT_EQ(f.list.columnWidth(0), 80 * baseX / 6) << points;
        const int title = QFontMetrics(f.list.horizontalHeader()->font())
                              .horizontalAdvance(QStringLiteral("Sex of the patient as recorded"));
        // The sort mark (12 pixels) and its three margins of 2 beside the title.
        EXPECT_GE(f.list.columnWidth(1), title + 12 + 6) << points;
    }
}

TEST(CListCtrlExTest, TitlesAndWidthsFromSettings) {
    IniFileMap ini;
    ini.setValue("STUDYLIST_EX", "NAME", "Patient name");
    ini.setValue("STUDYLIST", "LIST", "PATIENT_ID,NAME,SEX,MODALITY");
    ini.setValue("STUDYLIST", "colWidth:NAME", "200");
    ini.setValue("STUDYLIST", "colWidth:SEX", "-1");
    ini.setValue("STUDYLIST", "colWidth:MODALITY", "0");
    ListFixture f;
    f.list.loadColumnEx(ini, "STUDYLIST_EX");
    // The columns come from the stored LIST entry, not from the "SEX" passed after its name. The
    // fixed Index column is put in front, which moves PATIENT_ID to position 1.
    f.list.loadColumns(ini, "STUDYLIST", "LIST", "SEX", "SORT", "", "Study.Index");
    EXPECT_EQ(f.keys(), (std::vector<std::string>{"Index", "PATIENT_ID", "NAME", "SEX", "MODALITY"}));
    EXPECT_EQ(f.list.headerTitle(2), "Patient name");
    // STUDYLIST_EX has a title for NAME only, so this column keeps the one from the table.
    EXPECT_EQ(f.list.model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "ID");
    // The widths are noted before loadColumnWidths() runs, to show later which columns it left
    // alone.
    const int indexWidth = f.list.columnWidth(0);
    const int idWidth = f.list.columnWidth(1);
    const int sexWidth = f.list.columnWidth(3);
    f.list.loadColumnWidths(ini, "STUDYLIST");
    EXPECT_EQ(f.list.columnWidth(1), idWidth);  // none stored
    EXPECT_EQ(f.list.columnWidth(2), 200);      // stored
    EXPECT_EQ(f.list.columnWidth(3), sexWidth); // -1 keeps the first width
    EXPECT_EQ(f.list.columnWidth(4), 0);        // 0 is a width
    f.list.setColumnWidth(1, 95);
    IniFileMap saved;
    f.list.saveColumnWidths(saved, "S");
    // The default of -5 is no possible width, so an entry that was not saved cannot pass
    // unnoticed.
    EXPECT_EQ(saved.getInt("S", "colWidth:PATIENT_ID", -5), 95);
    EXPECT_EQ(saved.getInt("S", "colWidth:Index", -5), indexWidth);
}

TEST(CListCtrlExTest, SortTextGivesKeysAndMarks) {
    ListFixture f;
    // A leading minus means descending, and a part before a dot is dropped as it is in the column
    // text. NOPE names no column and is left out, so four entries give three keys.
    f.list.setColumns("PATIENT_ID,STUDY_DATETIME,SEX", "-STUDY_DATETIME,Study.PATIENT_ID,NOPE,-SEX", {});
    ASSERT_EQ(f.list.sortKeys().size(), 3u);
    EXPECT_EQ(f.list.sortKeys()[0].column, 1);
    EXPECT_TRUE(f.list.sortKeys()[0].descending);
    // The three marks fit one rule: the position of the key counted from 0, plus 5 if it is
    // ascending. That gives 0, then 5 + 1 = 6, then 2.
    EXPECT_EQ(f.list.sortMarkOf(1), 0); // first key, descending
    EXPECT_EQ(f.list.sortMarkOf(0), 6); // second key, ascending
    EXPECT_EQ(f.list.sortMarkOf(2), 2); // third key, descending
    // Switching sorting off hides the marks but keeps the keys, since the same mark is back after
    // it is switched on again.
    f.list.enableSort(false);
    EXPECT_EQ(f.list.sortMarkOf(1), -1);
    f.list.enableSort(true);
    EXPECT_EQ(f.list.sortMarkOf(1), 0);

    // An empty sort text makes the list unsortable, and sortByColumn() then adds no key.
    f.list.setColumns("PATIENT_ID,STUDY_DATETIME", "", {});
    EXPECT_FALSE(f.list.isSortable());
    f.list.sortByColumn(0, true);
    EXPECT_TRUE(f.list.sortKeys().empty());
    EXPECT_EQ(f.list.sortMarkOf(0), -1);
}

TEST(CListCtrlExTest, HeaderClicksChangeTheKeys) {
    using Keys = std::vector<std::pair<int, bool>>;
    // Each case starts with columns 0 and 1 as ascending keys, and true in a key means descending.
    // In the last case the shift clicks on 2, 3 and 4 fill the five places, so the click on 5
    // changes nothing.
    const struct {
        const char* name;
        std::vector<std::pair<int, bool>> clicks; // column, shift
        Keys expected;
    } cases[] = {
        {"first key flips", {{0, false}}, {{0, true}, {1, false}}},
        {"other column replaces", {{2, false}}, {{2, false}}},
        {"shift adds", {{2, true}}, {{0, false}, {1, false}, {2, false}}},
        {"shift flips an existing key", {{1, true}}, {{0, false}, {1, true}}},
        {"five at most",
         {{2, true}, {3, true}, {4, true}, {5, true}},
         {{0, false}, {1, false}, {2, false}, {3, false}, {4, false}}},
    };
    for (const auto& c : cases) {
        ListFixture f;
        f.list.setColumns("PATIENT_ID,NAME,SEX,STUDY_DATETIME,MODALITY,Index", "PATIENT_ID,NAME", {});
        // The window is shown first, so that the header is laid out when the click positions are
        // taken from it.
        f.list.parentWidget()->show();
        QHeaderView* header = f.list.horizontalHeader();
        for (const auto& [column, shift] : c.clicks) {
            // Ten pixels into the section keeps the click off the border, where QHeaderView would
            // start a resize.
            const QPoint at(header->sectionViewportPosition(column) + 10, header->height() / 2);
            QTest::mouseClick(header->viewport(), Qt::LeftButton, shift ? Qt::ShiftModifier : Qt::NoModifier,
                              at);
        }
        Keys keys;
        for (const auto& k : f.list.sortKeys()) {
            keys.emplace_back(k.column, k.descending);
        }
        EXPECT_EQ(keys, c.expected) << c.name;
    }
}

TEST(CListCtrlExTest, SortsByKeysLikeTheRecordsCompare) {
    ListFixture f;
    // The records go in without a sort text and so stand in the order of f.rows. The second
    // setColumns() call then has to sort all 300 at once.
    f.list.setColumns("PATIENT_ID,STUDY_DATETIME,NAME", "", {});
    // The fixed seed gives the same records in every run.
    std::mt19937 random(3);
    const char* dates[] = {"2024/01/02 10:15", "2023/12/31 23:59", "",
                           "garbage",          "2024/01/02",       "2024/01/02 09:00"};
    for (int i = 0; i < 300; ++i) {
        // 40 ids and 6 dates make at most 240 pairs for 300 records, so some records are equal in
        // both keys. Only a stable sort puts those in the expected order. The dates include an
        // empty one, an unreadable one and one without a time.
        f.add({"P" + std::to_string(random() % 40), "N" + std::to_string(i), "M", dates[random() % 6], "CT"});
    }
    f.list.setColumns("PATIENT_ID,STUDY_DATETIME,NAME", "-STUDY_DATETIME,PATIENT_ID", {});
    // The expected order: the records' own comparison over all keys, stable.
    std::vector<TreeItem*> expected;
    for (const auto& r : f.rows) {
        expected.push_back(r.get());
    }
    // compareItems() uses the list's current keys, so this has to come after the sort text was
    // set. Records that compare equal keep the order in which they were added.
    std::stable_sort(expected.begin(), expected.end(),
                     [&](TreeItem* a, TreeItem* b) { return f.list.compareItems(a, b) < 0; });
    std::vector<TreeItem*> shown;
    for (int r = 0; r < f.list.getItemCount(); ++r) {
        shown.push_back(f.list.getItemData(r));
    }
    EXPECT_EQ(shown, expected);

    // A selected row stays selected where the sort moves it.
    TreeItem* picked = f.list.getItemData(0);
    f.list.selectionModel()->select(f.list.model()->index(0, 0),
                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ASSERT_EQ(f.list.getSelectedRows(), std::vector<int>{0});
    f.list.sortByColumn(2, true); // by name, ascending
    const std::vector<int> selected = f.list.getSelectedRows();
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(f.list.getItemData(selected[0]), picked);
    for (int r = 0; r + 1 < f.list.getItemCount(); ++r) {
        // The list now compares by name alone. No row may come after its lower neighbour, which is
        // enough to prove the order of the whole list.
        ASSERT_LE(f.list.compareItems(f.list.getItemData(r), f.list.getItemData(r + 1)), 0) << r;
    }
}

TEST(CListCtrlExTest, FiltersDecideOnInsertion) {
    ListFixture f;
    f.list.setColumns("PATIENT_ID,SEX,MODALITY", "", {"Index"});
    f.add({"P1", "", "M", "", "CT"});
    f.add({"P2", "", "F", "", "CT"});
    EXPECT_EQ(f.list.getItemCount(), 2); // no filters: every record
    f.list.deleteAllItems();
    // Filter columns are shown positions: 0 is Index, 1 the id, 2 the sex and 3 the modality. The
    // list is emptied first because a filter is applied when a record is inserted.
    f.list.setFilter(2, "M");
    f.list.setFilter(3, "CT");
    EXPECT_EQ(f.list.getFilterText(), "Sex=M / Modality=CT");
    Row female({"P2", "", "F", "", "CT"});
    // insertItem() returns true for a record the filters reject, so true does not mean that a row
    // was added.
    EXPECT_TRUE(f.list.insertItem(0, &female));
    EXPECT_EQ(f.list.getItemCount(), 0);
    f.add({"P3", "", "M", "", "CT"}, "1");
    f.add({"P4", "", "M", "", "MR"}, "2");
    f.add({"P5", "", "m", "", "CT"}, "3");
    // P4 fails on the modality. P5 fails on the sex, because "m" and "M" are different: a filter
    // compares case.
    EXPECT_EQ(f.column(1), std::vector<std::string>{"P3"});
    EXPECT_EQ(f.column(0), std::vector<std::string>{"1"}); // the inserted text of the drawn column
    // A filter on the column the list draws itself has no value to match.
    f.list.clearFilters();
    f.list.setFilter(0, "1");
    EXPECT_TRUE(f.list.isFilteredOut(f.rows.front().get()));
    // New columns drop the filters set on the old ones.
    f.list.setColumns("SEX", "", {});
    EXPECT_TRUE(f.list.filters().empty());
    EXPECT_FALSE(f.list.isFilteredOut(&female));
    EXPECT_EQ(f.list.getFilterText(), "");
}

TEST(CListCtrlExTest, FilterTextCutsLongTitlesAtAWholeCharacter) {
    const std::string kanji = "\xE8\xA1\xA8"; // three bytes
    // The bound is 255 bytes. 253 letters and a 3-byte character make 256, and cutting at 255
    // would leave two bytes of the character, so it goes completely. 252 letters and the character
    // make exactly 255, so only the "b" is lost.
    const struct {
        std::string title;
        std::string shown;
    } cases[] = {
        {std::string(255, 'a'), std::string(255, 'a')},
        {std::string(256, 'a'), std::string(255, 'a')},
        {std::string(253, 'a') + kanji, std::string(253, 'a')}, // 256 bytes: the character goes whole
        {std::string(252, 'a') + kanji + "b", std::string(252, 'a') + kanji},
    };
    for (const auto& c : cases) {
        IniFileMap ini;
        ini.setValue("EX", "SEX", c.title);
        ListFixture f;
        f.list.loadColumnEx(ini, "EX");
        f.list.setColumns("PATIENT_ID,SEX", "", {});
        f.list.setFilter(1, "M");
        EXPECT_EQ(f.list.getFilterText(), c.shown + "=M") << c.title.size();
    }
}

TEST(CListCtrlExTest, CellsAreReadFromTheRecordWhenShown) {
    ListFixture f;
    f.list.setColumns("PATIENT_ID,NAME", "", {"Index"});
    Row* row = f.add({"P1", "Yamada", "", "", ""}, "7");
    EXPECT_EQ(f.list.model()->data(f.list.model()->index(0, 2)).toString(), "Yamada");
    // The record is changed behind the list's back, and updateItem() is given only an image
    // number. The new name can therefore only come from reading the record again.
    row->setValue(kName, "Suzuki");
    EXPECT_TRUE(f.list.updateItem(0, 3));
    EXPECT_EQ(f.list.getItemImage(0), 3);
    EXPECT_EQ(f.list.model()->data(f.list.model()->index(0, 2)).toString(), "Suzuki");
    // Row 5 does not exist, and the update reports that with false. A column past the last one,
    // below, reads as an empty text.
    EXPECT_FALSE(f.list.updateItem(5, 0));
    EXPECT_EQ(f.list.getItemText(0, 0), "7");
    EXPECT_EQ(f.list.getItemText(0, 9), "");
}

// A peer's answer once carried a patient name of 60 MB: laying it out at every paint took
// gigabytes and seconds. A cell shows at most kMaxShownTextBytes, cut before a whole character;
// the export and the filter still read the whole value.
TEST(CListCtrlExTest, ShownCellsCutHugeValuesAtAWholeCharacter) {
    ListFixture f;
    f.list.setColumns("PATIENT_ID,NAME", "", {"Index"});
    const std::size_t limit = CListCtrlEx::kMaxShownTextBytes;
    const std::string kana = "\xE3\x82\xA2"; // three bytes
    // The first byte of the kana is the last one within the bound and its other two lie beyond it,
    // so the whole character has to go.
    const std::string huge = std::string(limit - 1, 'x') + kana + std::string(1 << 20, 'y');
    f.add({"P1", huge, "", "", ""});
    f.add({"P2", std::string(limit, 'z'), "", "", ""});
    EXPECT_EQ(f.list.getItemText(0, 2), huge);
    EXPECT_EQ(f.list.getShownText(0, 2), std::string(limit - 1, 'x') + "...");
    // QString counts UTF-16 units. The limit - 1 letters and the three dots are one unit each,
    // which gives limit + 2.
    EXPECT_EQ(f.list.model()->data(f.list.model()->index(0, 2)).toString().size(),
              static_cast<int>(limit + 2));
    EXPECT_EQ(f.list.getShownText(1, 2), std::string(limit, 'z')) << "a text at the bound is shown whole";
}

TEST(CListCtrlExTest, ColumnAtPosition) {
    ListFixture f;
    f.list.setColumns("PATIENT_ID,SEX,MODALITY", "", {});
    // The widths are set here because the first widths follow the font and would differ between
    // machines.
    for (const auto& [column, width] : {std::pair{0, 80}, std::pair{1, 40}, std::pair{2, 60}})
        f.list.setColumnWidth(column, width);
    // The columns begin at 0, 80 and 120 and end at 180. A border belongs to the column on its
    // right, and from 180 on there is no column, which gives -1.
    const std::pair<int, int> cases[] = {{0, 0},   {79, 0},  {80, 1},   {119, 1},
                                         {120, 2}, {179, 2}, {180, -1}, {500, -1}};
    for (const auto& [x, column] : cases) {
        EXPECT_EQ(f.list.getColumnAt(x), column) << x;
    }
}

TEST(CListCtrlExTest, SortMarkStripHoldsTenMarks) {
    registerControlBitmaps();
    ListFixture f;
    EXPECT_TRUE(f.list.setHeaderImageList(kSortMarkBitmap, 12, gfx::makeRgb(192, 192, 192)));
    // An unregistered bitmap id is refused with false.
    EXPECT_FALSE(f.list.setHeaderImageList(99999, 12, gfx::makeRgb(192, 192, 192)));
    f.list.setColumns("PATIENT_ID,NAME,SEX", "-PATIENT_ID,SEX", {});
    f.parent.show();
    QHeaderView* header = f.list.horizontalHeader();
    const QImage shot = header->grab().toImage();
    // A mark is drawn right in the sections with a key and nowhere in the others.
    auto markPixels = [&](int section) {
        int count = 0;
        const int left = header->sectionViewportPosition(section);
        for (int x = left; x < left + header->sectionSize(section); ++x) {
            for (int y = 0; y < shot.height(); ++y) {
                // Only pixels of exactly this grey count, so title text in another colour adds
                // nothing. NAME has no sort key and must come to 0.
                count += shot.pixel(x, y) == qRgb(64, 64, 64);
            }
        }
        return count;
    };
    EXPECT_GT(markPixels(0), 10);
    EXPECT_EQ(markPixels(1), 0);
    EXPECT_GT(markPixels(2), 10);
}

// A list that records which cells a row paint asks for.
class RecordingList : public CListCtrlEx {
public:
    using CListCtrlEx::CListCtrlEx;
    // Holds the column of every drawCellText() call in calling order. It grows with each paint, so
    // a test clears it before the draw it wants to look at.
    std::vector<int> cells;
    void drawCellText(gfx::Dc* dc, int row, int column, const gfx::Rect& cell) override {
        cells.push_back(column);
        // The base class still draws the text, so the recorded paint is also the real one.
        CListCtrlEx::drawCellText(dc, row, column, cell);
    }
};

TEST(CListCtrlExTest, OwnerDrawnRowsDrawOnlyVisibleCells) {
    QWidget parent;
    parent.resize(300, 200);
    RecordingList list(table().data(), &parent);
    list.create(&parent, QRect(0, 0, 300, 200), 1, true, false);
    list.setHeightPlus(3);
    list.setColumns("PATIENT_ID,NAME,SEX,STUDY_DATETIME,MODALITY", "", {}); // 80 120 40 120 60
    Row row({"P1", "Yamada", "M", "2024/01/02 10:15", "CT"});
    list.insertItem(0, &row);
    parent.show();
    EXPECT_EQ(list.rowHeight(0), list.itemHeight());
    // The value given to setHeightPlus() counts twice: 3 makes the row 6 pixels higher than the
    // font.
    EXPECT_EQ(list.itemHeight(), std::abs(platform::ui::toLogFont(list.font()).lfHeight) + 6);

    // The width is read after the window is shown, when the viewport has its final size.
    const int viewWidth = list.viewport()->width();
    ASSERT_TRUE(list.drawItem(0));
    EXPECT_EQ(list.surface().width(), viewWidth);
    EXPECT_EQ(list.surface().height(), list.itemHeight());
    // Unscrolled: the cells up to the first one that reaches past the right edge.
    std::vector<int> expected;
    // With the table's own widths the right edges are 80, 200, 240 and 360. In a view 300 wide the
    // fourth cell is still drawn, being cut at the edge, and the fifth is not.
    for (int i = 0, right = 0; i < 5; ++i) {
        right += list.columnWidth(i);
        expected.push_back(i);
        if (right > viewWidth) {
            break;
        }
    }
    EXPECT_EQ(list.cells, expected);

    // Scrolling fully to the right brings the last column into view. The assertion makes sure that
    // the columns really are wider than the view, as otherwise nothing would have been scrolled
    // out.
    list.horizontalScrollBar()->setValue(list.horizontalScrollBar()->maximum());
    ASSERT_GT(list.horizontalScrollBar()->value(), 0);
    list.cells.clear();
    ASSERT_TRUE(list.drawItem(0));
    // getColumnAt() takes a position in the view, so 0 finds the column now at the left edge, even
    // if it is only partly visible.
    EXPECT_EQ(list.cells.front(), list.getColumnAt(0)); // cells scrolled out are not drawn
    EXPECT_EQ(list.cells.back(), 4);

    // Unselected rows show the window colour, a selected one the highlight.
    const gfx::Bitmap& pixels = list.surface().bitmap();
    EXPECT_EQ(pixels.pixel(pixels.width() - 1, 0), gfx::sysColor(gfx::COLOR_WINDOW));
    list.selectionModel()->select(list.model()->index(0, 0),
                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // surface() holds what the last drawItem() painted, so the row is drawn again after the
    // selection has changed.
    ASSERT_TRUE(list.drawItem(0));
    EXPECT_EQ(list.surface().bitmap().pixel(pixels.width() - 1, 0), gfx::sysColor(gfx::COLOR_HIGHLIGHT));
    // The paint of the view puts the rows on the screen.
    const QImage shot = list.viewport()->grab().toImage();
    const gfx::ColorRef highlight = gfx::sysColor(gfx::COLOR_HIGHLIGHT);
    EXPECT_EQ(shot.pixel(shot.width() - 2, 1),
              qRgb(gfx::redOf(highlight), gfx::greenOf(highlight), gfx::blueOf(highlight)));
}

} // namespace
