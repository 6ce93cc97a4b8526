// controls-gallery: every custom control in its looks, in one window.
//   controls-gallery [--out DIR]
// With --out, each control is drawn offscreen and written as DIR/<name>.png, then the program
// ends; without it the window stays open.

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "annot/DrawPrimitives.h"
#include "controls/CButtonEx.h"
#include "controls/CComboEx.h"
#include "controls/CCoolMenu.h"
#include "controls/CEditEx.h"
#include "controls/CListCtrlEx.h"
#include "controls/CProgressBarEx.h"
#include "controls/ControlBitmaps.h"
#include "controls/FontFaceCombo.h"
#include "controls/Splitter2Wnd.h"
#include "controls/ToolBarEx.h"
#include "core/desktop/BitmapResources.h"
#include "core/desktop/ToolBarResources.h"
#include "core/settings/IniFileMap.h"
#include "platform/gfx/BmpFile.h"
#include "platform/ui/Application.h"
#include "platform/ui/QtMenu.h"
#include "records/study/StudyInfo.h"

namespace gfx = platform::gfx;

namespace {

using Shots = std::vector<std::pair<QString, QWidget*>>;

// A 16 × 16 icon: a filled circle with a light rim.
gfx::Bitmap circleIcon(gfx::ColorRef colour) {
    // Starts fully transparent. The doubled coordinates used below put the centre between pixels 7
    // and 8 without fractions: 2x - 15 runs through the odd numbers from -15 to 15.
    gfx::Bitmap icon(16, 16, 0);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const int dx = 2 * x - 15, dy = 2 * y - 15;
            const int d = dx * dx + dy * dy;
            // 225 is 15 squared, a radius of 7.5 pixels, and more than 160 is the rim. In row 7, x
            // = 0 gives 226 and stays transparent, x = 1 gives 170 and is white, x = 2 gives 122
            // and takes the colour.
            if (d <= 225) {
                icon.row(y)[x] = gfx::toPixel(d > 160 ? gfx::makeRgb(255, 255, 255) : colour);
            } else {
                icon.row(y)[x] = 0; // transparent
            }
        }
    }
    return icon;
}

// Builds a grid with one look a row and one edge style a column, then a row of colour buttons. The
// buttons are children of the returned box, so deleting the box deletes them.
QWidget* buttons() {
    auto* box = new QWidget;
    auto* grid = new QGridLayout(box);
    const char* names[] = {"normal", "pushed", "disabled", "hot", "checked"};
    for (int look = 0; look < 5; ++look) {
        for (int style = 0; style < 2; ++style) {
            auto* b = new CButtonEx(box);
            b->setMinimumSize(120, 32);
            b->setIcon(16, 16, circleIcon(gfx::makeRgb(40, 120, 200)), 4);
            b->setWindowTitle(QString::fromUtf8("\xE6\xA4\x9C\xE7\xB4\xA2 ") + names[look]);
            b->setEdgeStyle(style);
            b->setChecked(look == 4);
            b->setEnabled(look != 2);
            // The hot and pushed looks are brought about by events, as a real pointer would. The
            // pushed button is entered first and then pressed, and no release follows, so it is
            // still down when the picture is taken. sendEvent() delivers at once and does not take
            // ownership, which allows events on the stack.
            if (look == 1 || look == 3) {
                QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
                QApplication::sendEvent(b, &enter);
            }
            if (look == 1) {
                QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                                  Qt::LeftButton, {});
                QApplication::sendEvent(b, &press);
            }
            grid->addWidget(b, look, style);
        }
    }
    // One dark and one light colour, both set as not valid, in row 5 below the looks.
    for (int i = 0; i < 2; ++i) {
        auto* colour = new ColorSelBtn(box);
        colour->setMinimumSize(60, 32);
        colour->setColor(i ? gfx::makeRgb(250, 240, 200) : gfx::makeRgb(20, 30, 90), false);
        colour->setValid(false, false);
        grid->addWidget(colour, 5, i);
    }
    return box;
}

QWidget* progressBars() {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    // Position and range: two partial bars whose shares are not whole percentages (2 of 7 is about
    // 28.6, 3 of 7 about 42.9), a full one, and a range of 0, where a plain division by the range
    // would fail.
    const std::pair<int, int> states[] = {{2, 7}, {3, 7}, {7, 7}, {0, 0}};
    for (const auto& [pos, max] : states) {
        auto* bar = new CProgressBarEx(box);
        bar->setMinimumSize(320, 24);
        bar->setWindowTitle("Importing");
        bar->setBorderStyle(1);
        bar->setTextMode(3);
        bar->setBarColors(gfx::makeRgb(30, 90, 200), gfx::makeRgb(120, 200, 255));
        bar->setRange(max);
        bar->setPos(pos, false);
        layout->addWidget(bar);
    }
    return box;
}

// Each row pairs a field with a label that shows the format it was given. The format is set before
// the text, so the text meets a field that already has its rules.
QWidget* inputs() {
    auto* box = new QWidget;
    auto* layout = new QGridLayout(box);
    auto* number = new CEditEx(box);
    number->setFormat("D:1,99999", -1);
    number->setText(std::string("2024"), true);
    auto* code = new CEditEx(box);
    code->setFormat("V:CS", -1);
    code->setText(std::string("CT_HEAD"), true);
    auto* name = new CComboEx(box);
    name->setFormat("T", 64);
    // One name in non-ASCII UTF-8 and one with the ^ that separates name parts in DICOM.
    name->addItems({QString::fromUtf8("\xE5\xB1\xB1\xE7\x94\xB0 \xE5\xA4\xAA\xE9\x83\x8E"), "Yamada^Taro"});
    auto* faces = new FontFaceCombo(box);
    faces->fillFaces();
    layout->addWidget(new QLabel("D:1,99999"), 0, 0);
    layout->addWidget(number, 0, 1);
    layout->addWidget(new QLabel("V:CS"), 1, 0);
    layout->addWidget(code, 1, 1);
    layout->addWidget(new QLabel("T 64"), 2, 0);
    layout->addWidget(name, 2, 1);
    layout->addWidget(new QLabel("Font"), 3, 0);
    layout->addWidget(faces, 3, 1);
    return box;
}

// The two panes come from functions that receive the parent to create them under. The splitter is
// created in the frame before its views, and the layout then fits it to the frame's size.
QWidget* splitter() {
    auto* frame = new QWidget;
    frame->resize(320, 240);
    auto* split = new Splitter2Wnd(
        [](QWidget* p) {
            return new QLabel(QString::fromUtf8("\xE6\xA4\x9C\xE6\x9F\xBB\xE4\xB8\x80\xE8\xA6\xA7 (studies)"),
                              p);
        },
        [](QWidget* p) {
            return new QLabel(QString::fromUtf8("\xE3\x82\xB7\xE3\x83\xAA\xE3\x83\xBC\xE3\x82\xBA (series)"),
                              p);
        },
        1, false, 7, 80);
    split->create(frame, 0xE900);
    split->createViews();
    auto* layout = new QVBoxLayout(frame);
    layout->addWidget(split);
    return frame;
}

// The gallery's toolbar: commands 32771 to 32774 (a separator after the second) with 20 x 20
// pictures on the light grey that toolbar bitmaps leave transparent.
constexpr int kGalleryToolBar = 128;
// The file menu uses the same command numbers, which is how its entries can be matched with the
// toolbar's pictures. Its other commands, such as 32780, have no picture there.
constexpr unsigned kOpen = 32771, kPrint = 32772, kGrid = 32773, kFind = 32774;

// Runs once for each icon menu and once for the toolbar, registering the same number again each
// time. The encoded picture is static, so it is built once and stays in memory after the call.
void registerGalleryToolBar() {
    static const std::vector<std::uint8_t> bmp = [] {
        gfx::Bitmap strip(80, 20, gfx::makeRgb(192, 192, 192));
        const gfx::ColorRef colours[] = {gfx::makeRgb(40, 120, 200), gfx::makeRgb(200, 60, 40),
                                         gfx::makeRgb(30, 150, 60), gfx::makeRgb(120, 60, 160)};
        for (int i = 0; i < 4; ++i) {
            const gfx::Bitmap icon = circleIcon(colours[i]);
            for (int y = 0; y < 16; ++y) {
                for (int x = 0; x < 16; ++x) {
                    // The top byte of a pixel is its alpha. Transparent pixels are skipped so that
                    // the grey shows there, because the 24-bit file cannot carry alpha.
                    if (icon.row(y)[x] >> 24) {
                        // Two pixels of margin centre the 16 pixel icon in its 20 pixel picture:
                        // pixel (3, 5) of icon 1 goes to (25, 7).
                        strip.setPixel(i * 20 + 2 + x, 2 + y, gfx::fromPixel(icon.row(y)[x]));
                    }
                }
            }
        }
        return gfx::encodeBmp24(strip);
    }();
    registerBitmapResource(kGalleryToolBar, bmp);
    // The 0 stands for the separator and takes no picture, so five entries share four pictures and
    // kGrid has the third.
    registerToolBarResource(kGalleryToolBar, {20, 20, {kOpen, kPrint, 0, kGrid, kFind}});
}

// 1,000 studies of 60 patients, shown newest first with three numbered sort keys.
QWidget* studyList() {
    // The list rows below hold plain pointers to these studies. Being static, the studies outlive
    // the widget.
    static const auto studies = [] {
        std::vector<std::unique_ptr<StudyInfo>> list;
        const char* modalities[] = {"CT", "MR", "CR", "US"};
        for (int i = 0; i < 1000; ++i) {
            auto study = std::make_unique<StudyInfo>(kSourceImageServer);
            // 37 and 60 have no common factor, so any 60 studies in a row belong to 60 different
            // patients, in mixed order: 0, 37, 14 and so on. Whether the number is odd decides the
            // name and the sex, which keeps a patient's studies consistent.
            const int patient = (i * 37) % 60;
            study->setValue(StudyColumn::PatientId, "P" + std::to_string(100000 + patient));
            study->setValue(StudyColumn::ViewName, patient % 2
                                                       ? "\xE5\xB1\xB1\xE7\x94\xB0 \xE5\xA4\xAA\xE9\x83\x8E"
                                                       : "SUZUKI^HANAKO");
            study->setValue(StudyColumn::Sex, patient % 2 ? "M" : "F");
            const int day = i % 336; // 12 months of 28 days,
            // Day 335 gives month 335 / 28 + 1 = 12 and day 335 % 28 + 1 = 28, so 20241228. Study
            // 336 starts again at 20240101; with the same time on all studies this makes ties in
            // the date, which the further sort keys have to settle.
            study->setValue(StudyColumn::StudyDateReceived,
                            std::to_string(20240000 + (day / 28 + 1) * 100 + day % 28 + 1));
            study->setValue(StudyColumn::StudyTimeReceived, "101500");
            // Has to follow the received date and time, from which it works; the list shows and
            // sorts by STUDY_DATETIME.
            study->deriveDateTime();
            study->setValue(StudyColumn::Modality, modalities[i % 4]);
            study->setValue(StudyColumn::ImageCount, std::to_string(20 + i % 300));
            list.push_back(std::move(study));
        }
        return list;
    }();
    auto* frame = new QWidget;
    frame->resize(900, 360);
    auto* list = new CListCtrlEx(StudyInfo::getColumnTable(), frame);
    list->create(frame, QRect(0, 0, 900, 360), 1000, true, true);
    list->setHeaderImageList(kSortMarkBitmap, 12, gfx::makeRgb(192, 192, 192));
    // The titles as a site's settings give them.
    IniFileMap titles;
    // The titles are stored first, then loadColumnEx() reads them, and setColumns() picks the
    // columns to show and the sort order. The minus sign puts the newest study first.
    const std::pair<const char*, const char*> named[] = {
        {"Index", "No."},        {"PATIENT_ID", "Patient ID"},     {"VIEW_NAME", "Name"},
        {"SEX", "Sex"},          {"STUDY_DATETIME", "Study date"}, {"IMAGE_COUNT", "Images"},
        {"MODALITY", "Modality"}};
    for (const auto& [key, title] : named) {
        titles.setValue("STUDYLIST_EX", key, title);
    }
    list->loadColumnEx(titles, "STUDYLIST_EX");
    list->setColumns("PATIENT_ID,VIEW_NAME,SEX,STUDY_DATETIME,IMAGE_COUNT,MODALITY",
                     "-STUDY_DATETIME,PATIENT_ID,MODALITY", {"Study.Index"});
    // The number in the first column is given before sorting, so it follows the order of creation
    // and not the order shown.
    for (int i = 0; i < static_cast<int>(studies.size()); ++i) {
        list->insertItem(i, std::to_string(i + 1), studies[i].get());
    }
    list->setColumnWidth(0, 40);
    list->sort();
    // Row 2 is chosen after the sort, so the mark falls on the third row as displayed.
    list->selectRow(2);
    return frame;
}

// The main window's file menu with icons, a check, a disabled and a default command.
std::shared_ptr<platform::desktop::Menu> fileMenu() {
    namespace desktop = platform::desktop;
    auto menu = std::make_shared<desktop::Menu>();
    menu->appendCommand(kOpen, "&Open...\tCtrl+O", desktop::MFS_DEFAULT);
    menu->appendCommand(kPrint, "&Print\tCtrl+P");
    menu->appendSeparator();
    menu->appendCommand(kGrid, "Show &grid", desktop::MFS_CHECKED);
    // Checked like the grid command but without a toolbar picture, so the sheet shows a check mark
    // both with and without an icon.
    menu->appendCommand(32780, "&Keep aspect", desktop::MFS_CHECKED);
    menu->appendCommand(kFind, "&Find studies\tF3", desktop::MFS_GRAYED);
    menu->appendSeparator();
    menu->appendPopup("&Recent").appendCommand(32790, "1 study.uidl");
    menu->appendCommand(32791, "E&xit");
    return menu;
}

// The icon menus serve their popups until the program ends its Qt application.
std::vector<std::unique_ptr<CCoolMenu>>& coolMenus() {
    // main() empties this list itself, after the popups are deleted and before the application
    // object goes. Left to static destruction, the icon menus would outlive the application.
    static std::vector<std::unique_ptr<CCoolMenu>> menus;
    return menus;
}

// An icon menu at a size, its second command selected.
QWidget* iconMenu(int size) {
    // The toolbar must be registered before loadToolBar() asks for its pictures, and the icon menu
    // is set up before it is attached to the popup.
    registerGalleryToolBar();
    auto& cool = coolMenus();
    cool.push_back(std::make_unique<CCoolMenu>());
    cool.back()->initialize(size, kCheckMarkBitmap, false);
    cool.back()->loadToolBar(kGalleryToolBar);
    auto* popup = new platform::ui::QtMenu(fileMenu());
    cool.back()->attach(popup);
    // popup() returns at once, unlike exec(), so the selection can be set on the open menu. Action
    // 1 is the print command.
    popup->popup(QPoint(0, 0));
    popup->setActiveAction(popup->actions().at(1));
    return popup;
}

QWidget* toolbar() {
    // The static pointer keeps the toolbar object alive after the function returns, as the dialog
    // shown later still uses it.
    static std::unique_ptr<ToolBarEx> bar; // its buttons go with the dialog
    registerGalleryToolBar();
    auto* dialog = new QWidget;
    dialog->resize(420, 32);
    auto* edit = new QLineEdit(dialog);
    edit->setText("P100042");
    bar = std::make_unique<ToolBarEx>(0, nullptr, 3);
    bar->loadButtons(kGalleryToolBar, nullptr, nullptr);
    bar->addControl(edit, 2000, true);
    bar->create(dialog, 1100, QRect(2, 2, 416, 28), true);
    return dialog;
}

} // namespace

// Builds all controls first, then either shows them in a window until it is closed or writes one
// picture for each and ends.
int main(int argc, char** argv) {
    QString out;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--out") == 0) {
            out = QString::fromLocal8Bit(argv[i + 1]);
        }
    }
    // Offscreen drawing is chosen for picture output alone, since the window needs a real display.
    // It has to be set before the application object is built.
    if (!out.isEmpty()) {
        qputenv("QT_QPA_PLATFORM",
                qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    }
    platform::ui::Application app(argc, argv);
    startGdiplus(true); // as the program does at the end of its start-up

    // Widgets can be created once the application object exists, so this follows it. The names
    // become the file names of the pictures.
    const Shots shots = {{"buttons", buttons()},   {"progress", progressBars()}, {"inputs", inputs()},
                         {"splitter", splitter()}, {"studylist", studyList()},   {"menu1", iconMenu(1)},
                         {"menu2", iconMenu(2)},   {"menu3", iconMenu(3)},       {"toolbar", toolbar()}};
    if (out.isEmpty()) {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        for (const auto& [name, widget] : shots) {
            // Menus are popups with windows of their own and stay out of the layout.
            if (!qobject_cast<QMenu*>(widget)) {
                layout->addWidget(widget);
            }
        }
        window.show();
        const int code = app.exec();
        for (const auto& [name, widget] : shots) {
            // The layout made the other widgets children of the window, which deletes them. The
            // menus have no such parent and are deleted here, before the icon menus that serve
            // them are cleared.
            if (qobject_cast<QMenu*>(widget)) {
                delete widget;
            }
        }
        coolMenus().clear();
        return code;
    }
    // Creates missing parent directories too.
    QDir().mkpath(out);
    int failed = 0;
    for (const auto& [name, widget] : shots) {
        widget->show();
        // Lets Qt handle the pending show, layout and paint events, so that the picture has the
        // final sizes.
        QApplication::processEvents();
        const QString path = out + "/" + name + ".png";
        // A picture that cannot be written is counted and the loop goes on, so the others are
        // still produced.
        if (!widget->grab().save(path)) {
            std::fprintf(stderr, "cannot write %s\n", path.toLocal8Bit().constData());
            ++failed;
        }
        delete widget;
    }
    // All menus were deleted in the loop, so nothing uses the icon menus any more, and the
    // application object still exists.
    coolMenus().clear();
    return failed == 0 ? 0 : 1;
}
