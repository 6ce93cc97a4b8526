#pragma once

#include <memory>
#include <string>
#include <vector>

#include "annot/AntObject.h"
#include "core/geometry/LineSegment.h"

class MeasureROI;

/// A freehand trace on an ultrasound image: traced with the mouse, thinned to points about 20
/// apart when finished, and from then on edited point by point. The Doppler velocity trace and
/// the left-ventricle outline derive from it.
class AntEchoFreeline : public AntObject {
public:
    ~AntEchoFreeline() override;

    /// The "PT:%d" keys, numbered from 1.
    void saveIni(IniFile& ini, const std::string& section) const override;
    /// Points 1, 2, ... up to the first missing or empty key.
    bool loadIni(IniFile& ini, const std::string& section) override;
    void writeXml(ZubStream& stream) const override;
    void dragCreate(ImageInfo* image, platform::gfx::Point point, int step) override;
    void mirror(int width) override;
    int hitTest(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    bool snapPoint(platform::gfx::Point& point) const override;
    void writeGraphic(SFElementSet& set) const override;
    platform::gfx::Point getAnchorPoint() const override;

    // The family's own slots.
    /// The base fields and the source's points; (dx, dy) in image pixels moves them.
    virtual void copy(const AntEchoFreeline& source, double factor, double dx, double dy);
    /// Every point in effect inside the box (in the view).
    virtual bool isInsideRect(ImageInfo* image, const platform::gfx::Rect& box) const;

    /// Point i with a body drag in progress applied.
    platform::gfx::Point getPoint(std::size_t index) const;
    std::vector<platform::gfx::Point> getPointsInEffect() const;
    /// Appends a traced point: the first always, later ones 3 or more from the last.
    void addPoint(platform::gfx::Point point);
    /// Once per change: the bounds, the centroid and, from three points on, the baseline from
    /// the first point across to the last one's x and the axis from the baseline up (or down)
    /// to the first highest point.
    void analyzeDopplerTrace();

    const std::vector<platform::gfx::Point>& getPoints() const { return m_points; }
    void setPoints(std::vector<platform::gfx::Point> points);
    bool isGeometryValid() const { return m_geometryValid; }
    const LineSegment& getAxis() const { return m_axis; }
    const LineSegment& getBaseLine() const { return m_baseLine; }

protected:
    explicit AntEchoFreeline(bool closed);

    /// The points in effect in the view.
    std::vector<platform::gfx::Point> viewPoints(ImageInfo* image) const;

    bool m_closed;
    std::vector<platform::gfx::Point> m_points;
    bool m_analyzed = false;
    bool m_geometryValid = false;
    platform::gfx::Rect m_bounds{};
    platform::gfx::Point m_centroid{};
    LineSegment m_axis;
    LineSegment m_baseLine;
};

/// The Doppler velocity trace: the spectral envelope against its baseline, giving the peak and
/// mean velocities, their pressure gradients and the velocity-time integral. A loaded trace is
/// thinned again at its first draw; one too short to thin keeps its points and draws nothing.
class AntFreeDoppler : public AntEchoFreeline {
public:
    AntFreeDoppler();
    ~AntFreeDoppler() override;

    std::unique_ptr<AntObject> clone() const override;
    std::string getTypeName() const override { return "doppler"; }
    void beginCreate(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    /// 0 (discard) with fewer than two points or a trace too short to thin, else 2.
    int endCreateStep(ImageInfo* image, platform::gfx::Point point, int step) override;
    /// On a thinned trace, grabs the first point within 10 display pixels of the mouse.
    bool beginDrag(ImageInfo* image, platform::gfx::Point point, int handleCode) override;
    /// Moves the grabbed point or the label; nothing else moves.
    void drag(ImageInfo* image, platform::gfx::Point point) override;
    bool endDrag(ImageInfo* image, platform::gfx::Point point) override;
    void draw(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
              int drawValue, bool handles, int resultMode, int step) override;
    void clearResultText() override;
    /// Null under edit (mode not 0).
    MeasureResult* getMeasureResult(ImageInfo* image, int mode) override;
    void copy(const AntEchoFreeline& source, double factor, double dx, double dy) override;

    /// Thins the trace to count points (byLength: one per 20 of its length), keeping the peak;
    /// false, points unchanged, when that gives fewer than two.
    bool resample(bool byLength, int count);
    bool isResampled() const { return m_resampled; }
    int getGrabbedIndex() const { return m_grabbedIndex; }

private:
    std::unique_ptr<MeasureROI> m_result;
    bool m_resampled = false;
    /// The point being dragged, -1 for none (a trace not yet thinned has none to grab).
    int m_grabbedIndex = -1;
};

/// Registers the Doppler trace with the type factory.
void registerEchoTraceAnnotations();
