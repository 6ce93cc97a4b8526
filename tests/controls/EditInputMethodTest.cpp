/*
 * Sends key presses, pastes and input-method commits to the edit controls and checks which changes
 * the format lets through, what letter case results, and where caret and changed flag end up. The
 * multi-line tests share one pattern: set the format, load a start text, show and focus the
 * control, move the caret to the end, act, compare. The remaining tests cover the input-method
 * attribute as focus comes and goes, and the colour button's modal dialog.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>

#include "controls/CButtonEx.h"
#include "controls/CComboEx.h"
#include "controls/CEditEx.h"
#include "controls/CMultiLineEditEx.h"
#include "core/i18n/CharsetSetup.h"

namespace gfx = platform::gfx;

namespace {

class MultiLineEditTest : public ::testing::Test {
protected:
    // Length limits are counted in bytes of the interface's code page, so the multi-line cases
    // depend on this locale.
    void SetUp() override { i18n::internalLocale.set("Japanese_Japan.932"); }
    void TearDown() override { i18n::internalLocale.set(""); }
};

// Sends one key press per UTF-16 unit with key code 0, so the control has only the event's text to
// go by. sendEvent delivers at once, which means each character is accepted or refused before the
// next one arrives.
void type(QWidget* edit, const QString& text) {
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(edit, &press);
    }
}

TEST_F(MultiLineEditTest, RefusesChangesTheFormatRefuses) {
    const std::string hyo = "\xE8\xA1\xA8"; // two bytes in code page 932
    // The expected text uses CR LF while the caret counts editor positions, where a line break is
    // one. Return after "ab" therefore makes four bytes, which fits a limit of 4 but not 3, and
    // puts the caret at 3.
    const struct {
        const char* name;
        const char* format;
        int maxLength;
        std::string start;
        std::function<void(CMultiLineEditEx*)> act;
        std::string expected; // CR LF form
        int caret;
    } cases[] = {
        {"digits typed", "D", -1, "12", [](CMultiLineEditEx* e) { type(e, "3"); }, "123", 3},
        {"letter refused", "D", -1, "12", [](CMultiLineEditEx* e) { type(e, "a"); }, "12", 2},
        {"line break counts two bytes", "T", 4, "ab",
         [](CMultiLineEditEx* e) { QTest::keyClick(e, Qt::Key_Return); }, "ab\r\n", 3},
        {"line break past the length", "T", 3, "ab",
         [](CMultiLineEditEx* e) { QTest::keyClick(e, Qt::Key_Return); }, "ab", 2},
        {"commit past the length", "T", 3, "ab",
         [&](CMultiLineEditEx* e) {
             // "ab" plus this character is only three characters but four bytes, so the whole
             // commit is refused.
             QInputMethodEvent commit;
             commit.setCommitString(QString::fromStdString(hyo));
             QApplication::sendEvent(e, &commit);
         },
         "ab", 2},
        {"refused paste keeps the caret", "D", -1, "1234",
         [](CMultiLineEditEx* e) {
             QTextCursor c = e->textCursor();
             // Selects "23" with the anchor at 1 and the caret at 3. Pasting would give "1x4",
             // which D refuses, so the selected digits must survive and the caret must stay at 3.
             c.setPosition(1);
             c.setPosition(3, QTextCursor::KeepAnchor);
             e->setTextCursor(c);
             QApplication::clipboard()->setText("x");
             QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
         },
         "1234", 3},
    };
    for (const auto& c : cases) {
        QWidget window;
        auto* edit = new CMultiLineEditEx(&window);
        edit->setFormat(c.format, c.maxLength);
        // A start text the format refuses would make the rest of the case meaningless, so it ends
        // the test.
        ASSERT_TRUE(edit->setText(c.start, true)) << c.name;
        window.show();
        edit->setFocus();
        edit->moveCursor(QTextCursor::End);
        c.act(edit);
        EXPECT_EQ(edit->getTextStd(false), c.expected) << c.name;
        EXPECT_EQ(edit->textCursor().position(), c.caret) << c.name;
        // Loading the start text does not count as a change, and neither does a refused edit; only
        // an accepted one sets the flag.
        EXPECT_EQ(edit->isChanged(), c.expected != c.start) << c.name;
    }
}

TEST_F(MultiLineEditTest, TypedLettersTakeTheFormatsCase) {
    // Each helper returns a function that holds its own copy of the text, as it runs later, from
    // the loop below. A commit arrives as one event, unlike typed text, which arrives character by
    // character.
    const auto commit = [](const QString& text) {
        return [text](CMultiLineEditEx* e) {
            QInputMethodEvent event;
            event.setCommitString(text);
            QApplication::sendEvent(e, &event);
        };
    };
    const auto paste = [](const QString& text) {
        return [text](CMultiLineEditEx* e) {
            QApplication::clipboard()->setText(text);
            QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
        };
    };
    const auto typed = [](const QString& text) { return [text](CMultiLineEditEx* e) { type(e, text); }; };
    const struct {
        const char* name;
        const char* format;
        std::function<void(CMultiLineEditEx*)> act;
        std::string expected;
    } cases[] = {
        {"upper", "Tu", typed("ab1"), "xAB1"},
        {"lower", "Tl", typed("AB"), "xab"},
        {"no rule", "T", typed("aB"), "xaB"},
        // The code-string format allows capitals only: a typed small letter is tested as capital.
        {"code string", "V:CS", typed("a"), "XA"},
        {"paste", "Tu", paste("cd"), "xCD"},
        {"commit", "Tu",
         commit("\xEF\xBD\xB1"
                "a"),
         "x\xEF\xBD\xB1"
         "A"},
        {"full-width letters stay", "Tu", typed("\xEF\xBD\x81"), "x\xEF\xBD\x81"},
    };
    for (const auto& c : cases) {
        QWidget window;
        auto* edit = new CMultiLineEditEx(&window);
        edit->setFormat(c.format, -1);
        // V:CS refuses small letters, so its start text must be a capital. The std::string makes
        // this a comparison of contents, not of pointers.
        ASSERT_TRUE(edit->setText(c.format == std::string("V:CS") ? "X" : "x", true)) << c.name;
        window.show();
        edit->setFocus();
        edit->moveCursor(QTextCursor::End);
        c.act(edit);
        EXPECT_EQ(edit->getTextStd(false), c.expected) << c.name;
    }
}

TEST_F(MultiLineEditTest, SetTextKeepsLineBreaksAfterTheCheck) {
    CMultiLineEditEx edit;
    edit.setFormat("T", -1);
    EXPECT_TRUE(edit.setText("12\r\n34", true));
    EXPECT_EQ(edit.getTextStd(false), "12\r\n34");
    EXPECT_FALSE(edit.isChanged());
    // Switching to a format that would refuse the present text does not touch that text. The
    // refused setText() leaves it in place as well.
    edit.setFormat("D", -1);
    EXPECT_FALSE(edit.setText("12\r\n", false));
    EXPECT_EQ(edit.getTextStd(false), "12\r\n34");
}

TEST(InputMethodSwitchTest, FocusOpensAndClosesTheInputMethodWhenAsked) {
    for (bool asked : {false, true}) {
        QWidget window;
        auto* edit = new CEditEx(&window);
        auto* multi = new CMultiLineEditEx(&window);
        auto* combo = new CComboEx(&window);
        // Gives the focus somewhere to go, so that each field under test really loses it.
        auto* other = new CEditEx(&window);
        edit->setOpenInputMethodOnFocus(asked);
        multi->setOpenInputMethodOnFocus(asked);
        combo->setOpenInputMethodOnFocus(asked);
        window.show();
        for (QWidget* field :
             {static_cast<QWidget*>(edit), static_cast<QWidget*>(multi), static_cast<QWidget*>(combo)}) {
            field->setFocus();
            // Lets pending focus events and whatever they trigger finish before the attribute is
            // read.
            QApplication::processEvents();
            EXPECT_TRUE(field->testAttribute(Qt::WA_InputMethodEnabled)) << asked;
            other->setFocus();
            // With the option on, leaving the field must switch the attribute off again; with it
            // off, the attribute stays on throughout.
            QApplication::processEvents();
            // Without the option the field keeps taking input-method text.
            EXPECT_EQ(field->testAttribute(Qt::WA_InputMethodEnabled), !asked) << asked;
        }
    }
}

TEST(ColorSelBtnTest, ChooseColorTakesTheDialogsAnswer) {
    const struct {
        bool accept;
        bool result;
        gfx::ColorRef expected;
    } cases[] = {{true, true, gfx::makeRgb(10, 200, 30)}, {false, false, gfx::makeRgb(1, 2, 3)}};
    for (const auto& c : cases) {
        QWidget window;
        auto* button = new ColorSelBtn(&window);
        button->resize(40, 24);
        button->setColor(gfx::makeRgb(1, 2, 3), false);
        window.show();
        QColor shown;
        // chooseColor() blocks in the dialog's event loop, so the answer is scheduled beforehand.
        // The timer fires while the call is still running, which keeps the locals captured by
        // reference valid.
        QTimer::singleShot(50, [&] {
            auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            // Has to be read before the next line replaces the colour the dialog opened with.
            shown = dialog->currentColor();
            dialog->setCurrentColor(QColor(10, 200, 30));
            // The new colour is picked in both cases, so the rejecting one shows that a colour
            // chosen and then cancelled never reaches the button.
            c.accept ? dialog->accept() : dialog->reject();
        });
        EXPECT_EQ(button->chooseColor(), c.result);
        EXPECT_EQ(shown, QColor(1, 2, 3)); // the dialog opens on the current colour
        EXPECT_EQ(button->color(), c.expected);
    }
}

} // namespace
