#pragma once

#include <memory>
#include <string>

#include "annot/AntCircle.h"
#include "core/geometry/dPoint.h"

class AntArrow;

/// One circle of a spine-circle chain: a square circle marking a vertebra, captioned with its
/// label, with a labelled arrow to its right and the patient position of its centre. It lives
/// only inside its chain (AntSpines2), which marks the current circle and, while the chain is
/// being created, the circle in progress (the high byte of `marked`).
class AntSpine2 : public AntCircle {
public:
    AntSpine2(int arrowKind, int diameter);
    ~AntSpine2() override;

    std::unique_ptr<AntObject> clone() const override;
    /// Nothing turns or moves: true, unchanged.
    bool transform(double angle, double dx, double dy) override;
    bool setColor(platform::gfx::ColorRef color) override;
    bool setDrawType(int drawType) override;
    bool setLineWidth(int width, ImageInfo* image) override;
    bool setFontSize(int size, ImageInfo* image) override;
    /// The circle's keys ("RECT", "TEXT", "PTPOS", "ARROWLENGTH") and its arrow beside it.
    bool loadIni(IniFile& ini, const std::string& section) override;
    /// The circle step, then a click (moved less than 5 units either way) becomes a circle of
    /// DIAMETER millimetres about the release point, upright in the view. Always 2.
    int endCreateStep(ImageInfo* image, platform::gfx::Point point, int step) override;
    /// The current circle drags as a circle (not while it is being created); the others only
    /// follow the zoom.
    bool beginDrag(ImageInfo* image, platform::gfx::Point point, int handleCode) override;
    void drag(ImageInfo* image, platform::gfx::Point point) override;
    bool endDrag(ImageInfo* image, platform::gfx::Point point) override;
    /// The arrow's answer when it has one; else corners (current circle only), then the ellipse.
    int hitTest(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    /// The dashed circle while current, and the arrow always.
    void draw(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
              int drawValue, bool handles, int resultMode, int step) override;

    /// The circle, its current mark, position and diameter, and a copy of the source's arrow.
    virtual void copy(const AntSpine2& source, double factor, double dx, double dy);
    using AntCircle::copy;

    /// Makes the labelled arrow (replacing any), placed beside the circle; 2.
    int createArrow(ImageInfo* image, int length);
    /// Lays the arrow from 5 units right of the circle, at mid height, length long (0: ten line
    /// widths); nothing without an arrow.
    void placeArrow(ImageInfo* image, int length);
    /// PTPOS from the middle of the rectangle, when the image has a position and orientation.
    void updatePosition(ImageInfo* image, const platform::gfx::Rect& rect);

    const std::shared_ptr<AntArrow>& getArrow() const { return m_arrow; }
    /// The arrow's length in stored units, rounded; 0 without an arrow.
    int arrowLength() const;
    const dPoint& getPatientPosition() const { return m_position; }
    int getDiameter() const { return m_diameter; }
    /// Whether this is the current circle of its chain.
    bool isChosen() const { return m_chosen; }
    void setChosen(bool chosen) { m_chosen = chosen; }

private:
    /// Where the arrow starts: 5 units right of the rectangle in effect, at its mid height.
    platform::gfx::Point arrowStart() const;

    std::shared_ptr<AntArrow> m_arrow;
    dPoint m_position;
    int m_arrowKind;
    bool m_chosen = false;
    int m_diameter;
};
