#pragma once

#include <map>

#include "lists/TransferProgressWidget.h"

class CHandlingFTPDlg;
class CProgressBarEx;
class QPushButton;

/// The FTP transfer dialog (template 170) on screen over a CHandlingFTPDlg: one bar per stage
/// (fetching, packing, FTP transfer) under its label, and Abort. The workers' reports arrive as
/// queued calls only. No caption: the body drags the window. Enter does nothing.
class HandlingFtpDlgWidget : public TransferProgressWidget {
public:
    static constexpr int kAbortId = 2;

    HandlingFtpDlgWidget(QWidget* parent, CHandlingFTPDlg& work);
    ~HandlingFtpDlgWidget() override;

    /// Opens the work and shows the dialog until the workers ended or the user aborted.
    int exec() override;
    /// The workers' reports, queued to this thread.
    void step(int stage, int position, const std::string& text) override;
    void finished(bool succeeded) override;

    /// The bar of a stage (CHandlingFTPDlg::kFetchBar ...).
    CProgressBarEx* bar(int id) const;
    QPushButton* abortButton() const { return m_abort; }

protected:
    /// Abort and Escape: every worker is stopped and joined.
    int abortWork() override;

private:
    void build();

    CHandlingFTPDlg& m_work;
    std::map<int, CProgressBarEx*> m_bars;
    QPushButton* m_abort = nullptr;
};
