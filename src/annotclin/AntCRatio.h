#pragma once

#include <memory>
#include <string>

#include "annot/Cloneable.h"
#include "annotclin/AntAxisWidths.h"
#include "platform/gfx/Color.h"

class MeasureCRatio;

/// The cardiothoracic ratio: a centre line (the body's midline) with the heart pair (part 1)
/// and the thorax pair (part 2), both widths taken across the centre line, so that a tilted
/// chest measures true. Four construction variants share the type name "cratio" and tell
/// themselves apart by "CRATIO_TYPE". A click on the label shows or hides the construction
/// lines (DRAWLINE).
class AntCRatio : public AntAxisWidths {
public:
    /// The class-wide settings of every ratio: separate pair colours and the CSV export on a
    /// label click. Nothing in the program sets them; they stay off.
    struct Settings {
        bool pairColors = false;
        platform::gfx::ColorRef heartColor = 0;
        platform::gfx::ColorRef thoraxColor = 0;
        bool exportOnClick = false;
        std::string exportPath;
        bool suppressExport = false;
        const IniFile* store = nullptr;
    };
    static Settings& settings();

    AntCRatio();
    ~AntCRatio() override;

    std::string getTypeName() const override { return "cratio"; }
    /// The base keys, the centre line, the four marker lines and DRAWLINE; the variant then
    /// writes its CRATIO_TYPE.
    void saveIni(IniFile& ini, const std::string& section) const override;
    bool loadIni(IniFile& ini, const std::string& section) override;
    void writeXml(ZubStream& stream) const override;
    /// Inside the label: shows or hides the lines (exporting the result first when the lines
    /// are hidden and the export is on); elsewhere the base answer.
    bool hitResultText(ImageInfo* image, platform::gfx::Point point) override;
    MeasureResult* getMeasureResult(ImageInfo* image, int mode) override;

    /// The variant number stored as CRATIO_TYPE.
    virtual int getCRatioType() const = 0;
    /// The heart pair's colours first, the thorax pair's second.
    PairColors getPairColors() const;
    /// Where the label stands: the middle of the image's width, a tenth of its height down.
    platform::gfx::Point getLabelAnchor(ImageInfo* image) const;

protected:
    MeasureResult* currentResult() const override;
    /// The ratio variants' own XML element: "cratiotype".
    static void writeTypeXml(ZubStream& stream, int type);

private:
    std::unique_ptr<MeasureCRatio> m_result;
};

/// The ratio drawn with one drag of the centre line; both pairs start at default widths
/// (40 % and 80 % of the image width) and are shown as marker lines.
class AntCRatio0 : public Cloneable<AntCRatio0, AntCRatio> {
public:
    void saveIni(IniFile& ini, const std::string& section) const override;
    void writeXml(ZubStream& stream) const override;
    void beginCreate(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    void dragCreate(ImageInfo* image, platform::gfx::Point point, int step) override;
    int endCreateStep(ImageInfo* image, platform::gfx::Point point, int step) override;
    /// The centre line, then the marker lines (their ends grab the centre line's, their bodies
    /// the point); only the label while the lines are hidden.
    int hitTest(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    void draw(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
              int drawValue, bool handles, int resultMode, int step) override;
    int getCRatioType() const override { return 0; }
};

/// The ratio drawn in three drags (centre line, heart pair, thorax pair), shown as lines
/// across the image through each point, parallel to the centre line.
class AntCRatio1 : public Cloneable<AntCRatio1, AntCRatio> {
public:
    void saveIni(IniFile& ini, const std::string& section) const override;
    void writeXml(ZubStream& stream) const override;
    void beginCreate(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    void dragCreate(ImageInfo* image, platform::gfx::Point point, int step) override;
    int endCreateStep(ImageInfo* image, platform::gfx::Point point, int step) override;
    void draw(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
              int drawValue, bool handles, int resultMode, int step) override;
    int getCRatioType() const override { return 1; }

protected:
    /// What the variants drawn across the image differ in.
    struct AcrossStyle {
        bool centreDrawn;
        int heartFromStep;  ///< the lowest creation step that draws the heart pair
        int thoraxFromStep; ///< the same for the thorax pair
        bool labelAtStep0;
        bool leader;
    };
    void drawAcross(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
                    bool handles, int resultMode, int step, const AcrossStyle& style);
};

/// The ratio drawn in two drags (heart pair, thorax pair) about an automatic centre line
/// upright on screen; the pairs are shown as short ticks.
class AntCRatio2 : public Cloneable<AntCRatio2, AntCRatio1> {
public:
    void beginCreate(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    void dragCreate(ImageInfo* image, platform::gfx::Point point, int step) override;
    int endCreateStep(ImageInfo* image, platform::gfx::Point point, int step) override;
    void draw(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
              int drawValue, bool handles, int resultMode, int step) override;
    int getCRatioType() const override { return 2; }
};

/// Created as the ticked ratio, drawn as the one across the image without its centre line,
/// with a leader from the label.
class AntCRatio3 : public Cloneable<AntCRatio3, AntCRatio2> {
public:
    void draw(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
              int drawValue, bool handles, int resultMode, int step) override;
    int getCRatioType() const override { return 3; }
};

/// The variant of a stored CRATIO_TYPE (0 to 3); null for any other value.
std::unique_ptr<AntCRatio> makeCRatio(int type);
