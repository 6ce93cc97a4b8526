/*
 * Connects the platform's desktop, graphics and message box hooks to Qt. installQtServices
 * registers an object or function for each hook, and removeQtServices puts empty ones in their
 * place. The display, key, clipboard and colour objects hold no state and ask Qt at each call,
 * while the cursor object remembers the last id shown. Pictures are decoded through QImageReader
 * under size limits checked before any pixels are read, where the format tells its size.
 */
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QImageReader>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QWidget>
#include <map>
#include <mutex>

#include "platform/base/MessageBox.h"
#include "platform/desktop/Beep.h"
#include "platform/desktop/Desktop.h"
#include "platform/gfx/Dc.h"
#include "platform/gfx/PictureDecoder.h"
#include "platform/gfx/SystemColors.h"
#include "platform/ui/Application.h"
#include "platform/ui/PainterDc.h"

namespace platform::ui {
namespace {

class QtDisplay : public desktop::Display {
public:
    std::vector<gfx::RECT> monitors() const override {
        std::vector<gfx::RECT> out;
        for (const QScreen* screen : QGuiApplication::screens()) {
            const QRect g = screen->geometry();
            // Right and bottom lie one past the last pixel, so they are computed from the width
            // and height: a 1920 wide screen at left 0 gives right 1920, where QRect::right()
            // would give 1919.
            out.push_back({g.left(), g.top(), g.left() + g.width(), g.top() + g.height()});
        }
        return out;
    }
    int dpi() const override {
        const QScreen* screen = QGuiApplication::primaryScreen();
        // Adding 0.5 before the cast rounds to the nearest whole number, so 95.6 gives 96 and not
        // 95. Without a primary screen the answer is 96.
        return screen ? static_cast<int>(screen->logicalDotsPerInch() + 0.5) : 96;
    }
};

class QtKeys : public desktop::KeyState {
public:
    // queryKeyboardModifiers asks the window system for the present state; keyboardModifiers would
    // only reflect the events Qt has handled so far.
    bool shiftHeld() const override {
        return (QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier) != 0;
    }
    bool ctrlHeld() const override {
        return (QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier) != 0;
    }
};

class QtClipboard : public desktop::Clipboard {
public:
    bool clear() override {
        QGuiApplication::clipboard()->clear();
        return true;
    }
    bool setText(const std::string& text) override {
        QGuiApplication::clipboard()->setText(QString::fromStdString(text));
        return true;
    }
    std::optional<std::string> text() const override {
        const QString t = QGuiApplication::clipboard()->text();
        // A null string means no text and gives no value, while an empty but non-null one comes
        // back as an empty string.
        if (t.isNull()) {
            return std::nullopt;
        }
        return t.toStdString();
    }
};

// Cursors by the system's resource ids; the loaded handle is the id itself.
class QtCursors : public desktop::Cursors {
public:
    // Nothing is loaded here: the id is only checked against the shape table. 32512 comes back as
    // 32512, and 32647, which the table lacks, gives no value.
    std::optional<int> load(int id) override {
        if (shapeOf(id) < 0) {
            return std::nullopt;
        }
        return id;
    }
    // Returns the id shown before, or no value on the first call. An unknown id also gives no
    // value and leaves both the cursor and m_shown as they were.
    std::optional<int> show(int cursor) override {
        const int shape = shapeOf(cursor);
        if (shape < 0) {
            return std::nullopt;
        }
        std::optional<int> previous = m_shown;
        // Qt keeps override cursors on a stack. Changing the top entry when there is one keeps
        // repeated calls from piling up entries that would each need a restore.
        if (QGuiApplication::overrideCursor()) {
            QGuiApplication::changeOverrideCursor(QCursor(static_cast<Qt::CursorShape>(shape)));
        } else {
            QGuiApplication::setOverrideCursor(QCursor(static_cast<Qt::CursorShape>(shape)));
        }
        m_shown = cursor;
        return previous;
    }

private:
    // Answers -1 for an unknown id, because 0 is a real shape (Qt::ArrowCursor). Callers therefore
    // have to test for a negative number, not for zero.
    static int shapeOf(int id) {
        static const std::map<int, Qt::CursorShape> kShapes = {
            {32512, Qt::ArrowCursor},     {32513, Qt::IBeamCursor},     {32514, Qt::WaitCursor},
            {32515, Qt::CrossCursor},     {32516, Qt::UpArrowCursor},   {32642, Qt::SizeFDiagCursor},
            {32643, Qt::SizeBDiagCursor}, {32644, Qt::SizeHorCursor},   {32645, Qt::SizeVerCursor},
            {32646, Qt::SizeAllCursor},   {32648, Qt::ForbiddenCursor}, {32649, Qt::PointingHandCursor},
            {32650, Qt::BusyCursor},      {32651, Qt::WhatsThisCursor}};
        auto it = kShapes.find(id);
        return it == kShapes.end() ? -1 : static_cast<int>(it->second);
    }
    std::optional<int> m_shown;
};

// Answers system colour indexes from the application palette, read at each call so that a palette
// change shows up in the next answer. Several indexes share a palette role, such as the menu and
// the button face, and an index without a case here takes its classic colour.
class PaletteColors : public gfx::SystemColors {
public:
    gfx::ColorRef color(int index) const override {
        const QPalette p = QGuiApplication::palette();
        auto c = [](const QColor& q) { return gfx::makeRgb(q.red(), q.green(), q.blue()); };
        switch (index) {
        case gfx::COLOR_WINDOW:
            return c(p.color(QPalette::Base));
        case gfx::COLOR_WINDOWTEXT:
        case gfx::COLOR_MENUTEXT:
            return c(p.color(QPalette::Text));
        case gfx::COLOR_BTNFACE:
        case gfx::COLOR_MENU:
        case gfx::COLOR_3DLIGHT:
            return c(p.color(QPalette::Button));
        case gfx::COLOR_BTNTEXT:
            return c(p.color(QPalette::ButtonText));
        case gfx::COLOR_BTNSHADOW:
            return c(p.color(QPalette::Mid));
        case gfx::COLOR_3DDKSHADOW:
            return c(p.color(QPalette::Shadow));
        case gfx::COLOR_BTNHIGHLIGHT:
            return c(p.color(QPalette::Light));
        case gfx::COLOR_HIGHLIGHT:
            return c(p.color(QPalette::Highlight));
        case gfx::COLOR_HIGHLIGHTTEXT:
            return c(p.color(QPalette::HighlightedText));
        case gfx::COLOR_GRAYTEXT:
            // Grey text has no role of its own, so it is the text colour of the palette's disabled
            // group.
            return c(p.color(QPalette::Disabled, QPalette::Text));
        case gfx::COLOR_INFOBK:
            return c(p.color(QPalette::ToolTipBase));
        case gfx::COLOR_INFOTEXT:
            return c(p.color(QPalette::ToolTipText));
        default:
            return gfx::classicSysColor(index);
        }
    }
};

QMessageBox::Icon iconOf(unsigned style) {
    // Masking first keeps the button and default-button bits of the style from affecting the
    // choice; an icon value without a case shows no icon.
    switch (style & kMbIconMask) {
    case kMbIconError:
        return QMessageBox::Critical;
    case kMbIconQuestion:
        return QMessageBox::Question;
    case kMbIconWarning:
        return QMessageBox::Warning;
    case kMbIconInformation:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

// The box answers with the number of the button pressed; closing it answers Cancel where the
// box has one, else its only button's number (as Windows lets only those boxes be closed).
int showMessageBox(const std::string& text, const std::string& caption, unsigned style) {
    const std::string title = caption.empty() ? messageBoxTitle() : caption;
    QMessageBox box(iconOf(style), QString::fromStdString(title), QString::fromStdString(text),
                    QMessageBox::NoButton, QApplication::activeWindow());
    box.setObjectName("kyMessageBox");
    const std::vector<int> answers = messageBoxButtons(style);
    std::map<QAbstractButton*, int> byButton;
    // The default-button field starts at bit 8 and holds an index: 0x100 shifted right by 8 is 1,
    // the second button. An index past the last button matches none in the loop, and no default is
    // set here.
    const std::size_t pick = (style & kMbDefButtonMask) >> 8;
    for (std::size_t i = 0; i < answers.size(); ++i) {
        QPushButton* b =
            box.addButton(QString::fromStdString(messageBoxCaption(answers[i])), QMessageBox::ActionRole);
        b->setObjectName(QString::number(answers[i]));
        byButton[b] = answers[i];
        if (i == pick) {
            box.setDefaultButton(b);
        }
        // The buttons all have the same role, so with several of them Qt can't work out which one
        // Escape stands for. Where none is named here, as in a box with only Yes and No, Qt
        // ignores Escape and the close button.
        if (answers[i] == kIdCancel || answers.size() == 1) {
            box.setEscapeButton(b);
        }
    }
    box.exec();
    auto it = byButton.find(box.clickedButton());
    // Reached without a known button when the box ended some other way than by a press or the
    // escape button. The answer is then the single button's number, or Cancel even if the box
    // shows no such button.
    return it != byButton.end() ? it->second : (answers.size() == 1 ? answers[0] : kIdCancel);
}

// Decodes a picture from memory, scaled to the given size if both its sides are above zero. Gives
// no value if a limit is exceeded or the reader fails.
std::optional<gfx::Bitmap> decodeWithQt(std::span<const std::uint8_t> bytes, std::optional<gfx::Size> size) {
    // fromRawData makes no copy, so the caller's bytes must stay in place until the read below is
    // done.
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    // Taken from the header without decoding. Some formats don't tell it and give an invalid size;
    // the checks below are then skipped, and the reader's allocation limit is the bound that
    // remains.
    const QSize natural = reader.size();
    if (natural.isValid() &&
        (natural.width() > gfx::Bitmap::kMaxSide || natural.height() > gfx::Bitmap::kMaxSide)) {
        return std::nullopt;
    }
    // Decoded at its own size, the picture must fit the allocation limit.
    if (natural.isValid() && !size &&
        static_cast<long long>(natural.width()) * natural.height() > gfx::kMaxPicturePixels) {
        return std::nullopt;
    }
    if (size && size->cx > 0 && size->cy > 0) {
        const int limit = gfx::scaledSideLimit(*size);
        if (natural.isValid() && (natural.width() > limit || natural.height() > limit)) {
            return std::nullopt;
        }
        // Has to be set before read(). The picture is stretched to exactly this size, whatever its
        // own proportions.
        reader.setScaledSize(QSize(size->cx, size->cy));
    }
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        return std::nullopt;
    }
    // RGB32 has no alpha channel, so toBitmap gets one pixel layout whatever the source format
    // was.
    return toBitmap(image.convertToFormat(QImage::Format_RGB32));
}

} // namespace

// Call it once the application object exists: without a QApplication instance the message box and
// the bell are left out, since both belong to Qt's widgets module.
void installQtServices() {
    desktop::setDisplay(std::make_shared<QtDisplay>());
    desktop::setClipboard(std::make_shared<QtClipboard>());
    desktop::setCursors(std::make_shared<QtCursors>());
    desktop::setKeyState(std::make_shared<QtKeys>());
    gfx::setSystemColors(std::make_shared<PaletteColors>());
    gfx::setMemoryDcFactory([](gfx::Bitmap& surface) { return std::make_unique<PainterDc>(surface); });
    gfx::setDibDcFactory([](const gfx::DibSurface& surface) { return std::make_unique<PainterDc>(surface); });
    // The decoder's own bound too, for formats whose size is only known while decoding.
    QImageReader::setAllocationLimit(gfx::kPictureAllocationLimitMiB);
    gfx::setPictureDecoder(decodeWithQt);
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        setMessageBoxHandler(showMessageBox);
        // Qt sounds the desktop's own bell: it has no frequency or duration to give.
        desktop::setBeepHandler([](int, int) { QApplication::beep(); });
    }
}

// Clears each hook, also those that installQtServices left alone. The image reader's allocation
// limit is not reset and stays in force.
void removeQtServices() {
    desktop::setBeepHandler({});
    setMessageBoxHandler({});
    gfx::setPictureDecoder({});
    gfx::setMemoryDcFactory({});
    gfx::setDibDcFactory({});
    gfx::setSystemColors(nullptr);
    desktop::setKeyState(nullptr);
    desktop::setCursors(nullptr);
    desktop::setClipboard(nullptr);
    desktop::setDisplay(nullptr);
}

} // namespace platform::ui
