#pragma once

#include <memory>
#include <string>

#include "annot/AntObject.h"
#include "core/geometry/LineSegment.h"
#include "records/image/ImageAttribute.h"
#include "records/image/ImageHeader.h"
#include "records/study/ImageInfo.h"

namespace annottest {

/// An annotation kind of the tests: a base object that names its type, counts its draws and
/// writes a few graphic items, with the protected fields in reach.
class TestAnt : public AntObject {
public:
    explicit TestAnt(std::string type = "line") : m_type(std::move(type)) {}

    std::unique_ptr<AntObject> clone() const override {
        auto copy = std::make_unique<TestAnt>(m_type);
        copy->copyFrom(*this, 0, 0, 0);
        return copy;
    }
    std::string getTypeName() const override { return m_type; }
    void draw(bool, platform::gfx::Dc*, ImageInfo*, MeasureLabelFormatter*, int, bool, int, int) override {
        ++draws;
    }
    void writeGraphic(SFElementSet& set) const override {
        addLineGraphic(set, LineSegment(10, 20, 30, 40));
        addPolylineGraphic(set, {{2, 4}, {6, 8}, {10, 12}}, true);
        addPolylineGraphic(set, {}, false);
        addEllipseGraphic(set, {0, 0, 40, 20});
        addTextGraphic(set, {8, 6}, "note", 2);
    }

    using AntObject::m_captionRect;
    using AntObject::m_center;
    using AntObject::m_degree;
    using AntObject::m_dragSegment;
    using AntObject::m_fontSize;
    using AntObject::m_fRate;
    using AntObject::m_jscale;
    using AntObject::m_lineWidth;
    using AntObject::m_marked;
    using AntObject::m_rate;
    using AntObject::m_resultAlign;
    using AntObject::m_resultAnchor;
    using AntObject::m_resultLeave;
    using AntObject::m_resultOffset;
    using AntObject::m_resultRect;
    using AntObject::m_wRate;

    int draws = 0;

private:
    std::string m_type;
};

/// An image record of the given size shown at a fixed zoom, with an optional magnification,
/// rotation and mirror, in a view box of twice its zoomed size.
inline std::unique_ptr<ImageInfo> imageAt(double zoom, double magnification = 1.0, int rotation = 0,
                                          bool mirrored = false, int width = 200, int height = 100) {
    auto image = std::make_unique<ImageInfo>(nullptr, false, 0);
    image->setStoredSize(width, height);
    image->setZoom(0, zoom, true);
    if (magnification != 1.0) {
        image->setAttribute(ImageAttribute::Modality, "CR"); // makes the attribute header
        image->setHeaderMode(ImageInfo::kAttributeHeaderMode);
        image->getAttributeHeader()->magnification = magnification;
    }
    image->setRotation(rotation, mirrored);
    return image;
}

} // namespace annottest
