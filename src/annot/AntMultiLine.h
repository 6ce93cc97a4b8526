#pragma once

#include <memory>
#include <string>

#include "annot/AntSegmentList.h"
#include "annot/Cloneable.h"

class MeasureDistance;

/// A list of segments with all their geometry and stored form; the summed distance is
/// AntMultiDistance's.
class AntMultiLine : public AntSegmentList {
public:
    /// The segments as "%d:MINUS" (minus segments only), "%d:START", "%d:END", from 1.
    void saveIni(IniFile& ini, const std::string& section) const override;
    /// A legacy unnumbered "START"/"END" first, then the numbered segments up to the first
    /// number without "%d:START".
    bool loadIni(IniFile& ini, const std::string& section) override;
    void writeXml(ZubStream& stream) const override;
    /// A new pending segment at the point; extra is its minus flag.
    void beginCreate(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    void dragCreate(ImageInfo* image, platform::gfx::Point point, int step) override;
    void draw(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
              int drawValue, bool handles, int resultMode, int step) override;

    /// Segment i with the drag applied.
    LineSegment getSegment(int index) const { return getSegmentInEffect(index); }

protected:
    AntMultiLine() : AntSegmentList(1) {}
};

/// The summed length of a list of segments, minus segments subtracted. The RECIST targets of
/// the tumour-response dialogs build it directly and read its sums.
class AntMultiDistance : public Cloneable<AntMultiDistance, AntMultiLine> {
public:
    AntMultiDistance();
    ~AntMultiDistance() override;

    std::string getTypeName() const override { return "multiDistance"; }
    void clearResultText() override;
    MeasureResult* getMeasureResult(ImageInfo* image, int mode) override;

    // What the tumour-response dialogs read; the pending segment counts as the last.
    /// The sum of the segment lengths, minus segments subtracted.
    double getLengthSum(const ImageInfo& image) const;
    /// "%g" per segment joined by "+", a minus segment by "-": 12.5+3-1.25.
    std::string getSummaryText(const ImageInfo& image) const;

private:
    std::unique_ptr<MeasureDistance> m_result;
};
