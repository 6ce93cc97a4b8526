#pragma once

#include <memory>

#include "annot/AntObject.h"
#include "annot/Cloneable.h"

class MeasureDensity;

/// An annotation on one image point: an X-cross mark with an optional caption under it. The
/// density, number and point-arrow kinds hang on the point in the same way.
///
/// The point in effect is the stored point plus, while the whole object is dragged, the drag
/// movement; draws, hit tests and measurements read it.
class AntPoint : public Cloneable<AntPoint, AntObject> {
public:
    bool transform(double angle, double dx, double dy) override;
    std::string getTypeName() const override { return "point"; }
    void saveIni(IniFile& ini, const std::string& section) const override;
    bool loadIni(IniFile& ini, const std::string& section) override;
    void writeXml(ZubStream& stream) const override;
    void beginCreate(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    void dragCreate(ImageInfo* image, platform::gfx::Point point, int step) override;
    /// 2 always: one click makes a point.
    int endCreateStep(ImageInfo* image, platform::gfx::Point point, int step) override;
    bool beginDrag(ImageInfo* image, platform::gfx::Point point, int handleCode) override;
    void drag(ImageInfo* image, platform::gfx::Point point) override;
    bool endDrag(ImageInfo* image, platform::gfx::Point point) override;
    void mirror(int width) override;
    int hitTest(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    bool isInside(const platform::gfx::Rect& area) const override;
    bool snapPoint(platform::gfx::Point& point) const override;
    void draw(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
              int drawValue, bool handles, int resultMode, int step) override;
    void writeGraphic(SFElementSet& set) const override;
    virtual void copy(const AntPoint& source, double factor, double dx, double dy);

    platform::gfx::Point getPoint() const { return m_point; }
    void setPoint(platform::gfx::Point point);
    /// The point with a whole-object drag applied.
    platform::gfx::Point pointInEffect() const;

protected:
    /// The mark's half-size and pen width: 6 and 1, grown by the presentation scale under
    /// presentation kind 3.
    static void markSize(const ImageInfo* image, int& halfSize, int& width);
    /// The mark at the point in effect; its view point.
    platform::gfx::Point drawMark(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, bool handles,
                                  int& halfSize);

    platform::gfx::Point m_point{};
};

/// A mark whose result text is the pixel value under it.
class AntDensity : public Cloneable<AntDensity, AntPoint> {
public:
    AntDensity();
    ~AntDensity() override;

    std::string getTypeName() const override { return "density"; }
    bool snapPoint(platform::gfx::Point& point) const override;
    void draw(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
              int drawValue, bool handles, int resultMode, int step) override;
    void clearResultText() override;
    /// Measured again only after clearResultText.
    MeasureResult* getMeasureResult(ImageInfo* image, int mode) override;

private:
    std::unique_ptr<MeasureDensity> m_result;
};

/// A running number in a circle.
class AntNumber : public AntPoint {
public:
    explicit AntNumber(int number) : m_number(number) {}

    std::unique_ptr<AntObject> clone() const override;
    bool setNumber(int number) override;
    int getNumber() const override { return m_number; }
    bool isNumbered() const override { return true; }
    std::string getTypeName() const override { return "number"; }
    void saveIni(IniFile& ini, const std::string& section) const override;
    bool loadIni(IniFile& ini, const std::string& section) override;
    void writeXml(ZubStream& stream) const override;
    int hitTest(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    void draw(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
              int drawValue, bool handles, int resultMode, int step) override;

private:
    int m_number = 0;
};

/// A short arrow of fixed screen length pointing at the point from one of eight directions
/// (way 1 to 8, clockwise from above) or, with way 0, from the nearer image edge or corner.
class AntPointArrow : public AntPoint {
public:
    explicit AntPointArrow(int way) : m_way(way) {}

    std::unique_ptr<AntObject> clone() const override;
    std::string getTypeName() const override { return "pointArrow"; }
    void saveIni(IniFile& ini, const std::string& section) const override;
    bool loadIni(IniFile& ini, const std::string& section) override;
    void writeXml(ZubStream& stream) const override;
    int hitTest(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    void draw(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
              int drawValue, bool handles, int resultMode, int step) override;

    int getWay() const { return m_way; }
    /// From the tip (the point in effect) to the tail in stored units; the zero segment for a
    /// way outside 0 to 8.
    LineSegment arrowSegment(const ImageInfo* image) const;

private:
    int m_way = 0;
};

/// Registers the point, density, number, point-arrow and arrow-head kinds with the type
/// factory.
void registerPointAnnotations();
