#pragma once

#include <QDialog>
#include <QImage>

#include "platform/ui/LayoutCheck.h"

class CAboutDlg;

/// The about box on screen: the picture stretched into its place, the version text centred
/// below it in the box's font, an etched line and the Close button, on light grey. A press on
/// the picture drags the box as its caption would. The dialog is started (onInitDialog) by the
/// caller. The version text it paints is listed for the layout check.
class AboutDlgWidget : public QDialog, public platform::ui::DrawnTexts {
public:
    explicit AboutDlgWidget(CAboutDlg& dialog, QWidget* parent = nullptr);
    ~AboutDlgWidget() override;

    /// Shows the box modally until it is closed.
    static void runModal(CAboutDlg& dialog, QWidget* parent = nullptr);

    std::vector<platform::ui::DrawnText> drawnTexts() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void done(int result) override;

private:
    CAboutDlg& m_dialog;
    QImage m_picture;
    bool m_dragging = false;
    QPoint m_grab;
};
