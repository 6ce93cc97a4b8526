/*
 * Shows the about box as a modal dialog, paints it and lets the user drag it by its caption zone.
 * The constructor hands the font's base units to the dialog object first, since the box size, the
 * button and each paint convert template units to pixels through that object. The Close button's
 * accept and Qt's own reject both arrive at done, which ends the dialog object before the modal
 * loop stops.
 */
#include "shell/AboutDlgWidget.h"

#include <QMouseEvent>
#include <QPainter>

#include "controls/CButtonEx.h"
#include "controls/DialogUnits.h"
#include "controls/SharedPictures.h"
#include "core/desktop/BitmapResources.h"
#include "core/desktop/CBitmapEx.h"
#include "core/messages/Messages.h"
#include "shell/CAboutDlg.h"
#include "shell/ViewerBusyNotice.h"

namespace {

/// The Close button's caption in the template.
constexpr const char* kCloseCaption = "閉じる";

// Right and bottom are exclusive here, so width and height are plain differences: left 10 and
// right 50 give a width of 40.
QRect toQt(const platform::gfx::Rect& r) {
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

QColor toQt(platform::gfx::ColorRef colour) {
    return QColor(static_cast<int>(platform::gfx::redOf(colour)),
                  static_cast<int>(platform::gfx::greenOf(colour)),
                  static_cast<int>(platform::gfx::blueOf(colour)));
}

/// The button ends the box instead of posting a command.
class CloseButton : public CButtonEx {
public:
    CloseButton(QDialog& box) : CButtonEx(&box), m_box(box) {}
    void notifyClick() override { m_box.accept(); }

private:
    QDialog& m_box;
};

} // namespace

AboutDlgWidget::AboutDlgWidget(CAboutDlg& dialog, QWidget* parent) : QDialog(parent), m_dialog(dialog) {
    setObjectName(QString::number(CAboutDlg::kTemplate));
    setWindowTitle(QString::fromLatin1(kApplicationTitle));
    setFont(QFont(QString::fromStdString(CAboutDlg::fontFace()), CAboutDlg::kFontPoints));
    const DialogUnits units(font());
    // Measured after setFont, and set before the first toPixels below, which depends on these base
    // units.
    m_dialog.setDialogBase(units.baseX(), units.baseY());
    const std::span<const std::uint8_t> bytes = findBitmapResource(CAboutDlg::kPictureResource);
    // Decoded once here; each paint only scales the result. If decoding fails the image stays null
    // and the paint leaves the background in its place.
    m_picture.loadFromData(bytes.data(), static_cast<int>(bytes.size()), "BMP");
    const platform::gfx::Rect whole =
        m_dialog.toPixels({0, 0, CAboutDlg::kWidthUnits, CAboutDlg::kHeightUnits});
    // The rectangle starts at 0, 0, so its right and bottom serve as the size.
    setFixedSize(whole.right, whole.bottom);

    auto* close = new CloseButton(*this);
    close->setObjectName(QStringLiteral("1"));
    const QRect place = toQt(m_dialog.toPixels(CAboutDlg::kCloseUnits));
    close->create(this, 1, place.topLeft(), QString::fromStdString(util::localText(kCloseCaption)));
    close->resize(place.size());
    close->setBitmap(&tabFaceImage(), 0, false, 1.0);
    close->setFocus();
}

AboutDlgWidget::~AboutDlgWidget() = default;

void AboutDlgWidget::runModal(CAboutDlg& dialog, QWidget* parent) {
    AboutDlgWidget box(dialog, parent);
    box.exec();
}

std::vector<platform::ui::DrawnText> AboutDlgWidget::drawnTexts() const {
    const QString version = QString::fromStdString(m_dialog.versionText());
    // Must stay the same text, font and rectangle as paintEvent draws, or the layout check
    // measures something that is not on screen.
    return {{version, fontMetrics().horizontalAdvance(version),
             toQt(m_dialog.toPixels(CAboutDlg::kVersionUnits))}};
}

void AboutDlgWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), toQt(CAboutDlg::kBackground));
    painter.drawImage(toQt(m_dialog.toPixels(CAboutDlg::kPictureUnits)), m_picture);
    // Only the top of the converted rectangle is used; the zeros are fillers.
    const int line = m_dialog.toPixels({0, CAboutDlg::kSeparatorUnits, 0, 0}).top;
    painter.setPen(QColor(160, 160, 160));
    painter.drawLine(0, line, width(), line);
    painter.setPen(Qt::white);
    painter.drawLine(0, line + 1, width(), line + 1);
    painter.setPen(Qt::black);
    painter.drawText(toQt(m_dialog.toPixels(CAboutDlg::kVersionUnits)), Qt::AlignCenter | Qt::TextSingleLine,
                     QString::fromStdString(m_dialog.versionText()));
}

void AboutDlgWidget::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // Set anew by each press, so pressing another button during a drag ends it.
    m_dragging = event->button() == Qt::LeftButton && m_dialog.isCaption({at.x(), at.y()});
    // The pointer's offset from the box corner: a press at 500, 300 with the box at 420, 260 keeps
    // 80, 40, and a move to 510, 300 then puts the box at 430, 260.
    m_grab = event->globalPosition().toPoint() - pos();
    QDialog::mousePressEvent(event);
}

void AboutDlgWidget::mouseMoveEvent(QMouseEvent* event) {
    if (m_dragging) {
        move(event->globalPosition().toPoint() - m_grab);
    }
    QDialog::mouseMoveEvent(event);
}

void AboutDlgWidget::mouseReleaseEvent(QMouseEvent* event) {
    m_dragging = false;
    QDialog::mouseReleaseEvent(event);
}

void AboutDlgWidget::done(int result) {
    m_dialog.end();
    QDialog::done(result);
}
