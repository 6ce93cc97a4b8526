#pragma once

#include <memory>
#include <string>
#include <vector>

#include "annot/AntObject.h"
#include "annot/Cloneable.h"

class MeasureProduct;

/// An ellipse given by its two axes, each a segment between two points of the outline, held
/// perpendicular and crossing at their middles. The first axis is dragged out (a circle
/// follows); afterwards either axis end slides along its axis (Shift turns the ellipse), the
/// body moves it and the corners of its bounding box turn it. It measures both axes and their
/// product.
class AntEllipse : public Cloneable<AntEllipse, AntObject> {
public:
    AntEllipse();
    ~AntEllipse() override;

    bool transform(double angle, double dx, double dy) override;
    std::string getTypeName() const override { return "ellipse"; }
    void saveIni(IniFile& ini, const std::string& section) const override;
    bool loadIni(IniFile& ini, const std::string& section) override;
    void writeXml(ZubStream& stream) const override;
    void beginCreate(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    void dragCreate(ImageInfo* image, platform::gfx::Point point, int step) override;
    /// 0 for a first axis shorter than 4 image pixels, else 2.
    int endCreateStep(ImageInfo* image, platform::gfx::Point point, int step) override;
    bool beginDrag(ImageInfo* image, platform::gfx::Point point, int handleCode) override;
    void drag(ImageInfo* image, platform::gfx::Point point) override;
    bool endDrag(ImageInfo* image, platform::gfx::Point point) override;
    void mirror(int width) override;
    /// Ends 4 and 5, bodies 1 (the second axis with part 1), bounding-box corners 7 to 10.
    int hitTest(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    bool isInside(const platform::gfx::Rect& area) const override;
    void draw(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
              int drawValue, bool handles, int resultMode, int step) override;
    void clearResultText() override;
    MeasureResult* getMeasureResult(ImageInfo* image, int mode) override;
    void writeGraphic(SFElementSet& set) const override;

    virtual void copy(const AntEllipse& source, double factor, double dx, double dy);
    LineSegment getAxisInEffect(int index) const;
    /// The longer axis's direction (radians) for its own index, turned a quarter for the other.
    double getAxisAngle(int index) const;
    LineSegment perpendicularAxis(platform::gfx::Point centre) const;
    LineSegment slideAxisEnd(const LineSegment& axis, double angle, platform::gfx::Point point,
                             int code) const;
    void makePerpendicular();
    /// The bounding box of the 360 outline points; kept for the last axes asked about.
    platform::gfx::Rect getBounds(const LineSegment& first, const LineSegment& second) const;
    /// The outline points of the presentation-state export.
    static std::vector<platform::gfx::Point> outlinePoints(const LineSegment& first,
                                                           const LineSegment& second);

    const LineSegment& getFirstAxis() const { return m_firstAxis; }
    const LineSegment& getSecondAxis() const { return m_secondAxis; }
    void setAxes(const LineSegment& first, const LineSegment& second);

private:
    /// Which axis is the longer: 0 when the first is strictly longer, else 1.
    int longerAxis() const;
    const LineSegment& axis(int index) const { return index == 0 ? m_firstAxis : m_secondAxis; }
    LineSegment& axis(int index) { return index == 0 ? m_firstAxis : m_secondAxis; }

    LineSegment m_firstAxis;
    LineSegment m_secondAxis;
    double m_dragAngle = 0;
    double m_otherAxisLength = 0;
    platform::gfx::Point m_rotationCenter{};
    std::unique_ptr<MeasureProduct> m_result;
    // The bounds of the last axes asked about: hit tests run on every mouse move.
    mutable LineSegment m_boundsFirst;
    mutable LineSegment m_boundsSecond;
    mutable platform::gfx::Rect m_bounds{};
    mutable bool m_boundsKnown = false;
};
