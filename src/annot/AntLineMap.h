#pragma once

#include <memory>
#include <vector>

#include "annot/AntLine.h"
#include "annot/Cloneable.h"

/// A line whose pixel values are sampled along it, one sample per image pixel of length over
/// every tiled frame it crosses, and shown as a graph in a box laid over the image: the smallest
/// value at the bottom, the largest at the top. STRESS, a fraction of the way along the line,
/// marks one place with a cross on the line and a dotted line in the graph.
///
/// The box keeps its place on the screen: it is stored unturned and not moved by a transform.
class AntLineMap : public Cloneable<AntLineMap, AntLine> {
public:
    std::string getTypeName() const override { return "lineMap"; }
    /// START and END, STRESS (only while it marks a place) and GRAPH.
    void saveIni(IniFile& ini, const std::string& section) const override;
    /// STRESS shows a marker only strictly between 0 and 1.
    bool loadIni(IniFile& ini, const std::string& section) override;
    void writeXml(ZubStream& stream) const override;
    /// The line at the point and the default box across the lower part of the image.
    void beginCreate(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    void dragCreate(ImageInfo* image, platform::gfx::Point point, int step) override;
    int endCreateStep(ImageInfo* image, platform::gfx::Point point, int step) override;
    bool beginDrag(ImageInfo* image, platform::gfx::Point point, int handleCode) override;
    void drag(ImageInfo* image, platform::gfx::Point point) override;
    bool endDrag(ImageInfo* image, platform::gfx::Point point) override;
    /// The line's ends 4 and 5, the line 1; then the box's corners 7 to 10 and its body
    /// 1 + (1 << 16), taken through the image's flip and turn.
    int hitTest(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    void draw(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
              int drawValue, bool handles, int resultMode, int step) override;
    /// The line, the marker and the box of the source; (dx, dy) in image pixels moves line and box.
    virtual void copy(const AntLineMap& source, double factor, double dx, double dy);
    using AntLine::copy;

    /// The line with a drag of the line or one of its ends applied.
    LineSegment getLine() const override;
    LineSegment getLineInEffect() const { return getLine(); }
    /// The box with a drag of its body or a corner applied, normalised.
    platform::gfx::Rect getGraphRect() const;
    void setGraphRect(const platform::gfx::Rect& box) { m_graphRect = box; }
    double getStress() const { return m_stress; }
    bool hasStressMarker() const { return m_stressMarker; }
    /// Sets STRESS; it marks a place only strictly between 0 and 1.
    void setStress(double stress);
    /// The values along the line of the last sampling, from START.
    const std::vector<double>& getSamples() const { return m_samples; }
    /// Samples the line in effect on the image's pixel images (the draw does so when needed).
    void sample(ImageInfo* image);

private:
    /// The line in image pixels: stored units over RATE, by the magnification against JSCALE.
    LineSegment lineInPixels(const ImageInfo& image) const;
    void sampleFrame(const ImageInfo& frame, const LineSegment& line);
    /// The graph's points in the view box.
    std::vector<platform::gfx::Point> graphPoints(const platform::gfx::Rect& box) const;

    bool m_stressMarker = false;
    double m_stress = 0;
    platform::gfx::Rect m_graphRect{};
    bool m_boxGrabbed = false;
    bool m_sampled = false;
    std::vector<double> m_samples;
    double m_sampleSum = 0;
};
