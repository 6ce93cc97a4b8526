#pragma once

#include "lists/TransferProgressWidget.h"

class CMovingDlg;
class CProgressBarEx;
class QLabel;
class QPushButton;

/// The DICOM transfer progress dialog (template 167) on screen: a bar, the status line and
/// Abort, over the work of a CMovingDlg. The worker's reports arrive as queued calls, so the
/// user-interface thread never waits for the worker except in Abort, where the worker cannot
/// wait for it. No caption: the body drags the window. Enter does nothing.
class MovingDlgWidget : public TransferProgressWidget {
public:
    static constexpr int kAbortId = 2;
    static constexpr int kProgressId = 2004;
    static constexpr int kStatusId = 2003;

    MovingDlgWidget(QWidget* parent, CMovingDlg& work);
    ~MovingDlgWidget() override;

    /// Shows the dialog, starts the worker and returns IDOK or IDCANCEL when it ended.
    int exec() override;
    /// The dialog as it opens, before the worker reports: the title, the preparing text, an
    /// empty bar, centred.
    void showStart();
    /// The worker's reports, queued to this thread.
    void step(int bar, int position, const std::string& text) override;
    void finished(bool succeeded) override;

    CProgressBarEx* progressBar() const { return m_bar; }
    QLabel* statusText() const { return m_status; }
    QPushButton* abortButton() const { return m_abort; }

protected:
    /// Abort and Escape: the worker is stopped and joined.
    int abortWork() override;

private:
    void build();
    /// Centred on the parent, or on the mouse cursor without one.
    void placeCentred();

    CMovingDlg& m_work;
    CProgressBarEx* m_bar = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_abort = nullptr;
};
