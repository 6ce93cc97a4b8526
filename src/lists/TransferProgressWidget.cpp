/*
 * Lets a frameless dialog be dragged by its body and ends it at most once per run, whichever of
 * the work or the user comes first.
 */
#include "lists/TransferProgressWidget.h"

#include <QMouseEvent>

TransferProgressWidget::TransferProgressWidget(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {}

void TransferProgressWidget::finish(int result) {
    if (m_finished)
        return;
    m_finished = true;
    QDialog::done(result);
}

void TransferProgressWidget::reject() {
    // abortWork returns before finish sets the flag, so an end reported during it wins and this
    // result is dropped.
    if (!m_finished)
        finish(abortWork());
}

void TransferProgressWidget::queue(std::function<void()> call) {
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

void TransferProgressWidget::mousePressEvent(QMouseEvent* event) {
    m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    QDialog::mousePressEvent(event);
}

void TransferProgressWidget::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton)
        move(event->globalPosition().toPoint() - m_dragOffset);
    QDialog::mouseMoveEvent(event);
}
