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

namespace {

enum class Action { Type, Backspace, Delete, Paste, Commit, SetText };

struct Case {
    const char* format;
    int maxLength;
    std::string text;
    int selStart, selEnd; // caret when equal
    Action action;
    std::string input; // typed, pasted or committed text
    std::string expected;
    int caret;
    bool changed;
};

const std::string kHalfA = "\xEF\xBD\xB1"; // ｱ
const std::string kKataA = "\xE3\x82\xA2"; // ア
const std::string kHyo = "\xE8\xA1\xA8";   // 表
const std::string kSo = "\xE3\x82\xBD";    // ソ
const std::string kTaka = "\xE9\xAB\x99";  // 髙
const std::string kTilde = "\xEF\xBD\x9E"; // ～
const std::string kWave = "\xE3\x80\x9C";  // 〜
const std::string kEmoji = "\xF0\x9F\x98\x80";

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
    switch (c.action) {
    case Action::Type:
        // One key event per character, carrying its text (QTest's key tables know ASCII only).
        for (const QChar ch : QString::fromStdString(c.input)) {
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

class FilteredInputTest : public ::testing::Test {
protected:
    void SetUp() override { i18n::internalLocale.set("Japanese_Japan.932"); }
    void TearDown() override { i18n::internalLocale.set(""); }
};

TEST_F(FilteredInputTest, EditRefusesWhatTheFormatRefuses) {
    for (const Case& c : kCases) {
        QWidget window;
        auto* edit = new CEditEx(&window);
        edit->setFormat(c.format, c.maxLength);
        edit->applyFormat();
        ASSERT_TRUE(edit->setText(c.text, true)) << c.text;
        window.show();
        edit->setFocus();
        if (c.selStart == c.selEnd) {
            edit->setCursorPosition(c.selStart);
        } else {
            edit->setSelection(c.selStart, c.selEnd - c.selStart);
        }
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
    EXPECT_EQ(edit.getInt(-1), 0) << "an empty text reads as 0";
    EXPECT_FALSE(edit.isInRange(1, 9));
    EXPECT_TRUE(edit.isInRange(0, 9));
    EXPECT_TRUE(edit.setInt(42, true));
    EXPECT_EQ(edit.getInt(-1), 42);
    edit.setFormat("T", -1);
    EXPECT_FALSE(edit.setInt(5, false));
    EXPECT_EQ(edit.getTextStd(false), "42");
    EXPECT_EQ(edit.getInt(-1), -1);
    EXPECT_TRUE(edit.setText(std::string("ab  "), true));
    EXPECT_EQ(edit.getTextStd(true), "ab");
    EXPECT_TRUE(edit.hasText(true));
    EXPECT_TRUE(edit.setText(std::string("  "), false));
    EXPECT_FALSE(edit.hasText(true));
    EXPECT_TRUE(edit.setText("12\r\n", false));
    EXPECT_EQ(edit.getTextStd(false), "12");
}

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

} // namespace
