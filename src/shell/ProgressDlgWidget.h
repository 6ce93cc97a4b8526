#pragma once

#include <QDialog>
#include <memory>

#include "shell/ProgressDlg.h"

class CProgressBarEx;
class QLabel;

/// The progress dialog on screen (template 174): the task title, the owner-drawn bar with the
/// position, maximum and percentage, and Cancel. The dialog is dragged by any point of it;
/// Enter does nothing and Escape cancels, as the Cancel button does.
class ProgressDlgWidget : public QDialog, public ProgressView {
public:
    static constexpr int kTemplate = 174;
    static constexpr int kTitleId = 2003;
    static constexpr int kBarId = 2004;

    explicit ProgressDlgWidget(QWidget* parent = nullptr);
    ~ProgressDlgWidget() override;

    /// Makes one widget per dialog over the parent (null: a top-level window).
    static ProgressViewMaker maker(QWidget* parent);

    // ---- ProgressView ----
    void open(ProgressDlg& dialog, const std::string& title, int itemCount) override;
    void setPosition(int position) override;
    void pump(std::chrono::milliseconds timeout) override;
    void close(int result) override;

    CProgressBarEx* bar() const { return m_bar; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    ProgressDlg* m_dialog = nullptr;
    QLabel* m_title = nullptr;
    CProgressBarEx* m_bar = nullptr;
    QPoint m_grab;
};
