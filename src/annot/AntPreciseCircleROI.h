#pragma once

#include <memory>
#include <string>

#include "annot/AntObject.h"
#include "annot/Cloneable.h"

class MeasurePreciseCircleROI;

/// A circular region of interest of a fixed physical size: a diameter (VALTYPE 0) or an area
/// (VALTYPE 1) in millimetres, in pixel units without a pixel spacing. It is placed with one
/// click; a click without movement takes the next size preset of its style, a Shift drag sets
/// the size from the mouse. The box is rebuilt from the size whenever it is placed or moved.
class AntPreciseCircleROI : public Cloneable<AntPreciseCircleROI, AntObject> {
public:
    AntPreciseCircleROI();
    ~AntPreciseCircleROI() override;

    void setStyle(const AntStyle& style) override;
    bool transform(double angle, double dx, double dy) override;
    std::string getTypeName() const override { return "precisecircleMeasure"; }
    void saveIni(IniFile& ini, const std::string& section) const override;
    /// A VALUE that is not a finite number of at least 0 reads as 0, with a WARNING line.
    bool loadIni(IniFile& ini, const std::string& section) override;
    void beginCreate(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    void dragCreate(ImageInfo* image, platform::gfx::Point point, int step) override;
    /// Always 2: a precise circle is never discarded.
    int endCreateStep(ImageInfo* image, platform::gfx::Point point, int step) override;
    bool beginDrag(ImageInfo* image, platform::gfx::Point point, int handleCode) override;
    void drag(ImageInfo* image, platform::gfx::Point point) override;
    bool endDrag(ImageInfo* image, platform::gfx::Point point) override;
    void mirror(int width) override;
    int hitTest(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    bool isInside(const platform::gfx::Rect& area) const override;
    bool snapPoint(platform::gfx::Point& point) const override;
    void draw(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
              int drawValue, bool handles, int resultMode, int step) override;
    void clearResultText() override;
    MeasureResult* getMeasureResult(ImageInfo* image, int mode) override;
    void writeGraphic(SFElementSet& set) const override;

    virtual void copy(const AntPreciseCircleROI& source, double factor, double dx, double dy);
    /// The nominal box about a centre, in stored units.
    platform::gfx::Rect makeRect(platform::gfx::Point centre, const ImageInfo* image) const;
    /// The size from a drag vector (stored units): twice its length is the diameter.
    void setValueFromDrag(platform::gfx::Point delta, const ImageInfo* image);
    /// The box in effect; a Shift drag also sets the size from the mouse.
    platform::gfx::Rect getRect(const ImageInfo* image);
    /// The nominal diameter and area of the size.
    double nominalDiameter() const;
    double nominalArea() const;

    int getPresetIndex() const { return m_presetIndex; }
    int getValueType() const { return m_valueType; }
    double getValue() const { return m_value; }
    void setSize(int valueType, double value);
    const platform::gfx::Rect& getStoredRect() const { return m_rect; }
    void setRect(const platform::gfx::Rect& rect);

    /// The preset index new precise circles start with; a click through the presets of a circle
    /// that used it carries it along. One for the process.
    static int lastPresetIndex;

private:
    /// The box in effect without side effects.
    platform::gfx::Rect rectInEffect() const;
    /// Whether the drag in progress sizes the circle rather than moving it.
    bool resizing() const;
    /// The next preset of the style, after a click without movement.
    void nextPreset();

    platform::gfx::Rect m_rect{};
    std::unique_ptr<MeasurePreciseCircleROI> m_result;
    int m_presetIndex;
    int m_valueType = 0;
    double m_value = 0;
    bool m_resizeMode = false;
};
