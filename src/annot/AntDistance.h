#pragma once

#include <memory>

#include "annot/AntLine.h"
#include "annot/Cloneable.h"
#include "annot/StraightLine.h"

class MeasureAngle;
class MeasureDistance;

/// A measured length, optionally divided into equal parts (SPLIT inner division points) whose
/// one part it shows; a click on the line cycles SPLIT from 0 to 5.
class AntDistance : public Cloneable<AntDistance, AntLine> {
public:
    AntDistance();
    ~AntDistance() override;

    /// The most division points a click reaches; a file's value is held to 0..kMaxSplit.
    static constexpr int kMaxSplit = annot::kMaxSplit;

    std::string getTypeName() const override { return "distance"; }
    void saveIni(IniFile& ini, const std::string& section) const override;
    bool loadIni(IniFile& ini, const std::string& section) override;
    void writeXml(ZubStream& stream) const override;
    /// A click on the line takes SPLIT to the next value (5 to 0).
    bool hitResultText(ImageInfo* image, platform::gfx::Point point) override;
    bool snapPoint(platform::gfx::Point& point) const override;
    void draw(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
              int drawValue, bool handles, int resultMode, int step) override;
    void clearResultText() override;
    MeasureResult* getMeasureResult(ImageInfo* image, int mode) override;
    virtual void copy(const AntDistance& source, double factor, double dx, double dy);
    using AntLine::copy;

    /// The whole length of the line in effect: mm with both pixel spacings, else pixels, over
    /// the scale rate. SPLIT does not divide it.
    double measureLength(const ImageInfo& image) const;
    int getSplit() const { return m_split; }
    void setSplit(int split);

private:
    std::unique_ptr<MeasureDistance> m_result;
    int m_split = 0;
};

/// The acute angle between the line as displayed and the screen horizontal.
class AntHorizonAngle : public Cloneable<AntHorizonAngle, AntLine> {
public:
    AntHorizonAngle();
    ~AntHorizonAngle() override;

    std::string getTypeName() const override { return "angle_horz"; }
    bool snapPoint(platform::gfx::Point& point) const override;
    void draw(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
              int drawValue, bool handles, int resultMode, int step) override;
    void clearResultText() override;
    MeasureResult* getMeasureResult(ImageInfo* image, int mode) override;
    virtual void copy(const AntHorizonAngle& source, double factor, double dx, double dy);
    using AntLine::copy;

private:
    std::unique_ptr<MeasureAngle> m_result;
};
