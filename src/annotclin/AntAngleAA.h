#pragma once

#include <memory>
#include <string>
#include <vector>

#include "annot/Cloneable.h"
#include "annotclin/AntLineFigure.h"

class Measure2Angles;

/// The two acetabular angles of a pelvis: a reference line across the pelvis, then a line on
/// the image's left side and one on its right. The first angle lies between the reference
/// line and the left line, opening towards the reference line's left end; the second between
/// the right line and the reference line, opening towards its right end. Each angle has its
/// own obtuse flag, arc and label, whose offset the user can move (handles 15 and 16).
class AntAngleAA : public Cloneable<AntAngleAA, AntLineFigure> {
public:
    /// The handle kinds of the two labels.
    static constexpr int kFirstLabel = 15;
    static constexpr int kSecondLabel = 16;

    AntAngleAA();
    ~AntAngleAA() override;

    std::string getTypeName() const override { return "angle_AA"; }
    /// The six ends, the label offsets that were moved, and OBTUSE1 and OBTUSE2.
    void saveIni(IniFile& ini, const std::string& section) const override;
    bool loadIni(IniFile& ini, const std::string& section) override;
    /// Both label offsets always, and the obtuse flags as "OBUTESE1" and "OBUTESE2", the names
    /// readers of the export know.
    void writeXml(ZubStream& stream) const override;
    /// Step 0 the reference line, 1 the left line, 2 the right line, each dragged from the press.
    void beginCreate(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    void dragCreate(ImageInfo* image, platform::gfx::Point point, int step) override;
    int endCreateStep(ImageInfo* image, platform::gfx::Point point, int step) override;
    /// Commits a line, or adds a label's movement to its offset.
    bool endDrag(ImageInfo* image, platform::gfx::Point point) override;
    /// A click on a label switches that angle alone between acute and obtuse.
    bool hitResultText(ImageInfo* image, platform::gfx::Point point) override;
    /// The reference line in place; the side lines change places, the flags and offsets stay
    /// with the first and second angle.
    void mirror(int width) override;
    int hitTest(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    void draw(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
              int drawValue, bool handles, int resultMode, int step) override;
    void clearResultText() override;
    MeasureResult* getMeasureResult(ImageInfo* image, int mode) override;
    std::string getMeasureText(ImageInfo* image, const MeasureLabelFormatter* formatter,
                               double extra) override;

    virtual bool addGuideLines(platform::gfx::Point meeting, const LineSegment& line, int radius);
    virtual void clearGuideLines();
    virtual void copy(const AntAngleAA& source, double factor, double dx, double dy);
    /// Invalidates angle k (0 or 1) and forgets its label.
    virtual void clearAngleResult(int k);

    /// Part 0 (reference), 1 (left) or 2 (right) with the drag under way applied.
    LineSegment getSegment(int part) const { return getLine(part); }
    /// Measures angle k (0 or 1) unless it is current; the result, made on first use.
    Measure2Angles* measureAngle(int k, ImageInfo* image);
    /// Places the three lines (stored units) at the given zoom.
    void setLines(const LineSegment& reference, const LineSegment& left, const LineSegment& right,
                  double zoom);
    bool isObtuse(int k) const { return m_obtuse[k == 0 ? 0 : 1]; }
    platform::gfx::Point getResultPoint(int k) const { return m_resultPoints[k == 0 ? 0 : 1]; }
    const platform::gfx::Rect& getLabelRect(int k) const { return m_labelRects[k == 0 ? 0 : 1]; }
    const std::vector<LineSegment>& getGuideLines() const { return m_guides; }

private:
    void updateCenter();
    /// The view rectangle of label k as the hit tests take it; empty before its first draw.
    platform::gfx::Rect labelViewRect(ImageInfo* image, int k) const;
    /// The label (1 or 2) hit by the point in the view, or 0.
    int hitLabel(ImageInfo* image, platform::gfx::Point point) const;
    /// The arc of angle k between the reference line and a side line meeting on it at x.
    void drawAngleArc(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, int lineWidth,
                      const LineSegment& reference, const LineSegment& side, platform::gfx::Point x,
                      bool acute, bool firstAngle) const;
    /// Label k (1 or 2) at its anchor, moved by its offset, with a leader when it stands away.
    void drawAngleLabel(int k, platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
                        platform::gfx::Point anchor, bool handles, bool leader);
    /// Arc, guide lines and label of angle k (0 or 1) with side line `part`.
    void drawAngle(int k, bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image,
                   MeasureLabelFormatter* formatter, bool handles, bool numbers);

    std::unique_ptr<Measure2Angles> m_result;
    /// Rebuilt for each angle while drawing; its storage is kept between draws.
    std::vector<LineSegment> m_guides;
    bool m_obtuse[2] = {false, false};
    platform::gfx::Rect m_labelRects[2]{};
    std::string m_labelTexts[2];
    platform::gfx::Point m_resultPoints[2]{};
    platform::gfx::Point m_labelAnchors[2]{};
};
