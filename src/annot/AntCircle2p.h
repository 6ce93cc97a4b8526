#pragma once

#include <memory>
#include <string>

#include "annot/AntObject.h"
#include "annot/Cloneable.h"
#include "image/ShutterShape.h"

/// A circle given by its centre (the segment's first end, CENTER) and a point of its outline
/// (the second end, OUTER), made in one drag from the centre outwards.
class AntCircle2p : public Cloneable<AntCircle2p, AntObject> {
public:
    /// The handle kinds of the centre and of the outer point.
    static constexpr int kCentreHandle = 17;
    static constexpr int kOuterHandle = 18;

    AntCircle2p() = default;

    bool transform(double angle, double dx, double dy) override;
    std::string getTypeName() const override { return "circle2p"; }
    void saveIni(IniFile& ini, const std::string& section) const override;
    bool loadIni(IniFile& ini, const std::string& section) override;
    void writeXml(ZubStream& stream) const override;
    void beginCreate(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    void dragCreate(ImageInfo* image, platform::gfx::Point point, int step) override;
    /// 0 when the centre and the outer point meet in image pixels, else 2.
    int endCreateStep(ImageInfo* image, platform::gfx::Point point, int step) override;
    bool beginDrag(ImageInfo* image, platform::gfx::Point point, int handleCode) override;
    bool endDrag(ImageInfo* image, platform::gfx::Point point) override;
    void mirror(int width) override;
    int hitTest(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    bool isInside(const platform::gfx::Rect& area) const override;
    bool snapPoint(platform::gfx::Point& point) const override;
    void draw(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
              int drawValue, bool handles, int resultMode, int step) override;
    void writeGraphic(SFElementSet& set) const override;

    virtual void copy(const AntCircle2p& source, double factor, double dx, double dy);
    /// The segment with the drag in progress applied: a body drag moves both ends, a centre
    /// drag keeps the radius on the opposite side, an outer drag moves the outer point.
    LineSegment getSegment() const;
    void setSegment(const LineSegment& segment);

protected:
    /// The marks of a creation or the end handles.
    void drawEnds(bool antiAlias, platform::gfx::Dc* dc, const LineSegment& view, bool handles,
                  int resultMode, int angle, platform::gfx::Point centre) const;

    LineSegment m_segment;
};

/// The circle as a display shutter: black outside the circle while the set's mask flag is on
/// and the shutter is applied. The image's circular shutter reads its segment.
class AntCircleShutter : public Cloneable<AntCircleShutter, AntCircle2p>, private ShutterShape {
public:
    explicit AntCircleShutter(bool shutterOn = true) : m_shutterOn(shutterOn) {}

    std::string getTypeName() const override { return "circle_shutter"; }
    int endCreateStep(ImageInfo* image, platform::gfx::Point point, int step) override;
    /// Nothing without an image.
    void draw(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
              int drawValue, bool handles, int resultMode, int step) override;
    void setShutterMask(bool mask) override { setMask(mask); }
    const ShutterShape* asShutterShape() const override { return this; }

    void setMask(bool mask) { m_mask = mask; }
    bool isShutterOn() const { return m_shutterOn; }

    // The shape the image's display shutter reads.
    double getScaleRate() const override { return AntObject::getScaleRate(); }
    bool getRect(platform::gfx::RECT&) const override { return false; }
    bool getCircle(platform::gfx::Point& centre, platform::gfx::Point& edge) const override;
    bool getVertices(std::vector<platform::gfx::Point>&) const override { return false; }

private:
    bool m_shutterOn;
    bool m_mask = false;
};
