#pragma once

#include <map>

#include "records/image/ImageAnnotations.h"

class PerfAnalysROIObject;
class SeriesInfo;

/// The register of one series: which region carries each perfusion-analysis number. Placing a
/// number again takes the older regions of that number out of the series' images. The series
/// makes its register without ownership; a region leaves it when it is deleted.
class PerfusionAnalysisROIManager : public SeriesPerfusionManager {
public:
    PerfusionAnalysisROIManager(SeriesInfo* series, bool owns);
    ~PerfusionAnalysisROIManager() override;
    PerfusionAnalysisROIManager(const PerfusionAnalysisROIManager&) = delete;
    PerfusionAnalysisROIManager& operator=(const PerfusionAnalysisROIManager&) = delete;

    /// Every image of the series that has a region set takes out its regions of the region's
    /// number.
    void removeFromImages(const PerfAnalysROIObject* region);
    /// The region now carries its number; the one it replaces is not deleted.
    void setRoi(PerfAnalysROIObject* region);
    /// Drops every reference to the region (it is being deleted).
    void forget(const PerfAnalysROIObject* region);
    /// The region carrying the number, or null.
    PerfAnalysROIObject* getRoi(int number) const;
    std::size_t size() const { return m_rois.size(); }

private:
    SeriesInfo* m_series;
    std::map<int, PerfAnalysROIObject*> m_rois;
    bool m_owns;
};
