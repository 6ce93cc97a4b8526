/*
 * Reads an image's perfusion regions from ini sections, hands a region number over to the newest
 * region in the series, and draws and copies the set. A region goes from loadRegion through
 * linkToSeries to the series register before it joins m_objects. There it stays until removeRoi, a
 * copy over the set or the destructor takes it out. removeRoi parks a region in m_removedObjects,
 * where the next purge deletes it. installPerfusionRegions registers the makers through which
 * AnnotationSets creates these sets and registers.
 */
#include "annotclin/PerfusionAnalysisROItation.h"

#include "annot/AnnotationSets.h"
#include "annot/DrawPrimitives.h"
#include "annotclin/PerfusionAnalysisROIManager.h"
#include "core/settings/IniFile.h"
#include "measure/MeasureLabelFormatter.h"
#include "platform/gfx/Dc.h"
#include "records/study/ImageInfo.h"
#include "records/study/SeriesInfo.h"

namespace gfx = platform::gfx;

namespace {

std::unique_ptr<PerfAnalysROIObject> regionOfType(const std::string& type) {
    // The match is exact and case-sensitive; for another type the null makes loadRegion refuse the
    // section.
    if (type == "roi_ellipseMeasure")
        return std::make_unique<PerfAnalysROIEllipseROI>();
    if (type == "roi_circleMeasure")
        return std::make_unique<PerfAnalysROICircleROI>();
    return nullptr;
}

} // namespace

PerfusionAnalysisROItation::PerfusionAnalysisROItation() = default;

PerfusionAnalysisROItation::~PerfusionAnalysisROItation() {
    purgeRemoved();
    // m_markedObjects needs no deletion of its own, as its entries point at regions of m_objects.
    m_objects.deleteAll();
    m_workObjects.deleteAll();
    m_activeObject.reset();
}

bool PerfusionAnalysisROItation::loadRegion(IniFile& ini, const std::string& section, ImageInfo* image,
                                            const std::string& userId) {
    std::unique_ptr<PerfAnalysROIObject> region = regionOfType(ini.getValue(section, "ROITYPE", ""));
    if (!region || !region->load(ini, section))
        return false;
    // The annotation set's running numbers; the region number (ROINo) names the organ and is
    // kept as read.
    if (region->isNumbered()) {
        // A number above the highest so far is kept and becomes the highest; otherwise the region
        // takes the next one. With m_lastNumber at 3, a region numbered 5 keeps it, and a
        // following region numbered 4 becomes 6.
        const int n = region->getNumber();
        if (n > m_lastNumber)
            m_lastNumber = n;
        else
            region->setNumber(++m_lastNumber);
    }
    region->setUserId(userId.empty() ? AntObject::kUnknownUserId : userId);
    // Linking comes while the region is still outside m_objects, so older holders of its number
    // are cleared before this set contains it. From push_back on the list is responsible for
    // deleting it, hence the release.
    linkToSeries(region.get(), image);
    m_objects.push_back(region.release());
    return true;
}

void PerfusionAnalysisROItation::loadRoiObject(IniFile& ini, const std::string& section, ImageInfo* image,
                                               const std::string& userId) {
    loadRegion(ini, section, image, userId);
}

void PerfusionAnalysisROItation::linkToSeries(PerfAnalysROIObject* region, ImageInfo* image) {
    if (!region || !image)
        return;
    SeriesInfo* series = image->findOwnSeries();
    if (!series)
        return;
    // The cast gives null for a register of another kind; the region then stays in its image
    // without a series entry.
    auto* manager = dynamic_cast<PerfusionAnalysisROIManager*>(series->getPerfusionROIManager(true));
    if (!manager)
        return;
    manager->removeFromImages(region);
    manager->setRoi(region);
}

void PerfusionAnalysisROItation::removeRoi(const PerfAnalysROIObject* region) {
    if (!region)
        return;
    for (PerfAnalysROIObject*& entry : m_objects) {
        // The region itself is passed over by address, so it survives if it is already in the set.
        if (!entry || entry == region || entry->getRoiNumber() != region->getRoiNumber())
            continue;
        // Purging before the new entry is parked keeps that entry alive. With two matches A and B,
        // taking out B deletes A, so only B is still parked at the end.
        purgeRemoved();
        entry->setTransient(true);
        m_removedObjects.push_back(entry);
        // The slot is only nulled, because shrinking the list would disturb the running loop;
        // compact() follows after it.
        entry = nullptr;
        m_modified = true;
        // The removed region may have been the only selected one, so the flag is worked out again
        // from the rest.
        m_hasSelection = false;
        for (const PerfAnalysROIObject* left : m_objects)
            m_hasSelection |= left && left->isSelected();
    }
    m_objects.compact();
}

void PerfusionAnalysisROItation::purgeRemoved() {
    for (PerfAnalysROIObject* region : m_removedObjects)
        if (region && region->isTransient())
            delete region;
    m_removedObjects.clear();
}

void PerfusionAnalysisROItation::copyFrom(const PerfusionAnalysisROItation& other) {
    // Copying onto itself would delete the regions before they could be cloned.
    if (&other == this)
        return;
    purgeRemoved();
    m_objects.deleteAll();
    m_workObjects.deleteAll();
    m_activeObject.reset();
    m_hasSelection = m_modified = false;
    m_objects.cloneFrom(other.m_objects);
    m_lastNumber = other.m_lastNumber;
    m_modified = other.m_modified;
    m_hasSelection = other.m_hasSelection;
    // The marked list is rebuilt from this set's own clones; the other set's pointers would refer
    // to regions that it deletes itself.
    m_markedObjects.clear();
    if (!other.m_markedObjects.empty())
        for (PerfAnalysROIObject* region : m_objects)
            if (region->getMark() != 0)
                m_markedObjects.push_back(region);
}

void PerfusionAnalysisROItation::copyFrom(const ImagePerfusionRois& other) {
    if (const auto* set = dynamic_cast<const PerfusionAnalysisROItation*>(&other))
        copyFrom(*set);
}

void PerfusionAnalysisROItation::setBand(const gfx::Rect& band, bool shown) {
    m_band = band;
    m_bandShown = shown;
}

void PerfusionAnalysisROItation::draw(bool antiAlias, gfx::Dc* dc, ImageInfo* image,
                                      MeasureLabelFormatter* formatter, bool handles) {
    // The label count restarts with each pass, so redrawing does not carry on from the previous
    // numbers.
    if (formatter)
        formatter->labelNumber = 0;
    for (PerfAnalysROIObject* region : m_objects)
        if (region)
            region->draw(antiAlias, dc, image, formatter, 0, handles && region->isSelected(), 0, -1);
    for (PerfAnalysROIObject* region : m_workObjects)
        if (region)
            region->draw(antiAlias, dc, image, formatter, 0, false, 1, -1);
    if (m_activeObject)
        m_activeObject->draw(antiAlias, dc, image, formatter, 0, false, 1, m_activeFlag);
    if (m_bandShown && dc) {
        // Dotted and inverting, so the band shows over any image; the plain renderer inverts.
        const gfx::Rect b = image ? image->mirrorRect(m_band) : m_band;
        const PointList sides = {{b.left, b.top},     {b.left, b.bottom},  {b.left, b.bottom},
                                 {b.right, b.bottom}, {b.right, b.bottom}, {b.right, b.top},
                                 {b.right, b.top},    {b.left, b.top}};
        drawPolyline(false, dc, sides, gfx::makeRgb(255, 255, 255), 1, inverted, 0, gfx::PS_DOT, 0, {0, 0});
    }
}

void PerfusionAnalysisROItation::draw(gfx::Dc* dc, ImageInfo& view) {
    draw(true, dc, &view, nullptr, false);
}

void installPerfusionRegions() {
    AnnotationSets::setPerfusionMaker([] { return std::make_unique<PerfusionAnalysisROItation>(); });
    AnnotationSets::setManagerMaker([](SeriesInfo& series) -> std::unique_ptr<SeriesPerfusionManager> {
        // The register must not own the regions, since the image sets delete them.
        return std::make_unique<PerfusionAnalysisROIManager>(&series, false);
    });
}
