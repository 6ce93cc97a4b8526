/*
 * Shows a running ProgressDlg as a small Qt dialog and turns the user's input into cancel
 * requests. ProgressDlg::doModal calls open, then alternates between setPosition and pump on its
 * own thread, and calls close at the end. From open to close m_dialog points at the running
 * dialog; outside that span it is null and a cancel has no effect.
 */
#include "shell/ProgressDlgWidget.h"

#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include "controls/CProgressBarEx.h"
#include "controls/DialogUnits.h"
#include "core/messages/Messages.h"

namespace {

/// The template's font and its controls' places in dialog units (x, y, width, height).
constexpr const char* kFontFace = "MS UI Gothic";
constexpr int kFontPoints = 10;
constexpr int kWidthUnits = 171;
constexpr int kHeightUnits = 31;
// The controls fit the 171 by 31 unit template: the bar spans x 4 to 124, Cancel starts at 128 and
// ends at 167.
constexpr int kTitleUnits[] = {4, 3, 120, 9};
constexpr int kBarUnits[] = {4, 15, 120, 12};
constexpr int kCancelUnits[] = {128, 13, 39, 14};
/// The bar's look of the template: a border and the position, maximum and percentage.
constexpr int kBarBorder = 1;
constexpr int kBarCaptionMode = 3;
constexpr const char* kCancelCaption = "キャンセル";

} // namespace

ProgressDlgWidget::ProgressDlgWidget(QWidget* parent) : QDialog(parent) {
    setObjectName(QString::number(kTemplate));
    setFont(QFont(QString::fromLatin1(kFontFace), kFontPoints));
    // The converter is built from font(), so setFont has to come first.
    const DialogUnits dialogUnits(font());
    const auto px = [&dialogUnits](int units) { return dialogUnits.x(units); };
    const auto py = [&dialogUnits](int units) { return dialogUnits.y(units); };
    const auto place = [&](QWidget* control, const int(&units)[4]) {
        control->setGeometry(px(units[0]), py(units[1]), px(units[2]), py(units[3]));
    };
    setFixedSize(px(kWidthUnits), py(kHeightUnits));
    m_title = new QLabel(this);
    m_title->setObjectName(QString::number(kTitleId));
    place(m_title, kTitleUnits);
    m_bar = new CProgressBarEx(this);
    m_bar->setObjectName(QString::number(kBarId));
    m_bar->setBorderStyle(kBarBorder);
    m_bar->setTextMode(kBarCaptionMode);
    place(m_bar, kBarUnits);
    auto* cancel = new QPushButton(QString::fromStdString(util::localText(kCancelCaption)), this);
    cancel->setObjectName(QStringLiteral("2"));
    // QDialog makes its buttons auto-default, which would let Enter press Cancel.
    cancel->setAutoDefault(false);
    place(cancel, kCancelUnits);
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
}

ProgressDlgWidget::~ProgressDlgWidget() = default;

ProgressViewMaker ProgressDlgWidget::maker(QWidget* parent) {
    return
        [parent]() -> std::unique_ptr<ProgressView> { return std::make_unique<ProgressDlgWidget>(parent); };
}

void ProgressDlgWidget::open(ProgressDlg& dialog, const std::string& title, int itemCount) {
    m_dialog = &dialog;
    setWindowTitle(QString::fromStdString(title));
    m_title->setText(QString::fromStdString(title));
    if (itemCount > 0) {
        m_bar->setRange(itemCount);
    }
    m_bar->setPos(0, true);
    // Modality has to be set before show, which returns at once; doModal keeps the loop and has
    // events served through pump.
    setModal(true);
    show();
}

void ProgressDlgWidget::setPosition(int position) {
    m_bar->setPos(position, true);
}

void ProgressDlgWidget::pump(std::chrono::milliseconds timeout) {
    QEventLoop loop;
    loop.processEvents(QEventLoop::AllEvents, static_cast<int>(timeout.count()));
}

void ProgressDlgWidget::close(int result) {
    // Cleared first, so that a reject during the closing asks for no cancel.
    m_dialog = nullptr;
    done(result);
    hide();
}

void ProgressDlgWidget::keyPressEvent(QKeyEvent* event) {
    // Enter does nothing; Escape cancels through reject.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        return;
    }
    QDialog::keyPressEvent(event);
}

// QDialog::reject is not called, so the window stays up after a cancel until close runs. The title
// bar's close button lands here too.
void ProgressDlgWidget::reject() {
    // The worker's end closes the dialog; a cancel only asks for it.
    if (m_dialog != nullptr) {
        m_dialog->requestCancel();
    }
}

void ProgressDlgWidget::mousePressEvent(QMouseEvent* event) {
    // The cursor's distance from the window's corner: a press at (500, 300) on a window at (400,
    // 250) keeps (100, 50), and a drag to (520, 310) then moves the window to (420, 260).
    m_grab = event->globalPosition().toPoint() - pos();
    QDialog::mousePressEvent(event);
}

void ProgressDlgWidget::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) {
        move(event->globalPosition().toPoint() - m_grab);
    }
    QDialog::mouseMoveEvent(event);
}
