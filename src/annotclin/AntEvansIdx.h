#pragma once

#include <memory>
#include <string>

#include "annot/Cloneable.h"
#include "annotclin/AntAxisWidths.h"

class MeasureEvansIdx;

/// The Evans index on an axial head image: the inner width (part 1) and the outer width
/// (part 2), each marked by its left and right edge points, measured across a midline that
/// stands upright on screen through the middle of the inner width.
class AntEvansIdx : public Cloneable<AntEvansIdx, AntAxisWidths> {
public:
    AntEvansIdx();
    ~AntEvansIdx() override;

    std::string getTypeName() const override { return "evans_idx"; }
    /// The base keys, the midline and the marker lines at the four points.
    void saveIni(IniFile& ini, const std::string& section) const override;
    bool loadIni(IniFile& ini, const std::string& section) override;
    void writeXml(ZubStream& stream) const override;
    /// Step 0 puts the midline through the image and starts the inner width; step 1 starts
    /// the outer width.
    void beginCreate(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    /// Step 0 moves the midline onto the middle of the inner width; 0 for a width of 2 pixels
    /// or less.
    int endCreateStep(ImageInfo* image, platform::gfx::Point point, int step) override;
    void draw(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
              int drawValue, bool handles, int resultMode, int step) override;
    MeasureResult* getMeasureResult(ImageInfo* image, int mode) override;

    /// The midline upright on screen through the middle of the inner width, in stored units.
    LineSegment midlineThroughInner(ImageInfo* image) const;

protected:
    MeasureResult* currentResult() const override;

private:
    std::unique_ptr<MeasureEvansIdx> m_result;
};
