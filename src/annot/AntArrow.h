#pragma once

#include "annot/AntLine.h"
#include "core/geometry/dPoint.h"

/// An arrow of one of seven kinds with its tip at the first end, captioned at its tail or
/// carrying a numbered disc there. It also carries a patient position (PTPOS) that it reads
/// and copies but never writes.
class AntArrow : public AntLine {
public:
    AntArrow(int arrow, bool numbered, int number) : m_arrow(arrow), m_numbered(numbered), m_number(number) {}

    std::unique_ptr<AntObject> clone() const override;
    bool setNumber(int number) override;
    bool isNumbered() const override { return m_numbered; }
    bool isArrow() const override { return true; }
    std::string getTypeName() const override { return "arrow"; }
    void saveIni(IniFile& ini, const std::string& section) const override;
    bool loadIni(IniFile& ini, const std::string& section) override;
    void writeXml(ZubStream& stream) const override;
    int hitTest(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    void draw(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
              int drawValue, bool handles, int resultMode, int step) override;
    /// The shaft, the three-point head at the first end and the caption or number at the tail.
    void writeGraphic(SFElementSet& set) const override;
    /// The line's copy and PTPOS; kind, numbering and number come with the constructor.
    virtual void copy(const AntArrow& source, double factor, double dx, double dy);
    using AntLine::copy;

    int getArrowKind() const { return m_arrow; }
    int getArrowNumber() const { return m_number; }
    const dPoint& getPatientPosition() const { return m_position; }
    void setPatientPosition(const dPoint& position) { m_position = position; }

private:
    /// The number in the disc: "*" until a number above 0 is given.
    std::string numberText() const;
    void drawShaft(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, const LineSegment& view,
                   int angle, platform::gfx::Point centre) const;
    void drawNumberDisc(bool antiAlias, platform::gfx::Dc* dc, const LineSegment& view, bool handles,
                        int angle, platform::gfx::Point centre);
    void drawCaptionText(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, const LineSegment& view,
                         bool handles, int angle, platform::gfx::Point centre);

    int m_arrow = 0;
    bool m_numbered = false;
    int m_number = 0;
    dPoint m_position;
};
