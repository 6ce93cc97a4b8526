#pragma once

#include <memory>
#include <string>
#include <vector>

#include "annot/AntObject.h"
#include "annot/Cloneable.h"
#include "annot/RegionAxes.h"

class MeasureDistance;
class MeasureROI;

/// An outline traced freehand: the points thinned while tracing, and an outer rectangle in the
/// object's own turned frame whose corners scale the outline.
class AntFree : public AntObject {
public:
    explicit AntFree(bool closed);
    ~AntFree() override;

    bool transform(double angle, double dx, double dy) override;
    void saveIni(IniFile& ini, const std::string& section) const override;
    bool loadIni(IniFile& ini, const std::string& section) override;
    void writeXml(ZubStream& stream) const override;
    void beginCreate(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    void dragCreate(ImageInfo* image, platform::gfx::Point point, int step) override;
    /// 0 for a trace of fewer than two points, else 2.
    int endCreateStep(ImageInfo* image, platform::gfx::Point point, int step) override;
    bool beginDrag(ImageInfo* image, platform::gfx::Point point, int handleCode) override;
    void drag(ImageInfo* image, platform::gfx::Point point) override;
    bool endDrag(ImageInfo* image, platform::gfx::Point point) override;
    void mirror(int width) override;
    int hitTest(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    bool isInside(const platform::gfx::Rect& area) const override;
    bool snapPoint(platform::gfx::Point& point) const override;
    void clearResultText() override;
    void writeGraphic(SFElementSet& set) const override;

    virtual void copy(const AntFree& source, double factor, double dx, double dy);
    /// Appends a traced point unless it lies within 2 (rounded) of the last one.
    void addPoint(platform::gfx::Point point);
    /// The points with the drag in progress applied (moved, or scaled in the object's frame
    /// about the fixed corner).
    std::vector<platform::gfx::Point> getPointsInEffect(ImageInfo* image);
    /// The outer rectangle of the points in the turned frame; the centre becomes its middle.
    platform::gfx::Rect updateBounds(ImageInfo* image);
    void analyzeAxes(ImageInfo* image);
    void resetCache();
    /// Thins the outline to vertices, one per 20 of its length or the count given; the points
    /// are replaced only when that gives at least two.
    bool resample(ImageInfo* image, bool byLength, int count);

    const std::vector<platform::gfx::Point>& getPoints() const { return m_points; }
    void setPoints(std::vector<platform::gfx::Point> points) { m_points = std::move(points); }
    const platform::gfx::Rect& getOuterRect() const { return m_outerRect; }
    bool areAxesValid() const { return m_axes.isValid(); }
    const LineSegment& getLongAxis() const { return m_axes.longAxis(); }
    const LineSegment& getShortAxis() const { return m_axes.shortAxis(); }
    bool isClosed() const { return m_closed; }

protected:
    /// The outline in the view and the corner handles.
    void drawOutline(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, bool closedNow, bool handles,
                     bool turned);
    /// The corner of the outer rectangle a corner code names, turned with the object.
    platform::gfx::Point cornerOf(int code) const;

    bool m_closed;
    std::vector<platform::gfx::Point> m_points;
    bool m_analyzed = false;
    platform::gfx::Rect m_outerRect{};
    RegionAxes m_axes;
};

class AntFreeLine : public Cloneable<AntFreeLine, AntFree> {
public:
    AntFreeLine() : Cloneable(false) {}
    std::string getTypeName() const override { return "freeline"; }
    void draw(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
              int drawValue, bool handles, int resultMode, int step) override;
};

/// A filled free area, hit anywhere inside.
class AntFreeArea : public Cloneable<AntFreeArea, AntFree> {
public:
    AntFreeArea() : Cloneable(true) {}
    std::string getTypeName() const override { return "fill"; }
    int hitTest(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    void draw(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
              int drawValue, bool handles, int resultMode, int step) override;
};

/// A free outline as a region of interest: pixel statistics inside it and its two axes.
class AntFreeROI : public Cloneable<AntFreeROI, AntFree> {
public:
    AntFreeROI();
    ~AntFreeROI() override;
    std::string getTypeName() const override { return "freelineMeasure"; }
    void draw(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
              int drawValue, bool handles, int resultMode, int step) override;
    void clearResultText() override;
    MeasureResult* getMeasureResult(ImageInfo* image, int mode) override;

private:
    std::unique_ptr<MeasureROI> m_result;
};

/// The length along a free line.
class AntFreeDistance : public Cloneable<AntFreeDistance, AntFree> {
public:
    AntFreeDistance();
    ~AntFreeDistance() override;
    std::string getTypeName() const override { return "freeDistance"; }
    void draw(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
              int drawValue, bool handles, int resultMode, int step) override;
    void clearResultText() override;
    MeasureResult* getMeasureResult(ImageInfo* image, int mode) override;

private:
    std::unique_ptr<MeasureDistance> m_result;
};

/// A perimeter measurement: the traced outline becomes editable vertices (one per 20 of its
/// length) at the end of creation, or at the first draw after loading. An outline too short to
/// give two vertices keeps its stored points and draws nothing.
class AntPerimeterROI : public AntFree {
public:
    AntPerimeterROI();
    ~AntPerimeterROI() override;
    std::unique_ptr<AntObject> clone() const override;
    std::string getTypeName() const override { return "perimeterMeasure"; }
    void beginCreate(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    int endCreateStep(ImageInfo* image, platform::gfx::Point point, int step) override;
    bool beginDrag(ImageInfo* image, platform::gfx::Point point, int handleCode) override;
    void drag(ImageInfo* image, platform::gfx::Point point) override;
    bool endDrag(ImageInfo* image, platform::gfx::Point point) override;
    void draw(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
              int drawValue, bool handles, int resultMode, int step) override;
    void clearResultText() override;
    MeasureResult* getMeasureResult(ImageInfo* image, int mode) override;

    bool isVertexEdit() const { return m_vertexEdit; }

private:
    std::unique_ptr<MeasureROI> m_result;
    bool m_vertexEdit = false;
    int m_grabbedIndex = 0;
};
