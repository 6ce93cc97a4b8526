#pragma once

#include <memory>
#include <string>
#include <vector>

#include "annot/AntLine.h"
#include "annot/Cloneable.h"
#include "annot/HandleCode.h"
#include "annot/RegionAxes.h"
#include "image/ShutterShape.h"

class MeasureDistance;
class MeasureROI;

/// An annotation drawn vertex by vertex: an open polyline or a closed polygon. The line's own
/// segment (START, END) stays in use: creation puts both ends on the first point and a body
/// drag moves it with the vertices; its middle is the centre after a drag and after loading.
///
/// While a drag is under way the vertices in effect (getPointInEffect) carry it; drawing, hit
/// tests, snapping and measuring read them, persistence and the export the stored ones.
class AntPoly : public AntLine {
public:
    explicit AntPoly(bool closed);
    ~AntPoly() override;

    bool transform(double angle, double dx, double dy) override;
    void saveIni(IniFile& ini, const std::string& section) const override;
    bool loadIni(IniFile& ini, const std::string& section) override;
    void writeXml(ZubStream& stream) const override;
    /// Each press adds a vertex that follows the mouse until it is released.
    void beginCreate(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    void dragCreate(ImageInfo* image, platform::gfx::Point point, int step) override;
    /// 0 when fewer than two vertices stand or the last edge is under 3 long (that vertex is
    /// dropped), else 1.
    int endCreateStep(ImageInfo* image, platform::gfx::Point point, int step) override;
    bool finishCreate(platform::gfx::Point point) override;
    /// Ctrl with a body code inserts a vertex on that edge, with a vertex code removes it; no
    /// drag starts then.
    bool beginDrag(ImageInfo* image, platform::gfx::Point point, int handleCode) override;
    void drag(ImageInfo* image, platform::gfx::Point point) override;
    bool endDrag(ImageInfo* image, platform::gfx::Point point) override;
    void mirror(int width) override;
    void onZoomChanged(ImageInfo* image) override;
    /// 6 + (index << 16) near a vertex, 1 + (index << 16) on the edge ending at index (the
    /// closing edge: the vertex count), else the result text.
    int hitTest(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    bool isInside(const platform::gfx::Rect& area) const override;
    bool snapPoint(platform::gfx::Point& point) const override;
    void clearResultText() override;
    void writeGraphic(SFElementSet& set) const override;
    platform::gfx::Point getAnchorPoint() const override;

    /// The base fields, the line and (from another object) the vertices; (dx, dy) in image
    /// pixels moves them. `closed` stays the clone's own.
    virtual void copy(const AntPoly& source, double factor, double dx, double dy);
    using AntLine::copy;
    /// The stored vertices.
    std::vector<platform::gfx::Point> getPoints() const { return m_points; }

    /// The vertex where it shows while a drag is under way.
    platform::gfx::Point getPointInEffect(std::size_t index) const;
    std::vector<platform::gfx::Point> getPointsInEffect() const;
    /// The centre becomes the rounded mean of the stored vertices.
    void updateCenter();
    /// The long axis through the centroid and the farthest vertex and the short one across it,
    /// each the longest chord the polygon cuts from its line; once per change.
    void analyzeAxes();

    bool isClosed() const { return m_closed; }
    bool areAxesValid() const { return m_axes.isValid(); }
    const LineSegment& getLongAxis() const { return m_axes.longAxis(); }
    const LineSegment& getShortAxis() const { return m_axes.shortAxis(); }
    platform::gfx::Point getCentroid() const { return m_centroid; }
    void setPoints(std::vector<platform::gfx::Point> points) { m_points = std::move(points); }

    /// The handle kind of a vertex; its index rides in the code's high half.
    static constexpr int kVertexHandle = 6;
    /// A Ctrl-click's edit of a vertex list: on the body, the point inserted at the code's part
    /// index (appended at the end); on a vertex, that vertex deleted while more than two (three
    /// when closed) remain. True when the list changed.
    static bool editVertex(std::vector<platform::gfx::Point>& points, int handleCode,
                           platform::gfx::Point point, bool closed);
    /// The end of a drag of a vertex list: after a body drag every point takes its place in
    /// effect, after a vertex drag the dragged one (inEffect(index) gives a point's place).
    template <typename InEffect>
    static void commitDrag(std::vector<platform::gfx::Point>& points, int dragKind, InEffect inEffect) {
        const int kind = handleKind(dragKind);
        if (kind == handle::kBody) {
            for (std::size_t i = 0; i < points.size(); ++i)
                points[i] = inEffect(i);
        } else if (const std::size_t index = handlePart(dragKind);
                   kind == kVertexHandle && index < points.size()) {
            points[index] = inEffect(index);
        }
    }

protected:
    /// The polygon in the view with the drawing angle and centre.
    std::vector<platform::gfx::Point> viewPoints(ImageInfo* image, int& angle,
                                                 platform::gfx::Point& centre) const;
    /// The caption along the last view edge.
    void drawLastEdgeCaption(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image,
                             const std::vector<platform::gfx::Point>& view, bool handles);
    /// The modality the formatter's display modes are looked up by.
    static std::string modalityOf(const ImageInfo* image);

    bool m_closed;
    std::vector<platform::gfx::Point> m_points;
    bool m_analyzed = false;
    platform::gfx::Rect m_bounds{};
    platform::gfx::Point m_centroid{};
    RegionAxes m_axes;
};

/// A plain polyline or polygon. It saves "polygon" when closed and "polygon_close" when open,
/// the reverse of what the factory builds from those names: CLOSE decides the shape on reading.
class AntPolyLine : public AntPoly {
public:
    explicit AntPolyLine(bool closed) : AntPoly(closed) {}

    std::unique_ptr<AntObject> clone() const override;
    std::string getTypeName() const override { return m_closed ? "polygon" : "polygon_close"; }
    void draw(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
              int drawValue, bool handles, int resultMode, int step) override;
};

/// The length along an open polyline.
class AntJoint : public Cloneable<AntJoint, AntPoly> {
public:
    AntJoint();
    ~AntJoint() override;

    std::string getTypeName() const override { return "joint"; }
    int hitTest(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    bool snapPoint(platform::gfx::Point& point) const override;
    void draw(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
              int drawValue, bool handles, int resultMode, int step) override;
    void clearResultText() override;
    MeasureResult* getMeasureResult(ImageInfo* image, int mode) override;

private:
    std::unique_ptr<MeasureDistance> m_result;
};

/// A polygonal region of interest: pixel statistics inside it and its two axes. Vertices are
/// placed by clicks; fixedCount is a point cursor, so that vertices stepped back over can be
/// restored until a new click cuts them off.
class AntPolyROI : public Cloneable<AntPolyROI, AntPoly> {
public:
    AntPolyROI();
    ~AntPolyROI() override;

    std::string getTypeName() const override { return "polygonMeasure"; }
    void beginCreate(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    void dragCreate(ImageInfo* image, platform::gfx::Point point, int step) override;
    /// 1 for a click (nothing added within 3 of a vertex), 0 without a rubber band.
    int endCreateStep(ImageInfo* image, platform::gfx::Point point, int step) override;
    /// False, creation going on, with fewer than three fixed vertices.
    bool finishCreate(platform::gfx::Point point) override;
    bool isStepMode() const override { return m_rubberBand != nullptr; }
    /// 0 while creating (step 0 or more).
    int hitTest(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    bool snapPoint(platform::gfx::Point& point) const override;
    void draw(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
              int drawValue, bool handles, int resultMode, int step) override;
    void clearResultText() override;
    /// Null for the geometry-only request (mode not 0).
    MeasureResult* getMeasureResult(ImageInfo* image, int mode) override;
    /// 0 outside creation, 3 when no vertex (or only the first) stays fixed, else 2.
    int stepBackward() override;
    /// 1 when a stepped-back vertex is fixed again, else 0.
    int stepForward() override;

    unsigned getFixedCount() const { return m_fixedCount; }
    const platform::gfx::Point* getRubberBand() const { return m_rubberBand.get(); }

private:
    std::unique_ptr<MeasureROI> m_result;
    unsigned m_fixedCount = 0;
    std::unique_ptr<platform::gfx::Point> m_rubberBand;
};

/// A polygonal display shutter: black outside the polygon while the set's mask flag is on, its
/// outline otherwise. The image's polygonal shutter reads its stored vertices.
class AntPolyLineShutter : public Cloneable<AntPolyLineShutter, AntPoly>, private ShutterShape {
public:
    explicit AntPolyLineShutter(bool closed = true) : Cloneable(closed) {}

    std::string getTypeName() const override { return "polygon_shutter"; }
    /// As the polyline's, the shutter then closing.
    bool finishCreate(platform::gfx::Point point) override;
    void draw(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
              int drawValue, bool handles, int resultMode, int step) override;
    void setShutterMask(bool mask) override { setMaskActive(mask); }
    const ShutterShape* asShutterShape() const override { return this; }

    void setMaskActive(bool active) { m_maskActive = active; }
    bool isMaskActive() const { return m_maskActive; }

    // The shape the image's display shutter reads.
    double getScaleRate() const override { return AntObject::getScaleRate(); }
    bool getRect(platform::gfx::RECT&) const override { return false; }
    bool getCircle(platform::gfx::Point&, platform::gfx::Point&) const override { return false; }
    bool getVertices(std::vector<platform::gfx::Point>& vertices) const override;

private:
    bool m_maskActive = false;
};
