/*
 * Runs one table of editing steps against both the edit control and the combo box and expects the
 * same text, caret and changed flag from both. A row's start text is loaded as the unchanged
 * value, act() performs the row's single action on the line edit, and the result is compared.
 * Later tests cover number and text access, Enter and Tab, colours and dropped paths.
 * RecordingWindow supplies a message window on a second thread, so the messages a combo sends can
 * be waited for. The fixture sets code page 932 first, because the table counts length in its
 * bytes.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include "controls/CComboEx.h"
#include "controls/CEditEx.h"
#include "core/i18n/CharsetSetup.h"
#include "platform/ipc/MessageLoop.h"
#include "platform/ipc/Messaging.h"
#include "platform/ipc/Window.h"
#include "platform/ipc/WindowMessages.h"
#include "support/TestSupport.h"

#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

namespace {

enum class Action { Type, Backspace, Delete, Paste, Commit, SetText };

struct Case {
    const char* format;
    // Counted in bytes of code page 932, not in characters: 表 and ソ take two each and fill a limit
    // of 4, so a further "a" is refused.
    int maxLength;
    std::string text;
    // Positions count UTF-16 units, so the caret behind 表 is 1 although the string holds three
    // UTF-8 bytes.
    int selStart, selEnd; // caret when equal
    Action action;
    std::string input; // typed, pasted or committed text
    std::string expected;
    // A refused edit leaves the caret where it was; with 1 to 3 selected that is 3, the end of the
    // selection.
    int caret;
    bool changed;
};

const std::string kHalfA = "\xEF\xBD\xB1"; // ｱ
const std::string kKataA = "\xE3\x82\xA2"; // ア
// In code page 932 the second byte of both 表 and ソ is 0x5C, the ASCII backslash, so code that
// looks at single bytes would misread them.
const std::string kHyo = "\xE8\xA1\xA8";   // 表
const std::string kSo = "\xE3\x82\xBD";    // ソ
const std::string kTaka = "\xE9\xAB\x99";  // 髙
// The full-width tilde U+FF5E and the wave dash U+301C look alike and share one code in code page
// 932 tables. Both must fit into two bytes and come back as the character that was put in.
const std::string kTilde = "\xEF\xBD\x9E"; // ～
const std::string kWave = "\xE3\x80\x9C";  // 〜
const std::string kEmoji = "\xF0\x9F\x98\x80";

// An edit is taken whole or refused whole: pasting "9x" into a number field does not leave the 9
// behind. The range in "D:10,99" holds for deletions too, since removing a digit from 50 would
// leave 5 or 0, both below 10. The emoji is refused even without a length limit, as code page 932
// has no code for it.
const Case kCases[] = {
    {"D", -1, "12", 2, 2, Action::Type, "a", "12", 2, false},
    {"D", -1, "12", 2, 2, Action::Type, "3", "123", 3, true},
    {"D", -1, "12", 1, 1, Action::Paste, "9x", "12", 1, false},
    {"D", -1, "1234", 1, 3, Action::Paste, "x", "1234", 3, false},
    {"D", -1, "12", 2, 2, Action::Paste, "34", "1234", 4, true},
    {"D:10,99", -1, "50", 2, 2, Action::Backspace, "", "50", 2, false},
    {"D:10,99", -1, "50", 0, 0, Action::Delete, "", "50", 0, false},
    {"D", -1, "567", 1, 1, Action::Delete, "", "57", 1, true},
    {"D", -1, "567", 2, 2, Action::Backspace, "", "57", 1, true},
    {"A:ALP,NUM", -1, "ab", 2, 2, Action::Type, kHyo, "ab", 2, false},
    {"A:KNA", -1, "", 0, 0, Action::Type, kHalfA, kHalfA, 1, true},
    {"A:KNA", -1, "", 0, 0, Action::Type, kKataA, "", 0, false},
    {"V:CS", -1, "AB", 2, 2, Action::Type, "c", "ABC", 3, true},
    {"V:CS", -1, "AB", 2, 2, Action::Paste, "de", "ABDE", 4, true},
    {"T", 4, kHyo, 1, 1, Action::Type, kSo, kHyo + kSo, 2, true},
    {"T", 4, kHyo + kSo, 2, 2, Action::Type, "a", kHyo + kSo, 2, false},
    {"T", 3, "a", 1, 1, Action::Commit, kTaka, "a" + kTaka, 2, true},
    {"T", 3, "ab", 2, 2, Action::Commit, kTaka, "ab", 2, false},
    {"T", 2, "", 0, 0, Action::Commit, kTilde, kTilde, 1, true},
    {"T", 2, "", 0, 0, Action::Commit, kWave, kWave, 1, true},
    {"T", -1, "a", 1, 1, Action::Type, kEmoji, "a", 1, false},
    {"T", -1, "a", 1, 1, Action::Paste, kEmoji, "a", 1, false},
    {"T", 1, "", 0, 0, Action::SetText, kHalfA, kHalfA, 1, true},
    {"T", 1, "", 0, 0, Action::SetText, kHyo, "", 0, false},
    {"D", -1, "1", 1, 1, Action::SetText, "12\r\n", "1", 1, false},
};

// Drives a line edit (the edit itself or the combo's) through one case.
void act(QLineEdit* edit, const Case& c, const std::function<bool(const std::string&)>& setText) {
    // User input goes to the line edit as events, so it passes through the control's own
    // filtering. Only SetText calls the control, through the callback, because the two controls
    // take different argument types.
    switch (c.action) {
    case Action::Type:
        // One key event per character, carrying its text (QTest's key tables know ASCII only).
        for (const QChar ch : QString::fromStdString(c.input)) {
            // The emoji is two UTF-16 units and so arrives as two events with half a character
            // each; neither half may get in.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(edit, &press);
        }
        break;
    case Action::Backspace:
        QTest::keyClick(edit, Qt::Key_Backspace);
        break;
    case Action::Delete:
        QTest::keyClick(edit, Qt::Key_Delete);
        break;
    case Action::Paste:
        QApplication::clipboard()->setText(QString::fromStdString(c.input));
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        break;
    // An input method delivers its text in one piece without key events. With "ab" and a limit of
    // 3, the two bytes of 髙 would make 4, so the commit is refused.
    case Action::Commit: {
        QInputMethodEvent commit;
        commit.setCommitString(QString::fromStdString(c.input));
        QApplication::sendEvent(edit, &commit);
        break;
    }
    case Action::SetText:
        setText(c.input);
        break;
    }
}

// The internal locale is shared by the whole program, so it is set before each test of this
// fixture and set again afterwards.
class FilteredInputTest : public ::testing::Test {
protected:
    void SetUp() override { i18n::internalLocale.set("Japanese_Japan.932"); }
    void TearDown() override { i18n::internalLocale.set(""); }
};

TEST_F(FilteredInputTest, EditRefusesWhatTheFormatRefuses) {
    for (const Case& c : kCases) {
        // A new window for each row keeps text, format and changed flag of one row out of the
        // next. The window owns the edit and deletes it at the end of the pass.
        QWidget window;
        auto* edit = new CEditEx(&window);
        edit->setFormat(c.format, c.maxLength);
        edit->applyFormat();
        // Passing true makes this text the reference that isChanged() compares with. The format is
        // set beforehand, so the start text has to satisfy it as well.
        ASSERT_TRUE(edit->setText(c.text, true)) << c.text;
        window.show();
        // Focus comes before the caret, so that nothing the focus does to the selection can
        // override the row's positions.
        edit->setFocus();
        if (c.selStart == c.selEnd) {
            edit->setCursorPosition(c.selStart);
        } else {
            // Qt takes a start and a length: 1 to 3 becomes start 1, length 2, with the caret at
            // 3.
            edit->setSelection(c.selStart, c.selEnd - c.selStart);
        }
        // Passing false keeps the loaded text as the reference, so an accepted new text counts as
        // a change.
        act(edit, c, [&](const std::string& t) { return edit->setText(t.c_str(), false); });
        const std::string what = std::string(c.format) + " '" + c.text + "' + '" + c.input + "'";
        EXPECT_EQ(edit->getTextStd(false), c.expected) << what;
        EXPECT_EQ(edit->cursorPosition(), c.caret) << what;
        EXPECT_EQ(edit->isChanged(), c.changed) << what;
    }
}

TEST_F(FilteredInputTest, ComboRefusesWhatTheFormatRefuses) {
    for (const Case& c : kCases) {
        QWidget window;
        auto* combo = new CComboEx(&window);
        combo->setFormat(c.format, c.maxLength);
        ASSERT_TRUE(combo->setText(c.text, true)) << c.text;
        window.show();
        combo->setFocus();
        // Keys and caret belong to the combo's inner line edit, while text and changed flag are
        // asked of the combo itself.
        QLineEdit* edit = combo->lineEdit();
        if (c.selStart == c.selEnd) {
            edit->setCursorPosition(c.selStart);
        } else {
            edit->setSelection(c.selStart, c.selEnd - c.selStart);
        }
        act(edit, c, [&](const std::string& t) { return combo->setText(t, false); });
        const std::string what = std::string(c.format) + " '" + c.text + "' + '" + c.input + "'";
        EXPECT_EQ(combo->getTextStd(), c.expected) << what;
        EXPECT_EQ(edit->cursorPosition(), c.caret) << what;
        EXPECT_EQ(combo->isChanged(), c.changed) << what;
    }
}

TEST_F(FilteredInputTest, EditValueAccessors) {
    QWidget window;
    CEditEx edit(&window);
    edit.setFormat("D", -1);
    // The argument is the fallback for a text that cannot be read as a number. An empty number
    // field does not use it but counts as 0, which is why the range 1 to 9 fails below and 0 to 9
    // holds.
    EXPECT_EQ(edit.getInt(-1), 0) << "an empty text reads as 0";
    EXPECT_FALSE(edit.isInRange(1, 9));
    EXPECT_TRUE(edit.isInRange(0, 9));
    EXPECT_TRUE(edit.setInt(42, true));
    EXPECT_EQ(edit.getInt(-1), 42);
    edit.setFormat("T", -1);
    // The format decides, not the characters: under "T" setInt() is refused and "42" stays, yet
    // getInt() returns its fallback of -1.
    EXPECT_FALSE(edit.setInt(5, false));
    EXPECT_EQ(edit.getTextStd(false), "42");
    EXPECT_EQ(edit.getInt(-1), -1);
    EXPECT_TRUE(edit.setText(std::string("ab  "), true));
    // With true, trailing blanks are cut before the text is returned or tested, so a text of
    // blanks alone counts as no text.
    EXPECT_EQ(edit.getTextStd(true), "ab");
    EXPECT_TRUE(edit.hasText(true));
    EXPECT_TRUE(edit.setText(std::string("  "), false));
    EXPECT_FALSE(edit.hasText(true));
    // A line break at the end is dropped under "T", whereas the table's last row has "D" refuse
    // the same text.
    EXPECT_TRUE(edit.setText("12\r\n", false));
    EXPECT_EQ(edit.getTextStd(false), "12");
}

// The changed flag is a comparison with the loaded text and not a mark that sticks: "abc" to
// "abcd" sets it, and going back to "abc" clears it.
TEST_F(FilteredInputTest, TypingAndDeletingAgainLeavesTheValueUnchanged) {
    QWidget window;
    CEditEx edit(&window);
    edit.setFormat("T", -1);
    edit.setText(std::string("abc"), true);
    window.show();
    edit.setFocus();
    edit.setCursorPosition(3);
    QTest::keyClicks(&edit, "d");
    EXPECT_TRUE(edit.isChanged());
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_FALSE(edit.isChanged());
}

/// A message window of this process on its own thread, recording what it is sent or posted.
class RecordingWindow {
public:
    RecordingWindow() {
        std::promise<platform::ipc::WindowHandle> ready;
        // The thread starts in the constructor's body, when all members exist, because its handler
        // uses m_lock and m_seen, which are declared after m_thread. The window is created on the
        // same thread that runs its message loop.
        m_thread = std::thread([&] {
            platform::ipc::Window window({"ComboTest_Frame", "combo test"},
                                         [this](const platform::ipc::Message& m) -> std::int64_t {
                                             // The destructor's request to stop ends the loop and
                                             // is not recorded, so it cannot appear among the
                                             // messages a test compares.
                                             if (m.message == platform::ipc::WM_QUIT) {
                                                 platform::ipc::MessageLoop::quit(0);
                                                 return 0;
                                             }
                                             // The handler runs on the window's thread while a
                                             // test reads the list from its own.
                                             std::lock_guard<std::mutex> lock(m_lock);
                                             m_seen.push_back({m.message, m.wParam});
                                             return 0;
                                         });
            // Published before run(), which blocks until the loop is told to quit; the constructor
            // waits for this value, so handle() is valid once the object exists.
            ready.set_value(window.handle());
            platform::ipc::MessageLoop::run();
        });
        m_handle = ready.get_future().get();
    }
    ~RecordingWindow() {
        // Without this message the loop would go on and join() would wait forever. The thread must
        // end before the members go, as its handler uses them.
        platform::ipc::postMessage(m_handle, platform::ipc::WM_QUIT, 0, 0);
        m_thread.join();
    }
    platform::ipc::WindowHandle handle() const { return m_handle; }
    /// Message and wParam of what arrived, once count of them have (or after two seconds).
    std::vector<std::pair<std::uint32_t, std::uint64_t>> seen(std::size_t count) {
        // The lock is taken anew for each check, so the handler can add messages in between. A
        // timeout is no failure here: the caller gets what has arrived and its comparison shows
        // what is lacking.
        kytest::waitUntil(
            [&] {
                std::lock_guard<std::mutex> lock(m_lock);
                return m_seen.size() >= count;
            },
            std::chrono::seconds(2));
        std::lock_guard<std::mutex> lock(m_lock);
        return m_seen;
    }

private:
    std::thread m_thread;
    platform::ipc::WindowHandle m_handle = 0;
    std::mutex m_lock;
    std::vector<std::pair<std::uint32_t, std::uint64_t>> m_seen;
};

TEST_F(FilteredInputTest, ComboEnterCommandAndFocusMovesAsTheEditHasThem) {
    // Locals are destroyed in reverse order, so this outlives the message window declared after
    // it.
    kytest::RuntimeDir runtime;
    RecordingWindow target;
    QWidget window;
    auto* before = new CEditEx(&window);
    auto* combo = new CComboEx(&window);
    auto* after = new CEditEx(&window);
    QWidget::setTabOrder(before, combo);
    QWidget::setTabOrder(combo, after);
    window.show();
    window.activateWindow();
    // A widget reports focus only while its window is active, so the checks below depend on this
    // wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    combo->setFocus();
    QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(combo->hasFocus()) << "no behaviour set: Enter stays";

    // A command alone is sent without moving the focus. With setFocusMoves(true) the same key does
    // both, which makes two WM_COMMAND messages in all; the first Enter, before a command was set,
    // sent none.
    combo->setEnterCommand(4242, target.handle());
    QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(combo->hasFocus());
    combo->setFocusMoves(true);
    QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(after->hasFocus()) << "Enter moves on";
    EXPECT_EQ(target.seen(2), (std::vector<std::pair<std::uint32_t, std::uint64_t>>{
                                  {platform::ipc::WM_COMMAND, 4242}, {platform::ipc::WM_COMMAND, 4242}}));
    combo->setFocus();
    QTest::keyClick(combo->lineEdit(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_TRUE(before->hasFocus()) << "Shift+Tab moves back";
}

TEST_F(FilteredInputTest, ComboSelectsAllOnFocusAndShowsItsOwnColours) {
    QWidget window;
    auto* other = new CEditEx(&window);
    auto* combo = new CComboEx(&window);
    combo->setFormat("T", -1);
    ASSERT_TRUE(combo->setText("abc", true));
    combo->setSelectAllOnFocus(true);
    const QColor text(Qt::black), base(Qt::white), changedText(Qt::red), changedBase(Qt::yellow),
        focus(Qt::cyan);
    combo->setColours(text, base, changedText, changedBase);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Focus is parked on the other control first, because the focused combo gets a background of
    // its own later on.
    other->setFocus();
    const auto baseOf = [&] { return combo->lineEdit()->palette().color(QPalette::Base); };
    EXPECT_EQ(baseOf(), base);
    EXPECT_TRUE(combo->setText("abcd", false));
    EXPECT_EQ(baseOf(), changedBase);
    EXPECT_EQ(combo->lineEdit()->palette().color(QPalette::Text), changedText);

    // The focus background takes precedence over the changed one while the combo has the focus,
    // and the changed one returns afterwards.
    combo->setFocusBackground(focus);
    combo->setFocus();
    // Lets work queued by the focus change run before the result is read.
    QApplication::processEvents();
    EXPECT_EQ(combo->lineEdit()->selectedText(), "abcd");
    EXPECT_EQ(baseOf(), focus);
    other->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(baseOf(), changedBase);
}

TEST_F(FilteredInputTest, ComboTakesTheDroppedFileOrFolderItsModeAllows) {
    kytest::RuntimeDir runtime;
    kytest::TempDir dir;
    kytest::writeFile(dir.file("file.txt"), "x");
    const std::string file = dir.file("file.txt");
    const std::string folder = dir.path() + "sub";
    std::filesystem::create_directory(folder);
    QWidget window;
    auto* combo = new CComboEx(&window);
    struct Case {
        // Bit 1 allows files and bit 2 folders, so 3 allows both and 0 neither.
        int mode;
        bool file, folder;
    } cases[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        combo->setDropMode(c.mode);
        // Cleared for each mode, so a refused file shows as a text that stays empty and not as the
        // previous mode's path.
        combo->setEditText("");
        EXPECT_EQ(combo->takeDroppedPath(file), c.file);
        EXPECT_EQ(combo->getTextStd(), c.file ? file : "");
        EXPECT_EQ(combo->takeDroppedPath(folder), c.folder);
        // A path that does not exist is refused in every mode, even in 3.
        EXPECT_FALSE(combo->takeDroppedPath(dir.file("missing")));
    }
    // With a window to tell, the path is kept and the window gets the message and the id.
    RecordingWindow told;
    combo->setDropMode(3, told.handle(), platform::ipc::WM_USER + 5, 1017);
    combo->setEditText("kept");
    EXPECT_TRUE(combo->takeDroppedPath(folder));
    EXPECT_EQ(combo->droppedPath(), folder);
    EXPECT_EQ(combo->getTextStd(), "kept");
    EXPECT_EQ(told.seen(1),
              (std::vector<std::pair<std::uint32_t, std::uint64_t>>{{platform::ipc::WM_USER + 5, 1017}}));
}

} // namespace
