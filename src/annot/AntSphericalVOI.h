#pragma once

#include <memory>
#include <string>

#include "annot/AntCircle.h"
#include "core/geometry/dPoint.h"
#include "measure/MeasureVOI.h"

/// A sphere in patient space (a volume of interest) shown as its circle on an image; its
/// diameter is the width of the box. The per-image VoiManager a host may install finds the
/// sphere's section on each image and analyses the volume; without one the sphere is read,
/// written, drawn and dragged as a circle. Image records never save it.
class AntSphericalVOI : public AntCircleROI, public IMeasureVOIListener {
public:
    AntSphericalVOI();
    ~AntSphericalVOI() override;

    std::unique_ptr<AntObject> clone() const override;
    std::string getTypeName() const override { return "voi_sphere"; }
    void saveIni(IniFile& ini, const std::string& section) const override;
    /// SIZE replaces the box by (0, 0, SIZE, SIZE).
    bool loadIni(IniFile& ini, const std::string& section) override;
    void writeXml(ZubStream& stream) const override;
    int endCreateStep(ImageInfo* image, platform::gfx::Point point, int step) override;
    bool beginDrag(ImageInfo* image, platform::gfx::Point point, int handleCode) override;
    void drag(ImageInfo* image, platform::gfx::Point point) override;
    bool endDrag(ImageInfo* image, platform::gfx::Point point) override;
    void mirror(int width) override;
    int hitTest(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    bool isInside(const platform::gfx::Rect& area) const override;
    bool snapPoint(platform::gfx::Point& point) const override;
    bool recalculate(ImageInfo* image) override;
    void draw(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
              int drawValue, bool handles, int resultMode, int step) override;
    void clearResultText() override;
    MeasureResult* getMeasureResult(ImageInfo* image, int mode) override;
    std::string getMeasureText(ImageInfo* image, const MeasureLabelFormatter* formatter,
                               double extra) override;
    void detachFromImage(ImageInfo* image) override;

    /// The result changed (its PEAK arrived): the next draw asks it for a new text.
    void onVOIChanged() override;

    /// The box in effect, held square: a body drag moves it; otherwise the grown side (or, when
    /// it shrank, the smaller one) wins and the square keeps the box's centre. The centre
    /// follows a body drag.
    platform::gfx::Rect getSquareRect();
    platform::gfx::Rect squareRectInEffect() const;
    /// With Image Position and Orientation on the image: on a move the 3-D centre becomes the
    /// patient position of the box's middle. Without them the position counts as unknown.
    void updatePosition(ImageInfo* image, const platform::gfx::Rect& rect, bool move);

    bool isPositionKnown() const { return m_positionKnown; }
    const dPoint& getCenter3d() const { return m_center3d; }
    void setCenter3d(const dPoint& centre) { m_center3d = centre; }
    void setThreshold(int type, double value);
    int getThresholdType() const { return m_thresholdType; }
    double getThresholdValue() const { return m_thresholdValue; }
    const std::string& getGuid() const { return m_guid; }
    MeasureVOI* getVoiResult() const { return m_voiResult.get(); }

protected:
    bool squareWhileCreating() const override { return true; }
    /// The box itself, undivided, must have area.
    bool hasArea() const override;

private:
    bool m_positionKnown = false;
    platform::gfx::Rect m_projectedRect{};
    dPoint m_center3d;
    int m_thresholdType = 0;
    double m_thresholdValue = 0;
    std::unique_ptr<MeasureVOI> m_voiResult;
    std::string m_guid;
    bool m_thresholdColoring = false;
    platform::gfx::ColorRef m_thresholdColor = 0;
};
