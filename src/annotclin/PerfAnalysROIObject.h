#pragma once

#include <memory>
#include <string>
#include <vector>

#include "annot/AntObject.h"
#include "annot/Cloneable.h"
#include "measure/MeasureROI.h"

class PerfusionAnalysisROIManager;

/// The physical size elliptical perfusion regions are created with and update: the semi-axes
/// in mm and a depth.
class PerfAnalysROISize {
public:
    double getXLength() const { return m_xLength; }
    double getYLength() const { return m_yLength; }
    double getZLength() const { return m_zLength; }
    void setXLength(double v) { m_xLength = v; }
    void setYLength(double v) { m_yLength = v; }
    void setZLength(double v) { m_zLength = v; }
    /// The semi-axes in display pixels of the image's zoom.
    double toDisplayX(const ImageInfo& image) const;
    double toDisplayY(const ImageInfo& image) const;
    /// The semi-axes of a display box; the depth becomes 1.
    void setFromRect(const platform::gfx::Rect& rect, const ImageInfo& image);

private:
    double m_xLength = 0;
    double m_yLength = 0;
    double m_zLength = 0;
};

/// A numbered perfusion-analysis region: each number stands for a vessel or organ and is used
/// once per series, whose register (PerfusionAnalysisROIManager) knows the region that carries
/// it. A region leaves that register when it is deleted.
class PerfAnalysROIObject : public AntObject {
public:
    explicit PerfAnalysROIObject(int roiNumber = 0, PerfAnalysROISize* sizePreset = nullptr);
    ~PerfAnalysROIObject() override;

    int getRoiNumber() const { return m_roiNumber; }
    void setRoiNumber(int number) { m_roiNumber = number; }
    PerfAnalysROISize* getSizePreset() const { return m_sizePreset; }
    /// A clone that keeps the source's author.
    std::unique_ptr<PerfAnalysROIObject> cloneWithUser() const;
    /// The loader's entry: the section's keys.
    virtual bool load(IniFile& ini, const std::string& section);
    /// Base attributes, the number and the size preset.
    virtual void copy(const PerfAnalysROIObject& source, double factor, double dx, double dy);
    /// Both corners of the region's box at the current zoom lie in the rect.
    virtual bool isInRect(ImageInfo* image, const platform::gfx::Rect& rect) = 0;

    /// The register that holds this region, set and cleared by the register.
    void setManager(PerfusionAnalysisROIManager* manager) { m_manager = manager; }
    PerfusionAnalysisROIManager* getManager() const { return m_manager; }

protected:
    int m_roiNumber;
    PerfAnalysROISize* m_sizePreset;

private:
    PerfusionAnalysisROIManager* m_manager = nullptr;
};

/// A circular (box-drawn) perfusion region: the ellipse inscribed in its box.
class PerfAnalysROICircle : public Cloneable<PerfAnalysROICircle, PerfAnalysROIObject> {
public:
    using Cloneable::Cloneable;

    std::string getTypeName() const override { return "roi_circle"; }
    void saveIni(IniFile& ini, const std::string& section) const override;
    bool loadIni(IniFile& ini, const std::string& section) override;
    bool load(IniFile& ini, const std::string& section) override;
    void writeXml(ZubStream& stream) const override;
    void beginCreate(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    void dragCreate(ImageInfo* image, platform::gfx::Point point, int step) override;
    int endCreateStep(ImageInfo* image, platform::gfx::Point point, int step) override;
    bool beginDrag(ImageInfo* image, platform::gfx::Point point, int handleCode) override;
    void drag(ImageInfo* image, platform::gfx::Point point) override;
    bool endDrag(ImageInfo* image, platform::gfx::Point point) override;
    void mirror(int width) override;
    int hitTest(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    bool snapPoint(platform::gfx::Point& point) const override;
    void draw(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
              int drawValue, bool handles, int resultMode, int step) override;
    void writeGraphic(SFElementSet& set) const override;
    bool isInRect(ImageInfo* image, const platform::gfx::Rect& rect) override;

    /// The kinds' copy: the region's own fields after the base ones.
    virtual void copy(const PerfAnalysROICircle& source, double factor, double dx, double dy);
    using PerfAnalysROIObject::copy;
    /// The box with the drag in progress applied.
    virtual platform::gfx::Rect getRect() const;
    const platform::gfx::Rect& getStoredRect() const { return m_rect; }
    void setRect(const platform::gfx::Rect& rect) { m_rect = rect; }
    bool isRegionFilled() const { return m_filled; }
    int getRegionDegree() const { return m_regionDegree; }

protected:
    /// The ellipse (and, for the measuring kinds, the label) in the view.
    void drawShape(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, bool handles, bool marks);

    platform::gfx::Rect m_rect{};
    bool m_filled = false;
    /// DEGREE: kept and written back, not drawn.
    int m_regionDegree = 0;
};

/// An elliptical perfusion region: it grows and shrinks symmetrically about its centre and is
/// created at the size preset's size.
class PerfAnalysROIEllipse : public Cloneable<PerfAnalysROIEllipse, PerfAnalysROICircle> {
public:
    using Cloneable::Cloneable;

    std::string getTypeName() const override { return "roi_ellipse"; }
    void beginCreate(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    void dragCreate(ImageInfo* image, platform::gfx::Point point, int step) override;
    int endCreateStep(ImageInfo* image, platform::gfx::Point point, int step) override;
    bool beginDrag(ImageInfo* image, platform::gfx::Point point, int handleCode) override;
    void drag(ImageInfo* image, platform::gfx::Point point) override;
    bool endDrag(ImageInfo* image, platform::gfx::Point point) override;
    platform::gfx::Rect getRect() const override;
};

/// A perfusion region that measures the pixel statistics inside its ellipse and labels them
/// with the kind name of its number.
template <typename Shape> class PerfMeasuredROI : public Shape {
public:
    using Shape::Shape;
    ~PerfMeasuredROI() override;

    void draw(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
              int drawValue, bool handles, int resultMode, int step) override;
    void clearResultText() override;
    MeasureResult* getMeasureResult(ImageInfo* image, int mode) override;

private:
    std::unique_ptr<MeasureROI> m_result;
};

// Made once, in the region source.
extern template class PerfMeasuredROI<PerfAnalysROICircle>;
extern template class PerfMeasuredROI<PerfAnalysROIEllipse>;

class PerfAnalysROICircleROI
    : public Cloneable<PerfAnalysROICircleROI, PerfMeasuredROI<PerfAnalysROICircle>> {
public:
    using Cloneable::Cloneable;
    std::string getTypeName() const override { return "roi_circleMeasure"; }
};

class PerfAnalysROIEllipseROI
    : public Cloneable<PerfAnalysROIEllipseROI, PerfMeasuredROI<PerfAnalysROIEllipse>> {
public:
    using Cloneable::Cloneable;
    std::string getTypeName() const override { return "roi_ellipseMeasure"; }
};

/// The regions of a set in order; null entries stand for regions taken out until compacted.
class PerfAnalysROIList : public std::vector<PerfAnalysROIObject*> {
public:
    explicit PerfAnalysROIList(bool owns) : m_owns(owns) {}
    ~PerfAnalysROIList();
    PerfAnalysROIList(const PerfAnalysROIList&) = delete;
    PerfAnalysROIList& operator=(const PerfAnalysROIList&) = delete;

    /// Appends clones (with their authors) of the other list's regions.
    void cloneFrom(const PerfAnalysROIList& other);
    /// Deletes every region, whatever the owns flag, and empties the list.
    void deleteAll();
    /// Drops the null entries, keeping the order.
    void compact();

private:
    bool m_owns;
};
