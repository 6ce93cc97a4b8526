/*
 * Draws a horizontal strip of thumbnails for a study or a series and reports hover and double
 * clicks to its owner. setItem turns the shown item into a bare count for the model; from then on
 * an index is the only link between a row and its picture. A paint goes from the delegate to
 * drawItem, which finds the image through seriesAt and imageOf, fetches it and composes it in
 * m_offscreen, a surface shared by all items. After setItem, m_shownItem is null whenever the
 * strip is empty, and the lookups rely on that. Mouse and wheel handlers use the same lookups, so
 * a row means the same image everywhere.
 */
#include "lists/SearchThumListBox.h"

#include <QAbstractListModel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QWheelEvent>
#include <exception>

#include "core/desktop/CBitmapEx.h"
#include "core/files/LogWriter.h"
#include "core/text/TextUtil.h"
#include "dicom/CTagDic.h"
#include "imagerec/ImageSource.h"
#include "lists/StudyListHost.h"
#include "lists/ThumbnailIcons.h"
#include "platform/gfx/Paint.h"
#include "platform/ui/PainterDc.h"
#include "records/study/ImageClassRules.h"
#include "records/study/ImageInfo.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"

namespace gfx = platform::gfx;

namespace {

// Qt reports wheel turns in eighths of a degree; a common mouse wheel moves 15 degrees per notch,
// and 15 * 8 = 120.
constexpr int kWheelNotch = 120;
const gfx::ColorRef kBlack = gfx::makeRgb(0, 0, 0);
const gfx::ColorRef kSelectionColour = gfx::makeRgb(200, 200, 200);
/// The SOP class kinds of documents (waveforms, reports, PDF, RT and the like): never fetched.
constexpr int kFirstDocumentKind = 1;
constexpr int kLastDocumentKind = 11;

// Both ends of the range count as documents, so kinds 1 and 11 are documents while 0 and 12 are
// not. Without a dictionary nothing is taken for a document, and fetchImage then asks for a
// thumbnail as for any other image.
bool isDocumentSopClass(const CTagDic* dictionary, const std::string& sopClassUid) {
    if (dictionary == nullptr) {
        return false;
    }
    const int kind = dictionary->getSOPClassKind(sopClassUid);
    return kind >= kFirstDocumentKind && kind <= kLastDocumentKind;
}

/// A dictionary for fetches while the application has none loaded (its built-in tables).
const CTagDic& fallbackDictionary() {
    // Built on the first call and kept until the program ends, so a load request may hold a
    // reference to it.
    static const CTagDic dictionary;
    return dictionary;
}

} // namespace

/// The strip's items are a count; their contents are found by index.
class SearchThumListBox::CountModel : public QAbstractListModel {
public:
    // A valid parent is an item of the strip, and items have no children; this keeps the model a
    // flat list.
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : m_count; }
    QVariant data(const QModelIndex&, int) const override { return {}; }
    void setCount(int count) {
        // The reset makes the view drop its selection, current index and layout, so none of them
        // can point past the new count.
        beginResetModel();
        m_count = count;
        endResetModel();
    }

private:
    int m_count = 0;
};

/// Paints an item by composing it in the strip's off-screen surface and copying it in one go.
class SearchThumListBox::ItemDelegate : public QStyledItemDelegate {
public:
    explicit ItemDelegate(SearchThumListBox& strip) : m_strip(strip) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The returned surface is overwritten by the next item drawn, so it has to be copied to
        // the painter before this method returns.
        const BmpDC& surface = m_strip.drawItem(index.row(), (option.state & QStyle::State_Selected) != 0);
        // The bitmap is null when the surface could not be set up; the item's area is then left as
        // the view painted it.
        if (!surface.bitmap().isNull()) {
            painter->drawImage(option.rect.topLeft(), platform::ui::wrapBitmap(surface.bitmap()));
        }
    }
    // The same square for each row, which setUniformItemSizes in the strip's constructor depends
    // on.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {m_strip.m_itemSize, m_strip.m_itemSize};
    }

private:
    SearchThumListBox& m_strip;
};

// The delegate receives a strip that is still being built, which works because it just stores the
// reference. The strip stays hidden until its owner lays it out and shows it.
SearchThumListBox::SearchThumListBox(StudyListHost& host, int itemSize, bool interpolate, QWidget* parent)
    : QListView(parent), m_host(host), m_itemSize(itemSize), m_interpolate(interpolate),
      m_model(std::make_unique<CountModel>()), m_delegate(std::make_unique<ItemDelegate>(*this)) {
    thumbicons::registerAll();
    setObjectName(QStringLiteral("1002"));
    setModel(m_model.get());
    setItemDelegate(m_delegate.get());
    setFlow(QListView::LeftToRight);
    setWrapping(false);
    setUniformItemSizes(true);
    setSpacing(0);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The bar is shown even when all items fit, because the owner takes its height off the strip's
    // height to get the item size. A bar that came and went would change the room left for the
    // items.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Without tracking, Qt sends move events only while a button is held, and hoverTo would miss
    // plain hovering.
    setMouseTracking(true);
    QPalette black = palette();
    black.setColor(QPalette::Base, Qt::black);
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
    hide();
}

SearchThumListBox::~SearchThumListBox() {
    // The view lets go of its model and delegate before they go.
    setModel(nullptr);
    setItemDelegate(nullptr);
}

// The parent is set before the geometry because the rectangle is in the parent's coordinates. The
// id replaces the object name given by the constructor.
bool SearchThumListBox::create(QWidget* parent, const QRect& rect, int controlId) {
    setParent(parent);
    setObjectName(QString::number(controlId));
    setGeometry(rect);
    hide();
    return true;
}

int SearchThumListBox::count() const {
    return m_model->rowCount(QModelIndex());
}

// Pointers are compared, so passing the item already shown keeps the selection and the scroll
// position. An item without children or images is not remembered: m_shownItem stays null, and the
// same item is counted again on the next call.
void SearchThumListBox::setItem(TreeItem* item) {
    if (item == m_shownItem) {
        return;
    }
    m_model->setCount(0);
    m_shownItem = nullptr;
    // Forgetting the hovered index lets the first mouse move over the new content update the
    // tooltip, even if it lands on the same index as before.
    m_hoverIndex = -1;
    if (item == nullptr) {
        return;
    }
    int items = 0;
    if (item->getKind() == kRecordSeries) {
        const auto* series = static_cast<const SeriesInfo*>(item);
        // A movie series gets a single thumbnail however many images it has: 240 images give 1
        // item for a movie and 240 items otherwise.
        items = isMovieSeries(series) ? 1 : series->getImageCount();
    } else {
        items = static_cast<int>(static_cast<const StudyInfo*>(item)->getChildCount());
    }
    if (items != 0) {
        // The item is set before the count, so whatever the model reset sets off already finds
        // what the rows stand for.
        m_shownItem = item;
        m_model->setCount(items);
    }
}

// For a series strip the study is the parent of the shown series. Null means that nothing is
// shown.
StudyInfo* SearchThumListBox::shownStudy() const {
    if (m_shownItem == nullptr) {
        return nullptr;
    }
    if (m_shownItem->getKind() == kRecordSeries) {
        return static_cast<StudyInfo*>(m_shownItem->getParent());
    }
    return static_cast<StudyInfo*>(m_shownItem);
}

// In a series strip each non-negative index gives the shown series itself, since the index counts
// images there. In a study strip the index is the series' position. Negative indexes stop here,
// before the cast to unsigned would turn -1 into a huge number.
SeriesInfo* SearchThumListBox::seriesAt(int index) const {
    if (m_shownItem == nullptr || index < 0) {
        return nullptr;
    }
    if (m_shownItem->getKind() == kRecordSeries) {
        return static_cast<SeriesInfo*>(m_shownItem);
    }
    return static_cast<StudyInfo*>(m_shownItem)->getSeries(static_cast<unsigned>(index));
}

// Takes the series that seriesAt found for the same index. A series that is not null implies that
// m_shownItem is set and the index is not negative, so neither is checked again. In a study strip
// the index has done its work by choosing the series, whose own thumbnail image is returned.
ImageInfo* SearchThumListBox::imageOf(SeriesInfo* series, int index) const {
    if (series == nullptr) {
        return nullptr;
    }
    if (m_shownItem->getKind() == kRecordSeries) {
        return index < series->getImageCount() ? series->getImage(static_cast<unsigned>(index)) : nullptr;
    }
    return series->getThumbnailImage(false);
}

ImageInfo* SearchThumListBox::getImageAt(int index) const {
    const StudyInfo* study = shownStudy();
    if (study == nullptr || study->getSourceKind() == kSourceDicomPeer) {
        return nullptr;
    }
    return imageOf(seriesAt(index), index);
}

// True for studies whose items all get the download picture; drawItem then skips the image lookup
// and the fetch.
bool SearchThumListBox::showsRemotePicture(const StudyInfo& study) const {
    return study.getSourceKind() == kSourceDicomPeer ||
           (study.getSourceKind() == kSourceDicomWeb && study.lacksClientThumbnails());
}

// Drawing ------------------------------------------------------------------------------------

const BmpDC& SearchThumListBox::drawItem(int index, bool selected) {
    const int width = m_itemSize;
    const int height = m_itemSize;
    m_offscreen.create(width, height);
    gfx::Dc* dc = m_offscreen.getDC();
    // With a negative index the surface is returned just as created, without the black ground.
    if (dc == nullptr || index < 0) {
        return m_offscreen;
    }
    dc->fillRect(gfx::Rect{0, 0, width, height}, kBlack);
    const StudyInfo* study = shownStudy();
    if (study != nullptr && showsRemotePicture(*study)) {
        thumbicons::remoteStudy().drawCenter(dc, 0, 0, width, height, 0);
    } else {
        drawImageItem(dc, index, width, height);
    }
    if (selected) {
        drawSelection(dc, width, height);
    }
    // The delegate reads the bitmap directly and not through the Dc, so drawing has to be finished
    // before the surface is handed out.
    dc->flush();
    return m_offscreen;
}

void SearchThumListBox::drawImageItem(gfx::Dc* dc, int index, int width, int height) {
    SeriesInfo* series = seriesAt(index);
    ImageInfo* image = imageOf(series, index);
    // An image that already carries an error is not fetched again, so a failed thumbnail does not
    // repeat its request on each repaint.
    if (shownStudy() == nullptr || image == nullptr || image->getErrorCode() != 0) {
        thumbicons::noImage().drawCenter(dc, 0, 0, width, height, 0);
        return;
    }
    fetchImage(*image);
    // Only the bitmap or the decoded image stays in memory.
    image->releaseDicom();
    // The error is checked a second time because fetchImage may just have set it.
    if (image->getErrorCode() != 0) {
        thumbicons::noImage().drawCenter(dc, 0, 0, width, height, 0);
        return;
    }
    image->drawBitmap(dc, width, height, -1, m_interpolate);
    drawOverlay(dc, *image, width, height);
}

// Loads by one of three routes: a split frame as full DICOM pixels, a document class not at all,
// and everything else as a thumbnail. Standard exceptions end here, since a paint event is no
// place to let them escape. The caller learns of a failure from the image's error code.
void SearchThumListBox::fetchImage(ImageInfo& image) {
    const CTagDic* dictionary = m_host.tagDictionary();
    const std::string& sopClass = image.getAttribute(ImageAttribute::SopClassUid);
    try {
        ImageLoadRequest request{image, dictionary ? *dictionary : fallbackDictionary()};
        request.bufferSize = kReadBufferSize;
        // With the log, a thumbnail's request and its failure (the URL, the server's refusal)
        // are written too, not only a split frame's.
        request.log = m_host.logger();
        // Split frames are tested first, so they are loaded even when their SOP class counts as a
        // document.
        if (image.isSplitFrame()) {
            request.imageType = ImageLoadRequest::kDicomPixels;
            ImageSource::current()->loadImage(request);
        } else if (isDocumentSopClass(dictionary, sopClass)) {
            if (LogWriter* log = m_host.logger()) {
                log->writeFormat(LOG_DEBUG, "Don't search thumnail of document type:[SopClassUid=%s]",
                                 sopClass.c_str());
            }
        } else {
            request.imageType = ImageLoadRequest::kThumbnail;
            ImageSource::current()->loadImage(request);
        }
        // Reached after a skipped document as well as after a load that brought no picture. The
        // icon of the SOP class then stands in; if the host has none, the image stays empty and no
        // error is set here.
        if (!image.hasImage() && !image.hasBitmapOrImage()) {
            if (CBitmapEx* icon = m_host.sopClassBitmap(sopClass)) {
                image.setBitmap(icon, false);
            }
        }
    } catch (const std::exception& e) {
        // An icon takes precedence over the error text. The exception's message is kept only when
        // there is no icon; drawImageItem then shows the no-image picture and the tooltip can give
        // the reason.
        if (CBitmapEx* icon = m_host.sopClassBitmap(sopClass)) {
            image.setBitmap(icon, false);
        } else {
            image.setError(1, e.what());
        }
    }
}

// The frame leaves two pixels free on each side. For an item of 83 pixels, numbered 0 to 82, the
// corners lie at 2 and 83 - 3 = 80. The last line returns to the start to close the square.
void SearchThumListBox::drawSelection(gfx::Dc* dc, int width, int height) {
    gfx::Path frame;
    frame.moveTo({2, 2});
    frame.lineTo({static_cast<double>(width - 3), 2});
    frame.lineTo({static_cast<double>(width - 3), static_cast<double>(height - 3)});
    frame.lineTo({2, static_cast<double>(height - 3)});
    frame.lineTo({2, 2});
    gfx::Pen pen;
    pen.color = kSelectionColour;
    pen.width = 1;
    pen.dashes = gfx::dashPattern(gfx::PS_DOT);
    dc->strokePath(frame, pen);
}

// Called after the image is drawn and before the selection frame, so what an override draws lies
// beneath the frame. Items with the no-image or download picture do not get here.
void SearchThumListBox::drawOverlay(gfx::Dc*, ImageInfo&, int, int) {}

// Selection, mouse and tooltips ---------------------------------------------------------------

int SearchThumListBox::selectedIndex() const {
    const QModelIndexList rows = selectionModel() ? selectionModel()->selectedIndexes() : QModelIndexList();
    return rows.isEmpty() ? -1 : rows.front().row();
}

// An index outside 0 to count() - 1 clears the selection, so -1 from selectedIndex can be passed
// back in. Otherwise the current index moves along with the selection.
void SearchThumListBox::setSelectedIndex(int index) {
    if (index < 0 || index >= count()) {
        selectionModel()->clearSelection();
        return;
    }
    selectionModel()->setCurrentIndex(m_model->index(index), QItemSelectionModel::ClearAndSelect);
}

// The cursor is checked against the whole widget first and then mapped to the viewport, because
// indexAt expects viewport coordinates. The image comes from imageOf and not from getImageAt, so
// the items of a DICOM peer's study can have a text too.
std::string SearchThumListBox::getToolTipText(const QPoint& globalCursor) const {
    if (m_shownItem == nullptr || !rect().contains(mapFromGlobal(globalCursor))) {
        return {};
    }
    const QModelIndex item = indexAt(viewport()->mapFromGlobal(globalCursor));
    if (!item.isValid()) {
        return {};
    }
    const ImageInfo* image = imageOf(seriesAt(item.row()), item.row());
    if (image == nullptr) {
        return {};
    }
    const std::string text = image->getErrorCode() != 0
                                 ? image->getLastError()
                                 : image->getToolTipText(m_shownItem->getKind() == kRecordSeries);
    // The extra zeroed byte keeps the text terminated even when all 79 bytes are used.
    char buffer[kToolTipBytes + 1] = {};
    util::safeCopy(buffer, text.c_str(), kToolTipBytes);
    return buffer;
}

// Tells the tooltip about changes only, so moving the mouse within one thumbnail does not show the
// tip anew. The index is recorded even while no tooltip is set.
void SearchThumListBox::hoverTo(int index) {
    if (index == m_hoverIndex) {
        return;
    }
    m_hoverIndex = index;
    if (m_toolTip == nullptr) {
        return;
    }
    if (index == -1) {
        m_toolTip->pop();
    } else {
        m_toolTip->update();
    }
}

void SearchThumListBox::mouseMoveEvent(QMouseEvent* event) {
    const QModelIndex item = indexAt(event->position().toPoint());
    // Empty space beside the last thumbnail has no valid index and counts as -1, which hides the
    // tip.
    hoverTo(item.isValid() ? item.row() : -1);
    QListView::mouseMoveEvent(event);
}

void SearchThumListBox::leaveEvent(QEvent* event) {
    // The mouse can leave straight from a thumbnail without crossing empty space, so the tip is
    // hidden here as well.
    hoverTo(-1);
    QListView::leaveEvent(event);
}

void SearchThumListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    QListView::mouseDoubleClickEvent(event);
    // Read after the base class has handled the event, and taken from the selection rather than
    // from the mouse position.
    const int index = selectedIndex();
    if (index >= 0 && m_doubleClickSink) {
        m_doubleClickSink(index);
    }
}

// In a study strip the wheel does not scroll: it turns through the images of the selected series,
// one per notch. The strip itself is then moved with its scroll bar.
void SearchThumListBox::wheelEvent(QWheelEvent* event) {
    if (m_shownItem == nullptr || m_shownItem->getKind() == kRecordSeries) {
        // A series strip scrolls.
        QListView::wheelEvent(event);
        return;
    }
    // Turning the wheel away from the user moves towards the first image.
    m_wheelRemainder += event->angleDelta().y();
    // Fine wheels send parts of a notch, which add up across events. Three turns of 50 give 50,
    // 100 and 150; the third yields one step of -1 and leaves 30 for the next event.
    int steps = 0;
    while (m_wheelRemainder >= kWheelNotch) {
        m_wheelRemainder -= kWheelNotch;
        --steps;
    }
    while (m_wheelRemainder <= -kWheelNotch) {
        m_wheelRemainder += kWheelNotch;
        ++steps;
    }
    // Accepted even when no step results, so that the parent does not scroll on a partial notch.
    event->accept();
    const int index = selectedIndex();
    SeriesInfo* series = seriesAt(index);
    // Without a selection the index is -1 and seriesAt answers null, so the turn has no effect.
    if (steps == 0 || series == nullptr) {
        return;
    }
    if (series->moveThumbnail(steps)) {
        // Only the selected item is painted again, and that paint fetches the newly chosen image.
        viewport()->repaint(visualRect(m_model->index(index)));
    }
}
