#pragma once

#include <QWidget>
#include <memory>

#include "lists/StudyViewRules.h"

class QPoint;
class SearchThumListBox;
class SeriesInfo;
class SeriesListCtrl;
class StudyListHost;

/// The lower pane of the main window: the current study's series list over the thumbnail
/// strip. It follows the search controller's hints (a new list or current study refills the
/// list, a new current series fills the strip), makes the selected series current, and opens
/// studies, series and images in the viewer on Enter, double click and menu command.
class SeriesView : public QWidget {
public:
    static constexpr int kSeriesMenu = 131;
    /// The series list's popup in the menu resource.
    static constexpr int kSeriesPopup = 1;
    static constexpr int kDefaultThumbnailSize = 100;

    explicit SeriesView(StudyListHost& host, QWidget* parent = nullptr);
    /// Writes the strip's switch and size to the previous-value settings.
    ~SeriesView() override;

    /// (Re)creates the series list and, the first time, the strip with its tooltip; then lays
    /// them out.
    bool createControls();
    bool layoutControls();
    /// Refills the series list from the current study.
    void refreshSeries();
    /// The search controller's update hints 101 to 104.
    void onUpdate(int hint);

    /// Runs a command of the view's own; false for any other.
    bool onCommand(int command);
    studyview::CommandState commandState(int command) const;
    /// The context menu at the list position (viewport coordinates).
    void onListRightClick(const QPoint& position);
    /// A double click on the thumbnail at the index.
    void onThumbnailDoubleClick(int index);

    bool showsThumbnails() const { return m_showThumbnails; }
    /// The strip on or off (the main window's thumbnail command), then a new layout.
    void setShowThumbnails(bool show);
    int thumbnailSize() const { return m_thumbnailSize; }
    SeriesListCtrl* listCtrl() const { return m_seriesList.get(); }
    SearchThumListBox* thumbnailList() const { return m_thumbnailList.get(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class ToolTip;

    void selectionChanged();
    void selectCurrentSeries();
    void onShowSeries();
    void onEditProtocol();
    std::vector<SeriesInfo*> selectedSeries() const;

    StudyListHost& m_host;
    std::unique_ptr<SeriesListCtrl> m_seriesList;
    bool m_showThumbnails = true;
    int m_thumbnailSize = kDefaultThumbnailSize;
    std::unique_ptr<SearchThumListBox> m_thumbnailList;
    std::unique_ptr<ToolTip> m_toolTip;
    bool m_selectionPending = false;
};
