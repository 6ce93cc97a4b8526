/*
 * Checks that dialog controls follow a resize and that the file and folder pickers return the
 * right result, paths and error text. A picker's doModal() blocks until its dialog closes, so each
 * test queues the user's action with onDialog() first; the action then runs inside the dialog's
 * own event loop. Temporary folders supply the real files to select.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include "controls/FileDialogUtil.h"
#include "controls/SizingDlgUtil.h"
#include "core/messages/Messages.h"
#include "platform/os/SafeFile.h"
#include "support/TestSupport.h"

namespace {

// The id is stored only as the object name in decimal, which is how addControl(10, ...) can find
// the widget. The parent owns the label.
QWidget* child(QWidget* parent, int id, QRect geometry) {
    auto* w = new QLabel(parent);
    w->setObjectName(QString::number(id));
    w->setGeometry(geometry);
    return w;
}

TEST(SizingDlgUtilTest, ControlsFollowTheDialogEdges) {
    QWidget dialog;
    dialog.resize(200, 100);
    QWidget* list = child(&dialog, 10, {10, 10, 100, 50});
    QWidget* still = child(&dialog, 11, {5, 70, 20, 20});
    QWidget* button = child(&dialog, 12, {150, 70, 40, 20});
    QWidget* label = child(&dialog, 13, {120, 70, 25, 20});
    // Sizes and positions are set before this object is made, because later movement is measured
    // against the 200 by 100 layout.
    SizingDlgUtil sizing(&dialog);
    ASSERT_NE(sizing.addControl(10, SizingDlgUtil::MoveRight | SizingDlgUtil::GrowWider), nullptr);
    sizing.addControl(11, 0);
    sizing.addControl(12, SizingDlgUtil::MoveDown, 13);
    EXPECT_EQ(sizing.addControl(99, 0), nullptr);
    // The dialog grows by 60 and 30: the list goes from x 10 to 70 and from width 100 to 160, and
    // the button from y 70 to 100.
    dialog.resize(260, 130);
    sizing.resize(false);
    EXPECT_EQ(list->geometry(), QRect(70, 10, 160, 50)) << "keeps its top, moves and widens by 60";
    EXPECT_EQ(still->geometry(), QRect(5, 70, 20, 20));
    EXPECT_EQ(button->geometry(), QRect(150, 100, 40, 20));
    EXPECT_EQ(label->geometry(), QRect(120, 100, 25, 20)) << "the companion moves along, same size";
}

// Runs a function on the file dialog once it shows.
void onDialog(std::function<void(QFileDialog&)> action) {
    // A zero timer fires only once an event loop runs, which is after onDialog() has returned; the
    // action is therefore captured by value.
    QTimer::singleShot(0, [action] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        action(*dialog);
    });
}

TEST(FileDialogUtilTest, CancelReportsTheCommonDialogError) {
    kytest::TempDir dir;
    const QString before = QDir::currentPath();
    onDialog([&](QFileDialog& d) {
        d.setDirectory(QString::fromStdString(dir.path()));
        d.reject();
    });
    FileDialogUtil util;
    // Cancelling returns 2 and leaves the error code at 0, yet the error text is still message
    // 519. Browsing to another folder must not change the process's current directory.
    EXPECT_EQ(util.doModal(0, "Open", "CSV file (*.csv)|*.csv||", 1, dir.path(), "csv"), 2);
    EXPECT_EQ(util.errorCode(), 0);
    EXPECT_EQ(util.errorText(), util::getMessage(519));
    EXPECT_EQ(QDir::currentPath(), before);
}

TEST(FileDialogUtilTest, SingleAndMultipleSelections) {
    kytest::TempDir dir;
    platform::saveFile(dir.file("a.csv"), "1");
    platform::saveFile(dir.file("b.csv"), "2");
    {
        QStringList filters;
        std::string preset;
        onDialog([&](QFileDialog& d) {
            filters = d.nameFilters();
            preset = d.findChild<QLineEdit*>()->text().toStdString();
            // accept() is protected in QFileDialog, so it is called by name through the
            // meta-object. The captured locals stay alive because doModal() has not returned yet.
            QMetaObject::invokeMethod(&d, "accept");
        });
        FileDialogUtil util;
        EXPECT_EQ(
            util.doModal(0, "Open", "CSV file (*.csv)|*.csv|All (*.*)|*.*||", 1, dir.file("a.csv"), "csv"),
            1);
        EXPECT_EQ(preset, "a.csv") << "a path to a file presets its name";
        EXPECT_EQ(filters, (QStringList{"CSV file (*.csv)", "All (*.*)"}));
        // A label without a pattern gets one, with semicolons turned into spaces; a label that
        // already shows its pattern is not given a second one.
        EXPECT_EQ(FileDialogUtil::nameFilters("Pictures|*.png;*.jpg|Text (*.txt)|*.txt||"),
                  (QStringList{"Pictures (*.png *.jpg)", "Text (*.txt)"}));
        EXPECT_EQ(util.getPathName(0), dir.file("a.csv"));
    }
    {
        onDialog([&](QFileDialog& d) {
            // Several names are passed as a person would type them, each in quotes with a space
            // between.
            d.selectFile("\"a.csv\" \"b.csv\"");
            QMetaObject::invokeMethod(&d, "accept");
        });
        FileDialogUtil util;
        EXPECT_EQ(util.doModal(FileDialogUtil::MultipleSelection, "Open", "CSV file (*.csv)|*.csv||", 1,
                               dir.path(), "csv"),
                  1);
        EXPECT_EQ(util.path(), dir.path());
        ASSERT_EQ(util.paths().size(), 2u);
        EXPECT_EQ(util.getPathName(0), dir.file("a.csv"));
        EXPECT_EQ(util.getPathName(1), dir.file("b.csv"));
        // An index past the selection gives an empty string.
        EXPECT_EQ(util.getPathName(2), "");
    }
}

TEST(FileDialogUtilTest, FolderPickerKeepsTheStartFolderOnCancel) {
    kytest::TempDir dir;
    onDialog([](QFileDialog& d) { d.reject(); });
    FolderDialogUtil picker;
    EXPECT_EQ(picker.doModal(dir.path(), "Folder"), 2);
    EXPECT_EQ(picker.getPath(), dir.path());
    onDialog([](QFileDialog& d) { QMetaObject::invokeMethod(&d, "accept"); });
    EXPECT_EQ(picker.doModal(dir.path(), "Folder"), 1);
    // The accepted folder comes back without the trailing slash that dir.path() carries.
    EXPECT_EQ(picker.getPath() + "/", dir.path());
}

} // namespace
