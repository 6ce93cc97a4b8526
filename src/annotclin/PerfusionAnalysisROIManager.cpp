/*
 * Keeps, for one series, the region that carries each number, and keeps the regions' back pointers
 * in step: setRoi links a region, and a dying region calls forget.
 */
#include "annotclin/PerfusionAnalysisROIManager.h"

#include "annotclin/PerfAnalysROIObject.h"
#include "annotclin/PerfusionAnalysisROItation.h"
#include "records/study/ImageInfo.h"
#include "records/study/SeriesInfo.h"

PerfusionAnalysisROIManager::PerfusionAnalysisROIManager(SeriesInfo* series, bool owns)
    : m_series(series), m_owns(owns) {}

PerfusionAnalysisROIManager::~PerfusionAnalysisROIManager() {
    for (auto& [number, region] : m_rois) {
        // Unlinked before the delete; otherwise the region's destructor would call forget and
        // erase from the map during this loop.
        region->setManager(nullptr);
        if (m_owns)
            delete region;
    }
    m_rois.clear();
}

void PerfusionAnalysisROIManager::removeFromImages(const PerfAnalysROIObject* region) {
    if (!m_series || !region)
        return;
    for (ImageInfo* image : m_series->getImageList())
        if (auto* set = image ? dynamic_cast<PerfusionAnalysisROItation*>(image->getPerfusionROItation(false))
                              : nullptr)
            set->removeRoi(region);
}

void PerfusionAnalysisROIManager::setRoi(PerfAnalysROIObject* region) {
    if (!region)
        return;
    PerfAnalysROIObject*& slot = m_rois[region->getRoiNumber()];
    // A displaced region is unlinked, not deleted, and only if it still points to this register.
    if (slot && slot != region && slot->getManager() == this)
        slot->setManager(nullptr);
    slot = region;
    region->setManager(this);
}

void PerfusionAnalysisROIManager::forget(const PerfAnalysROIObject* region) {
    // Searches by pointer, because a region's number may have changed since it was entered.
    for (auto it = m_rois.begin(); it != m_rois.end();)
        it = it->second == region ? m_rois.erase(it) : std::next(it);
}

PerfAnalysROIObject* PerfusionAnalysisROIManager::getRoi(int number) const {
    const auto it = m_rois.find(number);
    return it == m_rois.end() ? nullptr : it->second;
}
