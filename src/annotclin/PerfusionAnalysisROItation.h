#pragma once

#include <memory>
#include <string>

#include "annotclin/PerfAnalysROIObject.h"
#include "platform/gfx/Rect.h"
#include "records/image/ImageAnnotations.h"

class ImageInfo;
class IniFile;
class MeasureLabelFormatter;

/// The perfusion-analysis regions of one image: read from "PAROI:%d" sections by "ROITYPE",
/// tied to the series (a region number lives once per series), drawn, copied and taken out
/// again. Regions taken out wait in the removed list until the next purge deletes them.
class PerfusionAnalysisROItation : public ImagePerfusionRois {
public:
    PerfusionAnalysisROItation();
    ~PerfusionAnalysisROItation() override;
    PerfusionAnalysisROItation(const PerfusionAnalysisROItation&) = delete;
    PerfusionAnalysisROItation& operator=(const PerfusionAnalysisROItation&) = delete;

    /// True when a region was added: a known "ROITYPE" whose region read its section.
    bool loadRegion(IniFile& ini, const std::string& section, ImageInfo* image, const std::string& userId);
    void loadRoiObject(IniFile& ini, const std::string& section, ImageInfo* image,
                       const std::string& userId) override;
    /// Takes the set's regions of the region's number out (into the removed list).
    void removeRoi(const PerfAnalysROIObject* region);
    /// Takes the region's number over the series: older regions of it leave every image.
    void linkToSeries(PerfAnalysROIObject* region, ImageInfo* image);
    /// Deletes the removed regions marked transient.
    void purgeRemoved();
    void copyFrom(const PerfusionAnalysisROItation& other);
    void copyFrom(const ImagePerfusionRois& other) override;
    void draw(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
              bool handles);
    void draw(platform::gfx::Dc* dc, ImageInfo& view) override;

    int size() const override { return static_cast<int>(m_objects.size()); }
    ImageAnnotationObject* get(int index) const override {
        return m_objects.at(static_cast<std::size_t>(index));
    }
    bool isChanged() const override { return m_modified; }
    void setChanged(bool changed) override { m_modified = changed; }
    bool isModified() const { return m_modified; }
    bool isMarkedEmpty() const { return m_markedObjects.empty(); }
    const PerfAnalysROIList& getObjects() const { return m_objects; }
    const PerfAnalysROIList& getRemoved() const { return m_removedObjects; }
    int getLastNumber() const { return m_lastNumber; }
    void setBand(const platform::gfx::Rect& band, bool shown);

private:
    bool m_hasSelection = false;
    bool m_modified = false;
    PerfAnalysROIList m_objects{false};
    int m_lastNumber = 0;
    PerfAnalysROIList m_workObjects{false};
    std::unique_ptr<PerfAnalysROIObject> m_activeObject;
    PerfAnalysROIList m_removedObjects{false};
    int m_activeFlag = 0;
    bool m_bandShown = false;
    platform::gfx::Rect m_band{};
    PerfAnalysROIList m_markedObjects{false};
};

/// Puts the perfusion region sets and the series' registers in force for the image records
/// (start-up of the program and of the tests).
void installPerfusionRegions();
