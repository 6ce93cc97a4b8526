// The layout check finds each text that does not fit its control (a report list's cells, a
// plain list's entries, a combo box's and a date field's text and a text a control paints
// itself among them), each menu-bar entry pushed off its bar and a
// window that leaves the screen, and nothing in a window that fits.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeWidget>
#include <string>
#include <vector>

#include "platform/ui/LayoutCheck.h"

namespace layout_check_test {

// A fixed rectangle stands in for the display, so the results do not depend on the machine's
// monitor. The fixture's window, 800 by 600 at the origin, lies inside it.
const QRect kScreen(0, 0, 1366, 768);

/// How many faults name the control.
int faultsOf(const std::vector<std::string>& faults, const std::string& name) {
    // Counts fault strings, not occurrences: a fault that holds the name twice still adds 1. The
    // search is a case-sensitive substring match, so a name may be an object name, part of a
    // clipped text or a phrase of the message.
    int count = 0;
    for (const std::string& fault : faults)
        count += fault.find(name) != std::string::npos ? 1 : 0;
    return count;
}

/// A control that paints its caption itself and lists it for the check.
class PaintedCaption : public QWidget, public platform::ui::DrawnTexts {
public:
    using QWidget::QWidget;
    // The needed width comes from the widget's own font, and the room is its rectangle less 2
    // pixels on each side. A widget as wide as the caption plus 4 therefore fits exactly, and one
    // narrowed by 6 is 6 pixels short.
    std::vector<platform::ui::DrawnText> drawnTexts() const override {
        const QString caption = QStringLiteral("Reading request");
        return {{caption, fontMetrics().horizontalAdvance(caption), rect().adjusted(2, 0, -2, 0)}};
    }
};

/// A window with one control of each kind, all sized to their texts.
struct Window {
    // Members are initialised in the order of declaration, so window must stay first and area
    // second: the later controls take area as their parent. Qt's parent chain owns the controls,
    // so the raw pointers must not be deleted here.
    QMainWindow window;
    QWidget* area = new QWidget(&window);
    QLabel* label = new QLabel(QStringLiteral("Patient name"), area);
    QPushButton* button = new QPushButton(QStringLiteral("&Search by patient"), area);
    QCheckBox* check = new QCheckBox(QStringLiteral("Search at series level"), area);
    QTableView* table = new QTableView(area);
    QStandardItemModel model{1, 2};
    QTreeWidget* report = new QTreeWidget(area);
    PaintedCaption* painted = new PaintedCaption(area);
    QListWidget* list = new QListWidget(area);
    QComboBox* combo = new QComboBox(area);
    QDateEdit* date = new QDateEdit(QDate(2024, 3, 5), area);

    Window() {
        window.setObjectName("main");
        label->setObjectName("label");
        button->setObjectName("button");
        check->setObjectName("check");
        table->setObjectName("table");
        window.setCentralWidget(area);
        // The comparisons count as 0 or 1, which puts the label at y = 10, the button at 50 and
        // the check box at 90. Each width is exactly the size hint, leaving no generous slack to
        // hide a squeeze.
        for (QWidget* w : std::initializer_list<QWidget*>{label, button, check})
            w->setGeometry(10, 10 + 40 * (w == button) + 80 * (w == check), w->sizeHint().width(), 30);
        model.setHorizontalHeaderLabels({QStringLiteral("Modality"), QStringLiteral("Study date and time")});
        table->setModel(&model);
        table->setGeometry(10, 150, 600, 200);
        // Must come after setModel, since the sections and their titles come from the model.
        table->horizontalHeader()->resizeSections(QHeaderView::ResizeToContents);
        report->setObjectName("report");
        report->setHeaderLabels({QStringLiteral("Operation"), QStringLiteral("Details")});
        // Marks the Details column as free text, whose cells may end in an ellipsis. One squeeze
        // below clears the mark to have the same text reported.
        report->headerItem()->setData(1, platform::ui::kFreeTextRole, true);
        new QTreeWidgetItem(report,
                            {QStringLiteral("dicomsave"), QStringLiteral("exported to CD, 120 images")});
        // With stretching on, the last column would take whatever width is left over, and the
        // widths set for it here and in the tests would not hold.
        report->header()->setStretchLastSection(false);
        report->setGeometry(10, 360, 600, 120);
        report->resizeColumnToContents(0);
        report->resizeColumnToContents(1);
        painted->setObjectName("painted");
        // The 4 extra pixels match the two insets of 2 in drawnTexts.
        painted->setGeometry(620, 10, painted->fontMetrics().horizontalAdvance("Reading request") + 4, 24);
        list->setObjectName("list");
        auto* entry = new QListWidgetItem(QStringLiteral(" Orthanc-DICOM <127.0.0.1 AE:ORTHANC>"), list);
        entry->setCheckState(Qt::Checked);
        list->setGeometry(620, 40, 170, 80);
        list->setMinimumWidth(0);
        // Replaces the provisional width of 170 by the entry's own width plus the frame on both
        // sides and 4 pixels to spare, so the list fits in whatever font the machine has.
        list->resize(platform::ui::entryWidth(*list, 0) + 2 * list->frameWidth() + 4, 80);
        combo->setObjectName("combo");
        combo->addItems({QStringLiteral("days"), QStringLiteral("days ago")});
        // Shows the longer entry, which is the text the combo box case looks for.
        combo->setCurrentIndex(1);
        combo->setGeometry(620, 130, combo->sizeHint().width(), combo->sizeHint().height());
        date->setObjectName("date");
        date->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
        date->setCalendarPopup(true);
        // The size hint depends on the display format and the popup button, so both are set first.
        // The date then reads 2024/03/05.
        date->setGeometry(620, 170, date->sizeHint().width(), date->sizeHint().height());
        window.menuBar()->addMenu(QStringLiteral("&File"))->addAction(QStringLiteral("Exit"));
        window.setGeometry(0, 0, 800, 600);
        window.show();
        // Lets the pending show and layout events run, so that geometry is settled before a test
        // measures or squeezes it.
        QApplication::processEvents();
    }
};

TEST(LayoutCheck, AWindowWhoseTextsFitHasNoFaults) {
    Window w;
    // Comparing with an empty vector, rather than asking for emptiness, makes a failure print the
    // faults found.
    EXPECT_EQ(platform::ui::layoutFaults(w.window, kScreen), std::vector<std::string>{});
}

TEST(LayoutCheck, EachClippedTextIsNamedOnce) {
    struct Case {
        // The text sought in the faults, which also labels a failure. It is an object name for
        // some controls and the clipped text itself for others.
        const char* name;
        std::function<void(Window&)> squeeze;
    };
    // Squeezes start from a window that fits. The last two concern the window itself: moved to x =
    // 900 its 800 pixels end near 1700, beyond 1366, and a central widget at least 1400 wide
    // cannot fit the screen at all.
    const Case cases[] = {
        {"label", [](Window& w) { w.label->resize(w.label->width() - 3, w.label->height()); }},
        {"button", [](Window& w) { w.button->resize(w.button->width() - 20, w.button->height()); }},
        {"check", [](Window& w) { w.check->resize(w.check->width() - 12, w.check->height()); }},
        {"Study date and time", [](Window& w) { w.table->horizontalHeader()->resizeSection(1, 40); }},
        {"\"Ask me\" off the menu bar",
         [](Window& w) {
             // Forty entries would have to be 20 pixels wide or less to share an 800 pixel bar, so
             // several are pushed off.
             for (int i = 0; i < 40; ++i)
                 w.window.menuBar()->addMenu(QStringLiteral("Ask me"));
         }},
        {"dicomsave", [](Window& w) { w.report->setColumnWidth(0, 30); }},
        // A column wider than the list: its end hides behind the scroll bar.
        {"exported to CD",
         [](Window& w) {
             // Without the mark an ellipsis is no longer excused. The column keeps its full width
             // while the list shows at most 60 pixels of it.
             w.report->headerItem()->setData(1, platform::ui::kFreeTextRole, false);
             w.report->resize(w.report->columnWidth(0) + 60, w.report->height());
         }},
        {"Orthanc-DICOM", [](Window& w) { w.list->resize(w.list->width() - 30, w.list->height()); }},
        {"days ago", [](Window& w) { w.combo->resize(w.combo->width() - 15, w.combo->height()); }},
        {"2024/03/05", [](Window& w) { w.date->resize(w.date->width() - 15, w.date->height()); }},
        {"painted", [](Window& w) { w.painted->resize(w.painted->width() - 6, w.painted->height()); }},
        {"leaves the screen", [](Window& w) { w.window.move(900, 0); }},
        {"cannot shrink", [](Window& w) { w.area->setMinimumWidth(1400); }},
    };
    for (const Case& c : cases) {
        // A new window for each case keeps one squeeze from adding faults to the next.
        Window w;
        c.squeeze(w);
        QApplication::processEvents();
        const std::vector<std::string> faults = platform::ui::layoutFaults(w.window, kScreen);
        // At least one, not exactly one, because a squeeze such as the forty menus may yield
        // several faults with the same text.
        EXPECT_GE(faultsOf(faults, c.name), 1) << c.name;
        // The label and the button serve as controls for the other cases: their texts must appear
        // once in total when one of them is squeezed, and not at all otherwise. This catches both
        // double reports and false ones.
        EXPECT_EQ(faultsOf(faults, "Patient name") + faultsOf(faults, "Search by patient"),
                  std::string(c.name) == "label" || std::string(c.name) == "button" ? 1 : 0)
            << c.name;
    }
}

TEST(LayoutCheck, AReportListsFreeTextColumnMayEndInAnEllipsis) {
    Window w;
    // 40 pixels cut the text short, but the column still carries the free-text mark from the
    // fixture, so no fault may name it.
    w.report->setColumnWidth(1, 40);
    QApplication::processEvents();
    EXPECT_EQ(faultsOf(platform::ui::layoutFaults(w.window, kScreen), "exported to CD"), 0);
}

} // namespace layout_check_test
