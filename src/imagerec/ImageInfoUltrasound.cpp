// The calibrated regions of echo images and the pairing of the two left-ventricle phases
// ("qlv_ed", "qlv_es") across the images of a series.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "dicom/SFDicomFile.h"
#include "dicom/SFElementSQ.h"
#include "dicom/Tags.h"
#include "imagerec/ImageRecordUltrasound.h"
#include "records/image/ImageAnnotations.h"
#include "records/study/ImageInfo.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"

namespace {

// Unit codes as the file stores them. readRegion also accepts a region with any other nonzero
// code, but that direction then sets no scale.
enum PhysicalUnits : int { kCentimetres = 3, kSeconds = 4, kCentimetresPerSecond = 7 };

/// A region from one item; false for an item without units in either direction.
bool readRegion(const SFElementSet& item, UltrasoundRegion& region) {
    const int unitsX = item.getUShort(tags::kPhysicalUnitsXDirection);
    const int unitsY = item.getUShort(tags::kPhysicalUnitsYDirection);
    // One direction with units is enough: codes 4 and 0 keep the region, 0 and 0 drop it.
    if (unitsX == 0 && unitsY == 0)
        return false;
    region.spatialFormat = item.getUShort(tags::kRegionSpatialFormat);
    region.x0 = item.getUShort(tags::kRegionLocationMinX0);
    region.y0 = item.getUShort(tags::kRegionLocationMinY0);
    region.x1 = item.getUShort(tags::kRegionLocationMaxX1);
    region.y1 = item.getUShort(tags::kRegionLocationMaxY1);
    // The sign of a delta is dropped because the scales are magnitudes: -0.05 becomes 0.05.
    const double deltaX = std::fabs(item.getDouble(tags::kPhysicalDeltaX));
    const double deltaY = std::fabs(item.getDouble(tags::kPhysicalDeltaY));
    switch (unitsX) {
    case kCentimetres:
        // The horizontal delta stands in for both spacings until the vertical units say otherwise.
        // With codes 3 and 4 and deltaX 0.05, spacingY stays 0.05 and the vertical delta becomes
        // the time scale.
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
        // Fills the horizontal spacing only where the first switch left it practically zero. An
        // existing horizontal spacing is kept, so pixels may be non-square.
        if (region.spacingX < std::numeric_limits<double>::epsilon())
            region.spacingX = deltaY;
        break;
    case kSeconds:
        // Runs after the horizontal switch, so when both directions are in seconds the vertical
        // delta wins.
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
    // A null set ends the loop at once, so an image without annotations gives null.
    ImageAnnotationSet* set = image.getAnnotation(false);
    for (int i = 0; set && i < set->getCount(); ++i)
        if (ImageAnnotationObject* object = set->getAt(i); object && object->getTypeName() == type)
            return object;
    return nullptr;
}

/// The image of the series that a phase outline is linked to, or null.
ImageInfo* linkedImage(const SeriesInfo& series, const ImageQlvTrace& trace) {
    // An empty UID means the outline is linked to no image. The frame number is needed too, since
    // the frames of a multi-frame object share one UID.
    const std::string uid = trace.getImageUid();
    return uid.empty() ? nullptr : series.findImage(uid, std::to_string(trace.getFrameNumber()));
}

/// Hands the phase outlines stored with an image-server image to its series.
void pairStoredPhases(ImageInfo& image) {
    const StudyInfo* owner = image.getOwner();
    ImageAnnotationSet* annotations = image.getAnnotation(false);
    // The regions must already be stored in the record here, because an image without any is left
    // unpaired.
    if (!owner || owner->getSourceKind() != kSourceImageServer || image.isNewSeriesCopy() ||
        image.getUltrasoundRegions().empty() || !annotations)
        return;
    // A copy of the list: pairing may touch the sets of this series' images.
    std::vector<ImageAnnotationObject*> phases;
    for (int i = 0; i < annotations->getCount(); ++i)
        if (ImageAnnotationObject* object = annotations->getAt(i); object && isPhase(object->getTypeName()))
            phases.push_back(object);
    for (ImageAnnotationObject* phase : phases) {
        // Must come before updateSeriesQlv, which measures the outline and may read its volume.
        if (ImageQlvTrace* trace = phase->asQlvTrace())
            trace->prepareTrace(&image);
        imagerec::updateSeriesQlv(image, phase);
    }
}

} // namespace

namespace imagerec {

void readUltrasoundRegions(ImageInfo& image) {
    const SFDicomFile* file = image.getDicom();
    if (!file)
        return;
    // Each load reads the regions anew; a second load must not list them twice.
    std::vector<UltrasoundRegion> regions;
    if (const SFElementSQ* sequence = file->getSequence(tags::kSequenceOfUltrasoundRegions))
        for (int i = 0; const SFElementSet* item = sequence->getItemAt(i); ++i) {
            // A fresh region for each item, since readRegion sets only the scales its units call
            // for and would otherwise keep those of the item before.
            UltrasoundRegion region;
            if (readRegion(*item, region))
                regions.push_back(region);
        }
    // Stored even when empty, so regions from an earlier load do not remain. It has to precede the
    // pairing, which checks them.
    image.setUltrasoundRegions(std::move(regions));
    pairStoredPhases(image);
}

void updateSeriesQlv(ImageInfo& image, ImageAnnotationObject* annotation) {
    SeriesInfo* series = image.findOwnSeries();
    ImageQlvTrace* trace = annotation ? annotation->asQlvTrace() : nullptr;
    if (!series || !trace)
        return;
    const std::string type = annotation->getTypeName();
    const std::string partnerType = trace->getPartnerName();
    // Later calls find this image again through the UID and frame number set here.
    trace->linkToImage(image.getAttribute(ImageAttribute::SopInstanceUid), image.getFrameNumber());
    annotation->measure(&image);
    // The first phase of a series finds no partner and is only stored below; the second one does
    // the pairing.
    if (ImageAnnotationObject* partner = series->getPhaseAnnotation(partnerType)) {
        ImageQlvTrace* partnerTrace = partner->asQlvTrace();
        ImageInfo* partnerImage = partnerTrace ? linkedImage(*series, *partnerTrace) : nullptr;
        // The partner's image has left the series: nothing to pair with.
        if (partnerImage) {
            // The partner borrows this outline's volume for one measurement only; it is cleared
            // right after, so a later measurement cannot use an outdated value.
            partnerTrace->setPairVolume(trace->getVolume(&image));
            partner->measure(partnerImage);
            partnerTrace->clearPairVolume();
            // The series' entry just measured is separate from the outline held by the partner's
            // image, whose result text predates the pairing.
            if (ImageAnnotationObject* shown = firstOfType(*partnerImage, partnerType))
                shown->clearResultText();
            image.setQlvPaired(true);
        }
    }
    // Done with or without a partner, so that the other phase can find this one when it arrives.
    series->setPhaseAnnotation(*annotation, type, &image);
    annotation->clearResultText();
}

void moveQlvLabel(const ImageInfo& image, ImageAnnotationObject* outline, int x, int y, double rate) {
    SeriesInfo* series = image.findOwnSeries();
    ImageQlvTrace* trace = outline ? outline->asQlvTrace() : nullptr;
    if (!series || !trace)
        return;
    const std::string type = outline->getTypeName();
    ImageAnnotationObject* partner = nullptr;
    // The direction depends on which side was moved: the series' copy looks up the outline on its
    // image, an outline on an image looks up the series' copy. Both searches use the same phase,
    // not the opposite one.
    if (trace->isSeriesCopy()) {
        if (ImageInfo* traced = linkedImage(*series, *trace))
            partner = firstOfType(*traced, type);
    } else {
        partner = series->getPhaseAnnotation(type);
    }
    // The identity check keeps an outline from being handed its own offset when the lookup returns
    // it.
    if (ImageQlvTrace* partnerTrace = partner && partner != outline ? partner->asQlvTrace() : nullptr)
        partnerTrace->setPoint(x, y, rate);
}

void setQlvPoint(const ImageInfo& image, ImageAnnotationObject* annotation, int x, int y, double value) {
    SeriesInfo* series = image.findOwnSeries();
    ImageQlvTrace* trace = annotation ? annotation->asQlvTrace() : nullptr;
    if (!series || !trace)
        return;
    const std::string type = annotation->getTypeName();
    ImageAnnotationObject* target = nullptr;
    // The link decides here, not isSeriesCopy as in moveQlvLabel, and the target may be the
    // annotation itself. A linked outline whose image is not found changes nothing; it does not
    // fall back to the series' entry.
    if (!trace->getImageUid().empty()) {
        if (ImageInfo* image = linkedImage(*series, *trace))
            target = firstOfType(*image, type);
    } else {
        target = series->getPhaseAnnotation(type);
    }
    if (ImageQlvTrace* targetTrace = target ? target->asQlvTrace() : nullptr)
        targetTrace->setPoint(x, y, value);
}

} // namespace imagerec
