#pragma once

#include <optional>
#include <string>
#include <vector>

#include "annot/AntObject.h"
#include "core/geometry/LineSegment.h"

/// The "%d:MINUS" key of item n, and the like.
std::string itemKey(int number, const char* key);
/// Logs that a list read from the section was cut to what hit codes can address.
void warnCutList(const std::string& section);

/// What the multi-segment measurements share: an open-ended list of items (each one segment,
/// or a pair of diameters) with a "minus" flag that makes it count negatively, one item added
/// per creation drag until the caller finishes the creation.
///
/// Segments are numbered through the list (item i / segmentsPerItem); hit codes and drag kinds
/// carry that number in their high 16 bits. The pending item, the one being dragged out, is
/// drawn and measured but never saved, exported, copied, mirrored or hit.
class AntSegmentList : public AntObject {
public:
    struct Item {
        LineSegment segments[2];
        bool minus = false;
    };

    /// Each drag adds one item: commits it when its first segment reaches 3 image pixels.
    /// 1 while the list holds an item, 0 (discard) for an empty list; never 2.
    int endCreateStep(ImageInfo* image, platform::gfx::Point point, int step) override;
    /// True when the list holds an item.
    bool finishCreate(platform::gfx::Point point) override;
    bool beginDrag(ImageInfo* image, platform::gfx::Point point, int handleCode) override;
    void drag(ImageInfo* image, platform::gfx::Point point) override;
    bool endDrag(ImageInfo* image, platform::gfx::Point point) override;
    void mirror(int width) override;
    /// Segments in list order, in the view at the current zoom: 4, 5 or 1 with the index.
    int hitTest(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    /// One POLYLINE item per stored segment.
    void writeGraphic(SFElementSet& set) const override;

    /// Every segment in effect with both ends inside the view rectangle.
    virtual bool isInsideRect(ImageInfo* image, const platform::gfx::Rect& area) const;
    /// The base fields and the stored items of the source; (dx, dy) in image pixels moves them.
    virtual void copy(const AntSegmentList& source, double factor, double dx, double dy);

    const std::vector<Item>& getItems() const { return m_items; }
    const std::optional<Item>& getPending() const { return m_pending; }
    int getSegmentCount() const { return static_cast<int>(m_items.size()) * m_perItem; }
    /// Appends an item (stored units) as a caller building the list directly.
    void addItem(const Item& item);
    /// Stored segment i of the list.
    const LineSegment& getStoredSegment(int index) const;
    /// Segment i with the drag in progress applied.
    virtual LineSegment getSegmentInEffect(int index) const;

    /// The most items a list holds: every segment must be addressable by a hit code.
    int maxItems() const;

protected:
    explicit AntSegmentList(int segmentsPerItem) : m_perItem(segmentsPerItem) {}

    /// Rebases the stored items to the image's zoom and starts a pending item at the point.
    void beginItem(ImageInfo* image, platform::gfx::Point point, bool minus);
    /// The pending item's first segment ends at the point.
    void dragItem(platform::gfx::Point point);
    /// The rest of the pending item's shape once its first segment has moved.
    virtual void shapePending() {}
    /// Segment i moved by a body drag or with a dragged end when it is the picked one.
    LineSegment movedSegment(int index) const;
    /// A segment's length in mm with both pixel spacings, else in pixels, over the scale rate.
    double lengthOf(const ImageInfo& image, const LineSegment& segment) const;
    /// Draws the pending item and every item in effect; each label once (labelEverySegment
    /// clear, after the first item) or at every segment.
    void drawItems(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
                   bool handles, int resultMode, bool labelEverySegment);
    /// Visits the stored items, then the pending one: the readers of the sums count it last.
    template <typename Visit> void forEachItem(Visit visit) const {
        for (const Item& item : m_items) {
            visit(item);
        }
        if (m_pending) {
            visit(*m_pending);
        }
    }
    /// Appends one term of a summary text: "-" before a minus term, "+" between the others.
    static void appendSummaryTerm(std::string& text, bool minus, const std::string& term);
    /// Appends items read through readItem(n, item) for n = 1, 2, … until it answers false.
    template <typename ReadItem> void readItems(const std::string& section, ReadItem readItem);

    std::vector<Item> m_items;
    std::optional<Item> m_pending;

private:
    LineSegment& storedSegment(int index);
    bool isPart(unsigned part) const { return part < static_cast<unsigned>(getSegmentCount()); }

    int m_perItem;
};

template <typename ReadItem> void AntSegmentList::readItems(const std::string& section, ReadItem readItem) {
    for (int n = 1;; ++n) {
        Item item;
        if (!readItem(n, item)) {
            return;
        }
        if (static_cast<int>(m_items.size()) >= maxItems()) {
            // Only an item past the last one kept is cut.
            warnCutList(section);
            return;
        }
        m_items.push_back(item);
    }
}
