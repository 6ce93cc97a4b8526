// The calibrated regions of echo images and the pairing of the two left-ventricle phases
// ("qlv_ed", "qlv_es") across the images of a series.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "dicom/SFDicomFile.h"
#include "dicom/SFElementSQ.h"
#include "records/image/ImageAnnotations.h"
#include "records/study/ImageInfo.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"

namespace {

constexpr std::uint16_t kRegionGroup = 0x0018;
constexpr std::uint16_t kRegionSequence = 0x6011;
enum PhysicalUnits : int { kCentimetres = 3, kSeconds = 4, kCentimetresPerSecond = 7 };

/// A region from one item; false for an item without units in either direction.
bool readRegion(const SFElementSet& item, UltrasoundRegion& region) {
    const int unitsX = item.getUShort(kRegionGroup, 0x6024);
    const int unitsY = item.getUShort(kRegionGroup, 0x6026);
    if (unitsX == 0 && unitsY == 0)
        return false;
    region.spatialFormat = item.getUShort(kRegionGroup, 0x6012);
    region.x0 = item.getUShort(kRegionGroup, 0x6018);
    region.y0 = item.getUShort(kRegionGroup, 0x601A);
    region.x1 = item.getUShort(kRegionGroup, 0x601C);
    region.y1 = item.getUShort(kRegionGroup, 0x601E);
    const double deltaX = std::fabs(item.getDouble(kRegionGroup, 0x602C));
    const double deltaY = std::fabs(item.getDouble(kRegionGroup, 0x602E));
    switch (unitsX) {
    case kCentimetres:
        region.spacingX = region.spacingY = deltaX;
        break;
    case kSeconds:
        region.secondsPerPixel = deltaX;
        break;
    case kCentimetresPerSecond:
        region.velocityPerPixel = deltaX;
        break;
    }
    switch (unitsY) {
    case kCentimetres:
        region.spacingY = deltaY;
        if (region.spacingX < std::numeric_limits<double>::epsilon())
            region.spacingX = deltaY;
        break;
    case kSeconds:
        region.secondsPerPixel = deltaY;
        break;
    case kCentimetresPerSecond:
        region.velocityPerPixel = deltaY;
        break;
    }
    return true;
}

bool isPhase(const std::string& type) {
    return type == "qlv_ed" || type == "qlv_es";
}

/// The first annotation of a type in an image's set, or null.
ImageAnnotationObject* firstOfType(ImageInfo& image, const std::string& type) {
    ImageAnnotationSet* set = image.getAnnotation(false);
    for (int i = 0; set && i < set->size(); ++i)
        if (ImageAnnotationObject* object = set->get(i); object && object->getTypeName() == type)
            return object;
    return nullptr;
}

/// The image of the series that a phase outline is linked to, or null.
ImageInfo* linkedImage(const SeriesInfo& series, const ImageQlvTrace& trace) {
    const std::string uid = trace.getImageUid();
    return uid.empty() ? nullptr : series.findImage(uid, std::to_string(trace.getFrameNumber()));
}

} // namespace

void ImageInfo::readUltrasoundRegions() {
    if (!m_dicom)
        return;
    // Each load reads the regions anew; a second load must not list them twice.
    m_ultrasoundRegions.clear();
    if (SFElementSQ* sequence = m_dicom->getSequence(kRegionGroup, kRegionSequence))
        for (int i = 0; SFElementSet* item = sequence->getItemAt(i); ++i) {
            UltrasoundRegion region;
            if (readRegion(*item, region))
                m_ultrasoundRegions.push_back(region);
        }
    pairStoredPhases();
}

void ImageInfo::pairStoredPhases() {
    if (!m_owner || m_owner->getSourceKind() != kSourceImageServer || m_newSeriesCopy ||
        m_ultrasoundRegions.empty() || !m_annotation)
        return;
    // A copy of the list: pairing may touch the sets of this series' images.
    std::vector<ImageAnnotationObject*> phases;
    for (int i = 0; i < m_annotation->size(); ++i)
        if (ImageAnnotationObject* object = m_annotation->get(i); object && isPhase(object->getTypeName()))
            phases.push_back(object);
    for (ImageAnnotationObject* phase : phases) {
        if (ImageQlvTrace* trace = phase->asQlvTrace())
            trace->prepareTrace(this);
        updateSeriesQlv(phase);
    }
}

void ImageInfo::updateSeriesQlv(ImageAnnotationObject* annotation) {
    SeriesInfo* series = findOwnSeries();
    ImageQlvTrace* trace = annotation ? annotation->asQlvTrace() : nullptr;
    if (!series || !trace)
        return;
    const std::string type = annotation->getTypeName();
    const std::string partnerType = trace->getPartnerName();
    trace->linkToImage(getAttribute(ImageAttribute::SopInstanceUid), m_frameNumber);
    annotation->measure(this);
    if (ImageAnnotationObject* partner = series->getPhaseAnnotation(partnerType)) {
        ImageQlvTrace* partnerTrace = partner->asQlvTrace();
        ImageInfo* partnerImage = partnerTrace ? linkedImage(*series, *partnerTrace) : nullptr;
        // The partner's image has left the series: nothing to pair with.
        if (partnerImage) {
            partnerTrace->setPairVolume(trace->getVolume(this));
            partner->measure(partnerImage);
            partnerTrace->clearPairVolume();
            if (ImageAnnotationObject* shown = firstOfType(*partnerImage, partnerType))
                shown->clearResultText();
            m_qlvPaired = true;
        }
    }
    series->setPhaseAnnotation(*annotation, type, this);
    annotation->clearResultText();
}

void ImageInfo::setQlvPoint(ImageAnnotationObject* annotation, int x, int y, double value) {
    SeriesInfo* series = findOwnSeries();
    ImageQlvTrace* trace = annotation ? annotation->asQlvTrace() : nullptr;
    if (!series || !trace)
        return;
    const std::string type = annotation->getTypeName();
    ImageAnnotationObject* target = nullptr;
    if (!trace->getImageUid().empty()) {
        if (ImageInfo* image = linkedImage(*series, *trace))
            target = firstOfType(*image, type);
    } else {
        target = series->getPhaseAnnotation(type);
    }
    if (ImageQlvTrace* targetTrace = target ? target->asQlvTrace() : nullptr)
        targetTrace->setPoint(x, y, value);
}
