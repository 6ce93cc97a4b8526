/*
 * Puts a running transfer on screen and hands its outcome back as the dialog's result. exec()
 * prepares the widgets, registers this object as the report target, starts the worker and then
 * stays in the modal loop. The worker's step() and finished() touch no widget themselves; they
 * queue closures that carry the values over to this thread. The label, bar and button are created
 * once in build() and belong to the dialog through Qt's parent links.
 */
#include "lists/MovingDlgWidget.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "controls/CProgressBarEx.h"
#include "core/messages/Messages.h"
#include "lists/CMovingDlg.h"

namespace {

constexpr int kMovingDlgWidgetBarHeight = 18;
constexpr int kMovingDlgWidgetDialogWidth = 320;

} // namespace

MovingDlgWidget::MovingDlgWidget(QWidget* parent, CMovingDlg& work)
    : TransferProgressWidget(parent), m_work(work) {
    build();
}

MovingDlgWidget::~MovingDlgWidget() = default;

void MovingDlgWidget::build() {
    setObjectName("CMovingDlg");
    auto* layout = new QVBoxLayout(this);
    m_status = new QLabel(this);
    m_status->setObjectName(QString::number(kStatusId));
    m_bar = new CProgressBarEx(this);
    m_bar->setObjectName(QString::number(kProgressId));
    m_bar->setFixedHeight(kMovingDlgWidgetBarHeight);
    m_bar->setBorderStyle(2);
    m_abort = new QPushButton(QString::fromStdString(util::localText("中止(&A)")), this);
    m_abort->setObjectName(QString::number(kAbortId));
    // A push button in a QDialog is auto-default unless told otherwise, and Enter would then press
    // it and abort the transfer.
    m_abort->setAutoDefault(false);
    layout->addWidget(m_status);
    layout->addWidget(m_bar);
    layout->addWidget(m_abort, 0, Qt::AlignHCenter);
    setFixedWidth(kMovingDlgWidgetDialogWidth);
    connect(m_abort, &QPushButton::clicked, this, [this] { reject(); });
}

void MovingDlgWidget::placeCentred() {
    // The size has to be settled first, because the centring and the limits below use width() and
    // height().
    adjustSize();
    QPoint centre = QCursor::pos();
    if (parentWidget())
        centre = parentWidget()->mapToGlobal(parentWidget()->rect().center());
    QPoint corner(centre.x() - width() / 2, centre.y() - height() / 2);
    // A cursor near the screen's edge would put part of the dialog off it.
    const QScreen* screen = QGuiApplication::screenAt(centre);
    // screenAt() gives null for a point that lies on no screen.
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    if (screen != nullptr) {
        const QRect room = screen->availableGeometry();
        // QRect::right() is left + width - 1, hence the + 1. In a room from 0 to 1919 a dialog 320
        // wide may start at 1600 at most, so a corner at 1800 becomes 1600. The inner max keeps
        // the upper limit from falling below the lower one, which std::clamp does not permit; a
        // dialog larger than the room starts at its left or top edge.
        corner.setX(std::clamp(corner.x(), room.left(), std::max(room.left(), room.right() + 1 - width())));
        corner.setY(std::clamp(corner.y(), room.top(), std::max(room.top(), room.bottom() + 1 - height())));
    }
    move(corner);
}

void MovingDlgWidget::showStart() {
    setWindowTitle(QString::fromStdString(CMovingDlg::title()));
    m_status->setText(QString::fromStdString(CMovingDlg::preparingText()));
    m_bar->setRange(m_work.progressRange());
    m_bar->setPos(0, false);
    m_bar->setOwnerDraw();
    placeCentred();
}

int MovingDlgWidget::exec() {
    showStart();
    // Registered before start(), so that even the first report finds its receiver.
    m_work.reportTo(this);
    startRun();
    m_work.start();
    const int result = QDialog::exec();
    m_work.reportTo(nullptr);
    return result;
}

// Queued calls only: the worker never waits for this thread.
void MovingDlgWidget::step(int, int position, const std::string& text) {
    // The text is captured by value, since the caller's string may be gone when the closure runs.
    // The bar number is ignored because there is one bar.
    queue([this, position, text] {
        m_bar->setPos(position, true);
        m_status->setText(QString::fromStdString(text));
        repaint();
    });
}

void MovingDlgWidget::finished(bool succeeded) {
    // onTransferDone() is called inside the closure, so it runs on this thread and not on the one
    // that reports.
    queue([this, succeeded] { finish(m_work.onTransferDone(succeeded)); });
}

int MovingDlgWidget::abortWork() {
    return m_work.cancelAndWait();
}
