#pragma once

#include <memory>
#include <string>

#include "annot/AntObject.h"
#include "annot/Cloneable.h"
#include "image/ShutterShape.h"

class MeasureROI;

/// A rectangle drawn by its diagonal, turned with the object about its centre; optionally
/// filled with its colour.
class AntRect : public AntObject {
public:
    explicit AntRect(bool filled);

    std::unique_ptr<AntObject> clone() const override;
    bool transform(double angle, double dx, double dy) override;
    std::string getTypeName() const override { return "rect"; }
    void saveIni(IniFile& ini, const std::string& section) const override;
    bool loadIni(IniFile& ini, const std::string& section) override;
    void writeXml(ZubStream& stream) const override;
    void beginCreate(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    void dragCreate(ImageInfo* image, platform::gfx::Point point, int step) override;
    /// 0 for a rectangle flat in image pixels, else 2.
    int endCreateStep(ImageInfo* image, platform::gfx::Point point, int step) override;
    bool beginDrag(ImageInfo* image, platform::gfx::Point point, int handleCode) override;
    void drag(ImageInfo* image, platform::gfx::Point point) override;
    bool endDrag(ImageInfo* image, platform::gfx::Point point) override;
    void mirror(int width) override;
    /// Corners 7 to 10; an edge (unfilled) or the inside (filled) 1.
    int hitTest(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    bool isInside(const platform::gfx::Rect& area) const override;
    bool snapPoint(platform::gfx::Point& point) const override;
    void draw(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
              int drawValue, bool handles, int resultMode, int step) override;
    void writeGraphic(SFElementSet& set) const override;

    virtual void copy(const AntRect& source, double factor, double dx, double dy);
    /// The rectangle with the drag in progress applied, normalised, in the object's frame.
    platform::gfx::Rect getRectInEffect() const;
    const platform::gfx::Rect& getStoredRect() const { return m_rect; }
    void setRect(const platform::gfx::Rect& rect);
    bool isRectFilled() const { return m_filled; }

protected:
    /// The view box of the rectangle in effect, its angle and centre.
    platform::gfx::Rect viewBox(ImageInfo* image, int& angle, platform::gfx::Point& centre) const;
    void centreOnRectInEffect();

    platform::gfx::Rect m_rect{};
    bool m_filled;
};

/// The rectangle as a region of interest: the pixel statistics inside the turned rectangle.
class AntRectROI : public Cloneable<AntRectROI, AntRect> {
public:
    AntRectROI();
    ~AntRectROI() override;

    std::string getTypeName() const override { return "rectMeasure"; }
    void draw(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
              int drawValue, bool handles, int resultMode, int step) override;
    void clearResultText() override;
    /// With mode set only the sides and the area.
    MeasureResult* getMeasureResult(ImageInfo* image, int mode) override;

private:
    std::unique_ptr<MeasureROI> m_result;
};

/// A rectangular display shutter: black outside the rectangle while enabled and the set's
/// mask flag is on, its outline otherwise. The image's rectangular shutter reads it.
class AntRectShutter : public Cloneable<AntRectShutter, AntRect>, private ShutterShape {
public:
    explicit AntRectShutter(bool enabled = true) : Cloneable(false), m_enabled(enabled) {}

    std::string getTypeName() const override { return "rect_shutter"; }
    int endCreateStep(ImageInfo* image, platform::gfx::Point point, int step) override;
    void draw(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
              int drawValue, bool handles, int resultMode, int step) override;
    void setShutterMask(bool mask) override { setMaskActive(mask); }
    const ShutterShape* asShutterShape() const override { return this; }

    void setMaskActive(bool active) { m_maskActive = active; }
    bool isEnabled() const { return m_enabled; }

    // The shape the image's display shutter reads.
    double getScaleRate() const override { return AntObject::getScaleRate(); }
    bool getRect(platform::gfx::RECT& rect) const override;
    bool getCircle(platform::gfx::Point&, platform::gfx::Point&) const override { return false; }
    bool getVertices(std::vector<platform::gfx::Point>&) const override { return false; }

private:
    bool m_enabled;
    bool m_maskActive = false;
};
