#pragma once

#include <memory>
#include <string>
#include <vector>

#include "annot/AntObject.h"
#include "annot/Cloneable.h"
#include "core/geometry/LineSegment.h"

class MeasureROI;

/// A freehand trace on an ultrasound image: traced with the mouse, thinned to points about 20
/// apart when finished, and from then on edited point by point. The Doppler velocity trace and
/// the left-ventricle outline derive from it.
class AntEchoFreeline : public AntObject {
public:
    /// The handle kind of a dragged vertex (the clicked polylines built on the trace base); its
    /// index rides in the code's high half.
    static constexpr int kVertexHandle = 6;

    ~AntEchoFreeline() override;

    /// The "PT:%d" keys, numbered from 1.
    void saveIni(IniFile& ini, const std::string& section) const override;
    /// Points 1, 2, ... up to the first missing or empty key.
    bool loadIni(IniFile& ini, const std::string& section) override;
    void writeXml(ZubStream& stream) const override;
    /// A new trace from its first point, not thinned and holding no point.
    void beginCreate(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    void dragCreate(ImageInfo* image, platform::gfx::Point point, int step) override;
    /// The release point ends the trace (replacing the last point when closer than 3) and it
    /// is thinned: 0 (discard) with fewer than two points or a trace too short to thin, else 2.
    int endCreateStep(ImageInfo* image, platform::gfx::Point point, int step) override;
    /// On a thinned trace, grabs the first point within 10 display pixels of the mouse.
    bool beginDrag(ImageInfo* image, platform::gfx::Point point, int handleCode) override;
    /// Moves the grabbed point or the label; nothing else moves.
    void drag(ImageInfo* image, platform::gfx::Point point) override;
    void mirror(int width) override;
    int hitTest(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    bool snapPoint(platform::gfx::Point& point) const override;
    void writeGraphic(SFElementSet& set) const override;
    platform::gfx::Point getAnchorPoint() const override;
    /// The result text goes, and the analysis with it.
    void clearResultText() override;

    // The family's own slots.
    /// The base fields and the source's points; (dx, dy) in image pixels moves them. The copy
    /// is not thinned and holds no point.
    virtual void copy(const AntEchoFreeline& source, double factor, double dx, double dy);
    /// Every point in effect inside the box (in the view).
    virtual bool isInsideRect(ImageInfo* image, const platform::gfx::Rect& box) const;
    /// Thins the trace to count points (byLength: one per 20 of its length); false, points
    /// unchanged, when that gives fewer than two. The base keeps clicked points as they are.
    virtual bool resample(bool byLength, int count);

    /// Point i with the drag in progress applied: a body drag moves every point, a vertex drag
    /// (handle kind 6) puts the dragged one at the mouse.
    platform::gfx::Point getPoint(std::size_t index) const;
    std::vector<platform::gfx::Point> getPointsInEffect() const;
    /// Appends a traced point: the first always, later ones 3 or more from the last.
    void addPoint(platform::gfx::Point point);
    /// Once per change: the bounds, the centroid and, from three points on, the baseline from
    /// the first point across to the last one's x and the axis from the baseline up (or down)
    /// to the first highest point.
    void analyzeDopplerTrace();

    /// Once per change: the bounds, the centroid and, from three points on, the base from the
    /// first point to the last (the mitral annulus) and the axis from the apex, the first point
    /// farthest from the base's middle, to that middle.
    void analyzeVentricle();

    const std::vector<platform::gfx::Point>& getPoints() const { return m_points; }
    void setPoints(std::vector<platform::gfx::Point> points);
    bool isGeometryValid() const { return m_geometryValid; }
    const LineSegment& getAxis() const { return m_axis; }
    const LineSegment& getBaseLine() const { return m_baseLine; }
    const platform::gfx::Rect& getBounds() const { return m_bounds; }
    platform::gfx::Point getCentroid() const { return m_centroid; }
    bool isResampled() const { return m_resampled; }
    int getGrabbedIndex() const { return m_grabbedIndex; }

protected:
    explicit AntEchoFreeline(bool closed);

    /// The points in effect in the view.
    std::vector<platform::gfx::Point> viewPoints(ImageInfo* image) const;
    /// The points kept by a thinning, which then counts as done.
    void keepThinned(std::vector<platform::gfx::Point> thinned);
    /// The points in effect, the image calibrated for the kind at the first of them when it is
    /// an ultrasound image.
    std::vector<platform::gfx::Point> calibratedPoints(ImageInfo* image, const char* kind) const;
    /// The axis and base a region measurement takes (zero segments without geometry), and its
    /// rate from image pixels to stored units.
    struct Geometry {
        LineSegment axis, base;
        double rate = 1;
    };
    Geometry measuringGeometry(const ImageInfo& image) const;
    /// The number of points a thinning to count points (by length: one per 20 of the trace's
    /// length) keeps; 0 when the trace has fewer than two points or would keep fewer than two.
    int thinningCount(bool byLength, int count) const;
    /// The index of the point that the i-th of count thinned points takes.
    std::size_t thinnedIndex(int i, int count) const;
    /// The start of an analysis, once per change: the bounds and centroid of the points in
    /// effect; true when there are three points or more to analyse.
    bool beginAnalysis();
    /// The start of a drag: the points rebased to the view's zoom and, on a thinned trace, the
    /// first point within 10 display pixels of the mouse grabbed (the handle then becomes the
    /// body); the handle code the drag runs with.
    int grabPoint(ImageInfo* image, platform::gfx::Point point, int handleCode);
    /// The label follows a label drag and a grabbed point the mouse; nothing else moves.
    void moveGrabbed(ImageInfo* image, platform::gfx::Point point);
    /// The end of a drag: the release point applied, the grabbed point let go; true for a
    /// point drag, whose points in effect are then stored.
    bool releaseGrabbed(ImageInfo* image, platform::gfx::Point point);
    /// 7 to 10 on a corner of the mapped bounds, 1 on the trace (the closing segment too when
    /// closed), else 0; 0 with fewer than three points.
    int hitTrace(ImageInfo* image, platform::gfx::Point point) const;
    /// The axis and the base (a connector each) in the colour.
    void drawAxes(platform::gfx::Dc* dc, ImageInfo* image, platform::gfx::ColorRef color);
    /// A connector from a stored segment, mapped to the view.
    void drawConnector(platform::gfx::Dc* dc, ImageInfo* image, const LineSegment& stored,
                       platform::gfx::ColorRef color);

    bool m_closed;
    std::vector<platform::gfx::Point> m_points;
    bool m_analyzed = false;
    bool m_geometryValid = false;
    platform::gfx::Rect m_bounds{};
    platform::gfx::Point m_centroid{};
    LineSegment m_axis;
    LineSegment m_baseLine;
    /// Thinned into editable points (not stored: a loaded trace is thinned at its first draw).
    bool m_resampled = false;
    /// The point being dragged, -1 for none (a trace not yet thinned has none to grab).
    int m_grabbedIndex = -1;
};

/// The Doppler velocity trace: the spectral envelope against its baseline, giving the peak and
/// mean velocities, their pressure gradients and the velocity-time integral. A loaded trace is
/// thinned again at its first draw; one too short to thin keeps its points and draws nothing.
class AntFreeDoppler : public Cloneable<AntFreeDoppler, AntEchoFreeline> {
public:
    AntFreeDoppler();
    ~AntFreeDoppler() override;

    std::string getTypeName() const override { return "doppler"; }
    /// A grabbed point clears the result as it moves.
    void drag(ImageInfo* image, platform::gfx::Point point) override;
    bool endDrag(ImageInfo* image, platform::gfx::Point point) override;
    void draw(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
              int drawValue, bool handles, int resultMode, int step) override;
    void clearResultText() override;
    /// Null under edit (mode not 0).
    MeasureResult* getMeasureResult(ImageInfo* image, int mode) override;

    /// The thinning keeps the peak of the envelope.
    bool resample(bool byLength, int count) override;

private:
    std::unique_ptr<MeasureROI> m_result;
};

/// Registers the Doppler trace with the type factory.
void registerEchoTraceAnnotations();
