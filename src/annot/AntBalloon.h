#pragma once

#include "annot/AntLine.h"
#include "annot/Cloneable.h"

/// A text balloon whose tail points at the first end: a filled speech balloon, or framed text
/// with a notched arrow (transparent style).
class AntBalloon : public Cloneable<AntBalloon, AntLine> {
public:
    std::string getTypeName() const override { return "balloon"; }
    void saveIni(IniFile& ini, const std::string& section) const override;
    bool loadIni(IniFile& ini, const std::string& section) override;
    void writeXml(ZubStream& stream) const override;
    /// 4 on the tip; the rest of the line, the result text and the box move the whole balloon.
    int hitTest(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    void draw(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
              int drawValue, bool handles, int resultMode, int step) override;
    virtual void copy(const AntBalloon& source, double factor, double dx, double dy);
    using AntLine::copy;

    bool isTransparent() const { return m_transparent; }
    void setTransparent(bool transparent) { m_transparent = transparent; }

private:
    bool m_transparent = false;
};
