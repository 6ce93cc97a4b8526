#pragma once

#include <QListView>
#include <functional>
#include <memory>
#include <string>

#include "core/desktop/BmpDC.h"

class ImageInfo;
class SeriesInfo;
class StudyInfo;
class StudyListHost;
class TreeItem;

namespace platform::gfx {
class Dc;
}

/// The tooltip the series view keeps for the thumbnail strip. The strip tells it when the
/// thumbnail under the mouse changes; it asks the strip for the text (getToolTipText).
class ThumbToolTip {
public:
    virtual ~ThumbToolTip() = default;
    /// The mouse left every thumbnail: hide the tip.
    virtual void pop() = 0;
    /// The mouse moved onto another thumbnail: show its text.
    virtual void update() = 0;
};

/// The horizontal strip of square thumbnails under the series list: one per series of a study,
/// or one per image of a series (one for a movie series). Images are fetched the first time
/// their item is painted; studies whose images the client cannot fetch cheaply (DICOM peers,
/// DICOMweb servers without client thumbnails) show the download picture instead. The items
/// carry no data: a count-only model, each item composed off screen through gfx::Dc by index.
class SearchThumListBox : public QListView {
public:
    static constexpr int kControlId = 1002;
    /// Buffer size of the server requests of a thumbnail fetch.
    static constexpr int kReadBufferSize = 4096;
    /// The tooltip request's buffer holds 79 bytes and its end.
    static constexpr std::size_t kToolTipBytes = 79;
    /// Receives the index of a double-clicked thumbnail (the selection's).
    using DoubleClickSink = std::function<void(int index)>;

    SearchThumListBox(StudyListHost& host, int itemSize, bool interpolate, QWidget* parent = nullptr);
    ~SearchThumListBox() override;

    /// Makes the strip a child of the parent at the rectangle, not yet visible.
    bool create(QWidget* parent, const QRect& rect, int controlId);
    /// Shows the thumbnails of a study (one per series) or a series; null shows nothing.
    void setItem(TreeItem* item);
    TreeItem* shownItem() const { return m_shownItem; }
    int count() const;
    int itemSize() const { return m_itemSize; }
    bool interpolates() const { return m_interpolate; }

    /// The image the item stands for; null when there is none, and for a DICOM peer's series.
    ImageInfo* getImageAt(int index) const;
    /// The text of the thumbnail under the cursor (screen coordinates): the image's error
    /// text, else its tooltip; empty outside the strip, without items or without an image. At
    /// most 79 bytes, cut at a whole UTF-8 character.
    std::string getToolTipText(const QPoint& globalCursor) const;
    void setToolTip(ThumbToolTip* toolTip) { m_toolTip = toolTip; }
    void setDoubleClickSink(DoubleClickSink sink) { m_doubleClickSink = std::move(sink); }
    /// The selected item, -1 for none.
    int selectedIndex() const;
    void setSelectedIndex(int index);

    /// Composes one item as a paint does (fetching its image when needed) and answers the
    /// off-screen surface that holds it.
    const BmpDC& drawItem(int index, bool selected);

protected:
    /// Draws over a thumbnail image after it was drawn; nothing here.
    virtual void drawOverlay(platform::gfx::Dc* dc, ImageInfo& image, int width, int height);

    void wheelEvent(QWheelEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    class CountModel;
    class ItemDelegate;

    StudyInfo* shownStudy() const;
    /// The series and image of an item, as the drawing finds them.
    SeriesInfo* seriesAt(int index) const;
    ImageInfo* imageOf(SeriesInfo* series, int index) const;
    bool showsRemotePicture(const StudyInfo& study) const;
    /// Fetches the image for display; failures become its bitmap or its error.
    void fetchImage(ImageInfo& image);
    void drawImageItem(platform::gfx::Dc* dc, int index, int width, int height);
    void drawSelection(platform::gfx::Dc* dc, int width, int height);
    void hoverTo(int index);

    StudyListHost& m_host;
    int m_itemSize;
    bool m_interpolate;
    BmpDC m_offscreen;
    TreeItem* m_shownItem = nullptr;
    ThumbToolTip* m_toolTip = nullptr;
    int m_hoverIndex = -1;
    int m_wheelRemainder = 0;
    DoubleClickSink m_doubleClickSink;
    std::unique_ptr<CountModel> m_model;
    std::unique_ptr<ItemDelegate> m_delegate;
};
