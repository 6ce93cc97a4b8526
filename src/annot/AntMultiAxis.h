#pragma once

#include <memory>
#include <string>

#include "annot/AntSegmentList.h"
#include "annot/Cloneable.h"

class MeasureProduct;

/// A list of axis pairs: two diameters of one finding each, the second crossing the first at
/// right angles through its midpoint while drawn. The result sums the products of every pair's
/// two lengths, minus pairs subtracted. The WHO targets of the tumour-response dialogs build it
/// directly and read its sums.
class AntMultiAxis : public Cloneable<AntMultiAxis, AntSegmentList> {
public:
    AntMultiAxis();
    ~AntMultiAxis() override;

    std::string getTypeName() const override { return "multiAxis"; }
    /// The pairs as "%d:MINUS" (minus pairs only), "%d:1:START", "%d:1:END", "%d:2:START",
    /// "%d:2:END", numbered from 1.
    void saveIni(IniFile& ini, const std::string& section) const override;
    /// The pairs up to the first number without "%d:1:START".
    bool loadIni(IniFile& ini, const std::string& section) override;
    void writeXml(ZubStream& stream) const override;
    /// A new pending pair at the point; extra is its minus flag.
    void beginCreate(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    void dragCreate(ImageInfo* image, platform::gfx::Point point, int step) override;
    void draw(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
              int drawValue, bool handles, int resultMode, int step) override;
    void clearResultText() override;
    MeasureResult* getMeasureResult(ImageInfo* image, int mode) override;

    /// Axis i (pair i / 2, its first axis when i is even) with the drag applied: a body drag
    /// moves that axis alone; an end drag moves the end and swings the partner about the
    /// dragged axis's fixed end.
    LineSegment getAxisSegment(int index) const { return getSegmentInEffect(index); }
    LineSegment getSegmentInEffect(int index) const override;

    // What the tumour-response dialogs read; the pending pair counts as the last.
    /// The sum of first × second axis length over the pairs, minus pairs subtracted.
    double getProductSum(const ImageInfo& image) const;
    /// The longest axis among the pairs without the minus flag; 0 when there is none.
    double getLongestAxis(const ImageInfo& image) const;
    /// "(%g*%g)" per pair joined by "+", a minus pair by "-": (10*5)-(4*2)+(3*3).
    std::string getSummaryText(const ImageInfo& image) const;

protected:
    /// The second axis perpendicular through the first's midpoint, of the same length.
    void shapePending() override;

private:
    std::unique_ptr<MeasureProduct> m_result;
};
