#pragma once

#include <QDialog>
#include <QPoint>
#include <functional>

#include "transfer/TransferProgress.h"

/// What the two transfer progress dialogs share on screen: no caption, so the body drags the
/// window; Enter does nothing; Abort and Escape stop the work (which joins its workers) and end
/// the dialog; the work reports to the dialog, whose calls queue, and its end ends it once.
class TransferProgressWidget : public QDialog, public TransferProgress {
public:
    explicit TransferProgressWidget(QWidget* parent);

    void reject() override;
    void accept() override {}
    /// Ends the dialog with the result, once.
    void finish(int result);

protected:
    /// Stops the work and returns the dialog's result (IDCANCEL).
    virtual int abortWork() = 0;
    /// Runs a call on this dialog's thread later; dropped once the dialog is gone.
    void queue(std::function<void()> call);
    void startRun() { m_finished = false; }

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QPoint m_dragOffset;
    bool m_finished = false;
};
