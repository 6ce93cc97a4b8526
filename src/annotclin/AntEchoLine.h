#pragma once

#include <memory>
#include <string>

#include "annot/AntObject.h"
#include "annot/Cloneable.h"
#include "core/geometry/LineSegment.h"

class MeasureDistance;

/// A straight-line measurement on an ultrasound image: the value comes from the calibrated
/// region under the line's first end (the image calibrates itself for the kind before
/// measuring), in pixels outside every region, and like a plain distance on other images.
/// It runs the straight-line code of the line kinds (the line in effect, SPLIT with its click
/// cycle and ticks, the measured-line draw) without being one of them. On an ultrasound image a
/// time line stays horizontal and a speed line vertical while an end is dragged, and an echo
/// distance in an M-mode region vertical.
class AntEchoLine : public AntObject {
public:
    ~AntEchoLine() override;

    void saveIni(IniFile& ini, const std::string& section) const override;
    /// START and END without moving the stored centre; SPLIT held to 0..5.
    bool loadIni(IniFile& ini, const std::string& section) override;
    void writeXml(ZubStream& stream) const override;
    void beginCreate(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    void dragCreate(ImageInfo* image, platform::gfx::Point point, int step) override;
    /// 0 (discard) for a line under 3 image pixels, else 2.
    int endCreateStep(ImageInfo* image, platform::gfx::Point point, int step) override;
    bool beginDrag(ImageInfo* image, platform::gfx::Point point, int handleCode) override;
    void drag(ImageInfo* image, platform::gfx::Point point) override;
    /// A body drag keeps the result unless the first end has come into another region (or out
    /// of all of them), whose calibration it no longer shows.
    bool endDrag(ImageInfo* image, platform::gfx::Point point) override;
    /// A click on the line takes SPLIT to the next value (5 to 0).
    bool hitResultText(ImageInfo* image, platform::gfx::Point point) override;
    void mirror(int width) override;
    int hitTest(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    void draw(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
              int drawValue, bool handles, int resultMode, int step) override;
    void clearResultText() override;
    MeasureResult* getMeasureResult(ImageInfo* image, int mode) override;
    void writeGraphic(SFElementSet& set) const override;
    platform::gfx::Point getAnchorPoint() const override;

    // The family's own slots.
    /// The base fields, the segment and SPLIT of the source; (dx, dy) in image pixels moves
    /// both ends.
    virtual void copy(const AntEchoLine& source, double factor, double dx, double dy);
    // These work on the line in effect as the view shows it (zoom and mirror applied).
    /// Both ends inside the box.
    virtual bool isInsideRect(ImageInfo* image, const platform::gfx::Rect& box) const;
    /// Whether this line and the other's cross.
    virtual bool intersects(ImageInfo* image, const AntEchoLine& other) const;
    using AntObject::intersects;
    /// A point near an end goes to the end, one on the line to its foot on the line; false
    /// for a point off the line.
    bool snapPoint(ImageInfo* image, platform::gfx::Point& point) const;
    using AntObject::snapPoint;

    /// The segment with the drag in progress applied.
    LineSegment getLine() const;
    const LineSegment& getSegment() const { return m_segment; }
    void setSegment(const LineSegment& segment) { m_segment = segment; }
    int getSplit() const { return m_split; }

protected:
    /// calibration: the kind the image calibrates for ('I' to 'L'); label: the result text kind
    /// of the label on an ultrasound image.
    AntEchoLine(char calibration, int label);

    /// The moving end held as the kind wants on an ultrasound image: a time line keeps y1, a
    /// speed line x1, an echo distance in an M-mode region the anchor's x.
    platform::gfx::Point heldEnd(ImageInfo* image, platform::gfx::Point point) const;

private:
    /// The line in effect mapped to the view.
    LineSegment viewLine(ImageInfo* image) const;
    /// The index of the ultrasound region under the line's first end, -1 for none.
    int regionUnderFirstEnd(ImageInfo* image) const;
    bool inMModeRegion(ImageInfo* image) const;

    const char m_calibration;
    const int m_label;
    LineSegment m_segment;
    /// The end that stays put during an end drag, in display coordinates.
    platform::gfx::Point m_dragAnchor{};
    /// Whether the first end lay in an M-mode region when the drag began.
    bool m_dragInMMode = false;
    std::unique_ptr<MeasureDistance> m_result;
    int m_split = 0;
    /// The region the result was measured in.
    int m_measuredRegion = -1;
};

/// A length: 'I' calibration, in mm.
class AntEchoDistance : public Cloneable<AntEchoDistance, AntEchoLine> {
public:
    AntEchoDistance();
    std::string getTypeName() const override { return "echo_distance"; }
};

/// A time interval: a horizontal line on a Doppler or M-mode trace, in s.
class AntTime : public Cloneable<AntTime, AntEchoLine> {
public:
    AntTime();
    std::string getTypeName() const override { return "time"; }
};

/// A velocity: a vertical line on a Doppler trace, in cm/s.
class AntSpeed : public Cloneable<AntSpeed, AntEchoLine> {
public:
    AntSpeed();
    std::string getTypeName() const override { return "speed"; }
};

/// An acceleration: the slope of the line on a Doppler trace, in cm/s²; nothing for a line
/// without horizontal extent.
class AntAccel : public Cloneable<AntAccel, AntEchoLine> {
public:
    AntAccel();
    std::string getTypeName() const override { return "accel"; }
};

/// Registers the echo line kinds with the type factory.
void registerEchoLineAnnotations();
