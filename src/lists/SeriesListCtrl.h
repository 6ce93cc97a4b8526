#pragma once

#include <functional>

#include "lists/NumberedListCtrl.h"

class StudyListHost;

/// The list of the current study's series in the lower pane: numbered rows of the series
/// columns the settings name, sorted by series number at first; Enter and a double click show,
/// Ctrl+S saves.
class SeriesListCtrl : public NumberedListCtrl {
public:
    static constexpr int kControlId = 1001;
    /// Receives the commands the list posts to its parent (the series view).
    using CommandSink = std::function<void(int command)>;

    explicit SeriesListCtrl(StudyListHost& host, QWidget* parent = nullptr);
    /// Writes the column widths of a created list to the previous-value settings.
    ~SeriesListCtrl() override;

    bool create(QWidget* parent, const QRect& rect, int controlId);
    void setCommandSink(CommandSink sink) { m_commandSink = std::move(sink); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    StudyListHost& m_host;
    bool m_created = false;
    CommandSink m_commandSink;
};
