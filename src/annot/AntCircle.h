#pragma once

#include <memory>
#include <string>

#include "annot/AntObject.h"
#include "annot/Cloneable.h"

class MeasureROI;

/// The ellipse inscribed in a box, turned with the object about its centre; optionally filled.
/// keepSquare holds creation and corner drags to a square without Shift (the spine circle).
class AntCircle : public AntObject {
public:
    AntCircle(bool filled, bool keepSquare);

    std::unique_ptr<AntObject> clone() const override;
    bool transform(double angle, double dx, double dy) override;
    std::string getTypeName() const override { return "circle"; }
    void saveIni(IniFile& ini, const std::string& section) const override;
    bool loadIni(IniFile& ini, const std::string& section) override;
    void writeXml(ZubStream& stream) const override;
    void beginCreate(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    void dragCreate(ImageInfo* image, platform::gfx::Point point, int step) override;
    /// 0 for a box without width or height in image pixels, else 2.
    int endCreateStep(ImageInfo* image, platform::gfx::Point point, int step) override;
    bool beginDrag(ImageInfo* image, platform::gfx::Point point, int handleCode) override;
    void drag(ImageInfo* image, platform::gfx::Point point) override;
    bool endDrag(ImageInfo* image, platform::gfx::Point point) override;
    void mirror(int width) override;
    /// Corners 7 to 10; inside a filled ellipse, or in the band about an unfilled one, 1.
    int hitTest(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    bool isInside(const platform::gfx::Rect& area) const override;
    bool snapPoint(platform::gfx::Point& point) const override;
    void draw(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
              int drawValue, bool handles, int resultMode, int step) override;
    void writeGraphic(SFElementSet& set) const override;

    virtual void copy(const AntCircle& source, double factor, double dx, double dy);
    /// The box in effect: moved by a body drag, spanned in the object's frame by a corner drag;
    /// normalised. The centre follows it.
    platform::gfx::Rect getRect();
    /// The same without moving the centre.
    platform::gfx::Rect rectInEffect() const;
    const platform::gfx::Rect& getStoredRect() const { return m_rect; }
    void setRect(const platform::gfx::Rect& rect);
    bool isKeepSquare() const { return m_keepSquare; }
    void setKeepSquare(bool keep) { m_keepSquare = keep; }
    bool isCircleFilled() const { return m_filled; }

protected:
    /// The square flag of creation: Shift or keepSquare.
    virtual bool squareWhileCreating() const;
    /// The test of a finished creation step: the box divided by RATE has area.
    virtual bool hasArea() const;
    /// The ellipse of the box in the view with the drawing angle and centre.
    platform::gfx::Rect viewBox(ImageInfo* image, const platform::gfx::Rect& box, int& angle,
                                platform::gfx::Point& centre) const;
    void drawOutline(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, const platform::gfx::Rect& view,
                     bool handles, int angle, platform::gfx::Point centre) const;

    platform::gfx::Rect m_rect{};
    bool m_filled;
    bool m_keepSquare;
};

/// The circle as a region of interest: the pixel statistics inside the ellipse.
class AntCircleROI : public Cloneable<AntCircleROI, AntCircle> {
public:
    AntCircleROI();
    ~AntCircleROI() override;

    std::string getTypeName() const override { return "circleMeasure"; }
    void draw(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
              int drawValue, bool handles, int resultMode, int step) override;
    void clearResultText() override;
    MeasureResult* getMeasureResult(ImageInfo* image, int mode) override;

private:
    std::unique_ptr<MeasureROI> m_result;
};
