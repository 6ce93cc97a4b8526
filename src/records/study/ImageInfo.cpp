/*
 * Builds, copies and tears down image records and answers questions from their attributes and
 * headers. A record owns its frame records, and its linked image when marked so. Copying runs
 * through copy() for the data and copyPixelsFrom() or clone() for the pixels, with addFrame()
 * tying a frame to its parent. Texts enter through setAttribute(), which also feeds the attribute
 * header; getHeader() then picks between that header and the file header for the validity and
 * sorting queries. Changes of the view state are passed down to frames and linked image by
 * syncDisplayState().
 */
#include "records/study/ImageInfo.h"

#include <boost/lexical_cast.hpp>

#include <cstdlib>

#include "core/desktop/CBitmapEx.h"
#include "core/text/Numbers.h"
#include "core/text/TextUtil.h"
#include "dicom/SFDicomFile.h"
#include "dicom/Uids.h"
#include "image/ImageOverlayList.h"
#include "image/ImageShutter.h"
#include "image/OpacityData.h"
#include "image/ZubImage.h"
#include "records/image/ImageAnnotations.h"
#include "records/image/MammoParam.h"
#include "records/study/ImageClassRules.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"

namespace {

// Cuts the blank character alone, not tabs or nulls. "CT  " has its last other character at index
// 1, so the first 2 characters stay; a text of nothing but blanks becomes empty.
std::string withoutTrailingBlanks(const std::string& text) {
    const auto end = text.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

/// A whole decimal integer with an optional sign.
bool wholeInt(const std::string& text, int& value) {
    return util::readWholeNumber(text, value);
}

} // namespace

ImageInfo::ImageInfo(StudyInfo* owner, bool thinSlice, std::uint8_t skipModalityLut)
    : m_owner(owner), m_thinSlice(thinSlice), m_skipModalityLut(skipModalityLut) {
    reset();
}

// Works in two passes: copy() brings the data and frame records without pixels, then
// copyPixelsFrom() replaces the frames and the linked image by new copies that carry clones of the
// pixel images. The skip flag comes from the argument, and newSibling() passes it on to the frames
// and the linked image.
ImageInfo::ImageInfo(const ImageInfo& source, bool sharedClone, std::uint8_t skipModalityLut)
    : m_owner(source.m_owner), m_thinSlice(source.m_thinSlice), m_skipModalityLut(skipModalityLut) {
    reset();
    copy(source, false);
    copyPixelsFrom(source, sharedClone, false);
}

ImageInfo::~ImageInfo() {
    clear();
}

void ImageInfo::reset() {
    m_splitPart = 0;
    m_display = {};
    m_view = {};
    m_geometry = {};
    m_rebuiltFromFile = false;
    m_profile = nullptr;
    m_headerMode = kFileHeaderMode;
    m_imageMark = false;
    m_noLocalBitmap = false;
    // The mark is dropped without deleting the linked record, so reset() suits a new record; one
    // that already owns things has to go through clear() first.
    m_ownsLinkedImage = false;
    m_parent = nullptr;
    m_nipplePosition = 0;
    m_mammoFlipsApplied = false;
    m_frameNumber = m_frameCount = 0;
    m_toothMasks = {};
    m_privateHeaderText.clear();
    m_sliceOverride = false;
    m_multiFrame = false;
    m_sliceLocationOverride = m_sliceThicknessOverride = 0;
    m_errorCode = 0;
    m_changed = false;
    m_flagged = false;
    m_acquisitionTime = 0;
    m_splitFrame = false;
    m_createImageOption = true;
    m_positionTolerance = 0.001;
    m_presentationKind = 0;
    m_presentationScale = 1.0;
    m_asyncTasks = std::make_unique<AsyncTasks>(this);
}

ImageInfo* ImageInfo::newSibling() const {
    return new ImageInfo(m_owner, m_thinSlice, m_skipModalityLut);
}

void ImageInfo::deleteFrames() {
    for (ImageInfo* frame : m_frames)
        delete frame;
    m_frames.clear();
}

// addFrame() comes after the copy because copy() clears the parent link and brings the source
// frame's own display settings; addFrame() then puts this record's profile, rotation and display
// switches over them.
void ImageInfo::copyFrameRecords(const ImageInfo& source) {
    deleteFrames();
    for (const ImageInfo* frame : source.m_frames) {
        ImageInfo* copy = newSibling();
        copy->copy(*frame, false);
        addFrame(copy);
    }
}

void ImageInfo::copyFrames(const ImageInfo& source, bool sharedClone) {
    copyFrameRecords(source);
    // copyFrameRecords() keeps the order, so the same index names a source frame and its copy. A
    // source frame without pixels leaves its copy without.
    for (std::size_t i = 0; i < m_frames.size(); ++i)
        if (const ZubImage* pixels = source.m_frames[i]->m_pixelImage.get())
            m_frames[i]->m_pixelImage = pixels->clone(sharedClone);
}

void ImageInfo::copyPixelsFrom(const ImageInfo& source, bool sharedClone, bool noFrames) {
    // noFrames is handed on as thisOnly: frames that are not going to be replaced keep their
    // pixels.
    releaseImage(noFrames);
    if (source.m_pixelImage) {
        m_pixelImage = source.m_pixelImage->clone(sharedClone);
        m_imageMark = source.m_imageMark;
    }
    if (!noFrames)
        copyFrames(source, sharedClone);
    if (source.m_linkedImage) {
        ImageInfo* linked = newSibling();
        linked->copy(*source.m_linkedImage, false);
        if (source.m_linkedImage->m_pixelImage)
            linked->m_pixelImage = source.m_linkedImage->m_pixelImage->clone(sharedClone);
        // Linked before syncDisplayState(), which hands the view state to the linked image it
        // finds. An earlier linked image, such as the one copy() made, is deleted here when owned.
        setLinkedImage(linked, true);
        syncDisplayState(true);
        linked->setProfile(m_profile);
    }
}

void ImageInfo::releaseImage(bool thisOnly) {
    m_pixelImage.reset();
    // Frames are called with thisOnly set, so the release stops one level down. The linked image
    // keeps its pixels.
    if (!thisOnly)
        for (ImageInfo* frame : m_frames)
            frame->releaseImage(true);
    m_imageMark = false;
    m_changed = false;
}

void ImageInfo::setPixelImage(std::unique_ptr<ZubImage> image) {
    releaseImage(false);
    m_pixelImage = std::move(image);
}

ImageOverlayList* ImageInfo::getOverlays(bool create) {
    if (!m_overlays && create)
        m_overlays = std::make_unique<ImageOverlayList>();
    return m_overlays.get();
}

void ImageInfo::setBitmap(CBitmapEx* bitmap, bool owns) {
    // Setting the bitmap already held deletes nothing and just changes who owns it. A null bitmap
    // is never marked as owned.
    if (m_ownsBitmap && m_bitmap != bitmap)
        delete m_bitmap;
    m_bitmap = bitmap;
    m_ownsBitmap = bitmap != nullptr && owns;
}

// Leaves owner, paths, profile, view and geometry alone. copy() relies on this call for an empty
// start before it fills in the source's values.
void ImageInfo::clear() {
    releaseImage(false);
    for (auto& attribute : m_attributes)
        attribute.clear();
    m_attributeHeader.reset();
    m_fileHeader.reset();
    releaseDicom();
    setBitmap(nullptr, false);
    m_noLocalBitmap = false;
    m_tables = {};
    m_display.chosenVoiLut = -2;
    m_overlays.reset();
    deleteAnnotationSets();
    m_shutter.reset();
    m_mammoParam.reset();
    m_parent = nullptr;
    deleteFrames();
    if (m_ownsLinkedImage)
        delete m_linkedImage;
    m_linkedImage = nullptr;
    m_ownsLinkedImage = false;
    m_errorCode = 0;
    m_errorText.clear();
    m_perfusionRois.reset();
}

void ImageInfo::deleteAnnotationSets() {
    for (auto* set : {&m_annotation, &m_secondAnnotation}) {
        if (*set)
            (*set)->detachAll(this);
        set->reset();
    }
}

void ImageInfo::releaseDicom() {
    m_dicom.reset();
    m_rebuiltFromFile = false;
}

void ImageInfo::attachDicom(SFDicomFile* file, bool rebuiltFromFile) {
    // Attaching the file the record holds again keeps its one reference.
    m_dicom.reset(file);
    m_rebuiltFromFile = rebuiltFromFile;
}

void ImageInfo::setDisplayShutter(std::unique_ptr<ImageShutter> shutter) {
    m_shutter = std::move(shutter);
}

void ImageInfo::setMammoParam(std::unique_ptr<MammoParam> param) {
    m_mammoParam = std::move(param);
}

void ImageInfo::detachDicom() {
    m_dicom.detach();
    m_rebuiltFromFile = false;
}

// Leaves the record without a pixel image; copyPixelsFrom() or clone() adds one. Owner, thin-slice
// mark and skip flag stay this record's own.
void ImageInfo::copy(const ImageInfo& source, bool headerOnly) {
    if (&source == this)
        return;
    // Clearing deletes this record's frames and owned linked image, so the source must not be one
    // of them: it would be gone before it is read.
    clear();
    // Written straight into the array: setAttribute() would refuse slice location and thickness
    // while an old slice override is on, and would feed a header that is copied whole below.
    for (int i = 0; i < kAttributeCount; ++i)
        m_attributes[i] = withoutTrailingBlanks(source.m_attributes[i]);
    m_splitPart = source.m_splitPart;
    if (source.m_attributeHeader) {
        m_attributeHeader = std::make_unique<ImageHeader>();
        m_attributeHeader->copyFrom(*source.m_attributeHeader);
    }
    if (source.m_fileHeader) {
        m_fileHeader = std::make_unique<ImageHeader>();
        m_fileHeader->copyFrom(*source.m_fileHeader);
    }
    m_dicom = source.m_dicom;
    m_rebuiltFromFile = source.m_rebuiltFromFile;
    m_headerMode = source.m_headerMode;
    if (!headerOnly)
        copyOwnedParts(source);
    m_profile = source.m_profile;
    m_dicomPath = source.m_dicomPath;
    m_renderedFilePath = source.m_renderedFilePath;
    m_annotationPath = source.m_annotationPath;
    m_display = source.m_display;
    m_tables = source.m_tables;
    m_overlays = source.m_overlays ? source.m_overlays->clone() : nullptr;
    // The frame identity goes with the attributes (attribute 4 carries the frame number), so a
    // header-only copy of a frame record still names its frame.
    m_frameNumber = source.m_frameNumber;
    m_frameCount = source.m_frameCount;
    if (!headerOnly) {
        m_view = source.m_view;
        m_geometry = source.m_geometry;
        if (source.m_linkedImage) {
            ImageInfo* linked = newSibling();
            linked->copy(*source.m_linkedImage, false);
            setLinkedImage(linked, true);
        }
        // Has to follow the profile, display and view assignments: addFrame() stamps this record's
        // values on the new frames, and earlier they would still be the old ones.
        copyFrameRecords(source);
    }
    if (source.m_mammoParam)
        m_mammoParam = std::make_unique<MammoParam>(*source.m_mammoParam);
    m_toothMasks = source.m_toothMasks;
    m_privateHeaderText = source.m_privateHeaderText;
    m_sliceOverride = source.m_sliceOverride;
    m_sliceLocationOverride = source.m_sliceLocationOverride;
    m_sliceThicknessOverride = source.m_sliceThicknessOverride;
    m_sopInstanceUidOverride = source.m_sopInstanceUidOverride;
    m_seriesUidOverride = source.m_seriesUidOverride;
    m_multiFrame = source.m_multiFrame;
    m_acquisitionTime = source.m_acquisitionTime;
    m_flagged = source.m_flagged;
    m_splitFrame = source.m_splitFrame;
    m_ultrasoundRegions = source.m_ultrasoundRegions;
    m_qlvPaired = source.m_qlvPaired;
    m_newSeriesCopy = source.m_newSeriesCopy;
    m_storedWidth = source.m_storedWidth;
    m_storedHeight = source.m_storedHeight;
    m_paired = source.m_paired;
    m_mixedSource = source.m_mixedSource;
    m_nipplePosition = source.m_nipplePosition;
    m_mammoFlipsApplied = source.m_mammoFlipsApplied;
    m_createImageOption = source.m_createImageOption;
}

void ImageInfo::copyOwnedParts(const ImageInfo& source) {
    const AnnotationSetFactory* factory = AnnotationSetFactory::current();
    // Without an annotation library there is no factory, and the annotation sets and perfusion
    // regions stay empty. The shutter does not depend on it and is cloned regardless.
    if (factory) {
        if (source.m_annotation) {
            m_annotation = factory->createAnnotationSet();
            m_annotation->copyFrom(*source.m_annotation);
        }
        if (source.m_secondAnnotation) {
            m_secondAnnotation = factory->createAnnotationSet();
            m_secondAnnotation->copyFrom(*source.m_secondAnnotation);
        }
    }
    m_shutter = source.m_shutter ? source.m_shutter->clone() : nullptr;
    if (factory && source.m_perfusionRois) {
        m_perfusionRois = factory->createPerfusionRois();
        m_perfusionRois->copyFrom(*source.m_perfusionRois);
    }
}

// Starts from a header-only copy, so view, geometry, annotations and shutter are not taken over.
// Pixel images are cloned in shared mode, for the record as well as for its frames and linked
// image.
ImageInfo* ImageInfo::clone(bool noFrames) const {
    ImageInfo* copy = newSibling();
    copy->copy(*this, true);
    if (m_pixelImage) {
        copy->m_pixelImage = m_pixelImage->clone(true);
        copy->m_imageMark = m_imageMark;
    }
    if (!noFrames) {
        copy->copyFrames(*this, true);
        if (m_linkedImage) {
            ImageInfo* linked = new ImageInfo(m_owner, m_thinSlice, 0);
            linked->copy(*m_linkedImage, false);
            if (m_linkedImage->m_pixelImage)
                linked->m_pixelImage = m_linkedImage->m_pixelImage->clone(true);
            copy->setLinkedImage(linked, true);
            copy->syncDisplayState(true);
            linked->setProfile(copy->m_profile);
        }
    }
    return copy;
}

// Copies the record with its frame records and linked image but no pixels, then sets the number
// through setAttribute() so that text, attribute header and m_frameNumber agree: n = 5 gives the
// text "5" and the number 5. n is not checked against the frame count. The caller owns the result,
// which is not added to this record's frames.
ImageInfo* ImageInfo::createFrame(int n) const {
    ImageInfo* frame = newSibling();
    frame->copy(*this, false);
    frame->setAttribute(ImageAttribute::FrameNumber, std::to_string(n));
    return frame;
}

void ImageInfo::addFrame(ImageInfo* frame) {
    frame->setInvert(m_display.invert);
    frame->setThresholdEnabled(m_display.thresholdEnabled);
    frame->setColorMap(m_display.colorMap);
    frame->setPalette(m_display.palette);
    frame->setFilter(m_display.filter);
    // Of the view state just rotation and mirror go across here; zoom, pan and view box reach the
    // frames through syncDisplayState().
    frame->setRotation(m_view.rotation, m_view.mirrored);
    frame->m_profile = m_profile;
    frame->m_parent = this;
    m_frames.push_back(frame);
}

void ImageInfo::setAttribute(ImageAttribute attribute, const std::string& text) {
    setAttribute(attribute, text.c_str());
}

void ImageInfo::setAttribute(ImageAttribute attribute, const char* text) {
    // While an override is on, neither the text nor the header changes, so attributes arriving
    // later cannot undo the fixed values.
    if ((attribute == ImageAttribute::SliceLocation || attribute == ImageAttribute::SliceThickness) &&
        m_sliceOverride)
        return;
    const char* value = text ? text : "";
    m_attributes[static_cast<std::size_t>(attributeIndex(attribute))] = withoutTrailingBlanks(value);
    makeAttributeHeader().setFromAttribute(attribute, value);
    // An empty text, or null, clears the attribute but leaves the old frame number standing.
    if (attribute == ImageAttribute::FrameNumber && *value)
        m_frameNumber = util::readLeadingNumber<int>(value);
}

int ImageInfo::getNumberOfFrames() const {
    int frames = 0;
    // An empty or unreadable text counts as one frame, but a number is returned as it stands, so
    // "0" gives 0. getMovieFrameCount() raises such values to 1.
    return wholeInt(getAttribute(ImageAttribute::NumberOfFrames), frames) ? frames : 1;
}

int ImageInfo::getMovieFrameCount() const {
    if (!isMovieImage(this))
        return 1;
    int frames = 0;
    if (!wholeInt(getAttribute(ImageAttribute::NumberOfFrames), frames))
        return 1;
    return frames < 1 ? 1 : frames;
}

std::string ImageInfo::getSeriesKey() const {
    std::string key = getAttribute(ImageAttribute::SeriesNumber);
    // Series 3 gives "3-2" for part 2 and plain "3" for part 0. findFrame() and
    // collectInstanceFrames() look the series up by this key.
    if (m_splitPart > 0)
        key += "-" + std::to_string(m_splitPart);
    return key;
}

std::string ImageInfo::getSopInstanceUID(bool raw) const {
    // A raw call returns the override as stored, be it empty or "D"; in a normal call those two
    // fall back to the attribute.
    if (raw)
        return m_sopInstanceUidOverride;
    if (!m_sopInstanceUidOverride.empty() && m_sopInstanceUidOverride != "D")
        return m_sopInstanceUidOverride;
    return getAttribute(ImageAttribute::SopInstanceUid);
}

std::string ImageInfo::getSeriesInstanceUID(bool raw) const {
    // Tested before raw: with the override "-" even a raw call gets the attribute, unlike in
    // getSopInstanceUID().
    if (m_seriesUidOverride == "-")
        return getAttribute(ImageAttribute::SeriesInstanceUid);
    if (raw)
        return m_seriesUidOverride;
    if (!m_seriesUidOverride.empty() && m_seriesUidOverride != "D")
        return m_seriesUidOverride;
    return getAttribute(ImageAttribute::SeriesInstanceUid);
}

bool ImageInfo::isSecondaryCapture() const {
    static const char* const classes[] = {uids::kSecondaryCaptureImageStorage,
                                          uids::kMultiFrameSingleBitSecondaryCaptureImageStorage,
                                          uids::kMultiFrameGrayscaleByteSecondaryCaptureImageStorage,
                                          uids::kMultiFrameGrayscaleWordSecondaryCaptureImageStorage,
                                          uids::kMultiFrameTrueColorSecondaryCaptureImageStorage};
    for (const char* sopClass : classes)
        if (getAttribute(ImageAttribute::SopClassUid) == sopClass)
            return true;
    return false;
}

bool ImageInfo::isUltrasound() const {
    static const char* const classes[] = {uids::kUltrasoundImageStorage,
                                          uids::kUltrasoundMultiFrameImageStorage,
                                          uids::kEnhancedUSVolumeStorage};
    const std::string& sopClass = getAttribute(ImageAttribute::SopClassUid);
    for (const char* ultrasoundClass : classes)
        if (sopClass == ultrasoundClass)
            return true;
    // Of the secondary capture classes just the plain one is accepted with modality US; a
    // multi-frame capture of that modality answers false.
    return sopClass == uids::kSecondaryCaptureImageStorage && getAttribute(ImageAttribute::Modality) == "US";
}

ImageInfo* ImageInfo::findFrame(int n, bool splitAware) const {
    // Comes before the owner is needed, so a record without a study can still find itself. The
    // cast gives the caller a record it may change.
    if (m_frameNumber == n)
        return const_cast<ImageInfo*>(this);
    if (!m_owner)
        return nullptr;
    const std::string& uid = getAttribute(ImageAttribute::SeriesInstanceUid);
    const int index = splitAware ? m_owner->findSeriesIndexBySplitKey(uid, getSeriesKey())
                                 : m_owner->findSeriesIndex(uid, getSeriesKey());
    const SeriesInfo* series = index < 0 ? nullptr : m_owner->getSeries(static_cast<unsigned>(index));
    if (!series)
        return nullptr;
    // Frames of one instance share its SOP Instance UID, so UID and frame number together pick the
    // record. The attribute is compared, not the override, and the first match wins.
    for (ImageInfo* image : series->getImageList())
        if (image->getAttribute(ImageAttribute::SopInstanceUid) ==
                getAttribute(ImageAttribute::SopInstanceUid) &&
            image->m_frameNumber == n)
            return image;
    return nullptr;
}

bool ImageInfo::collectInstanceFrames(ImageInfoList& list) const {
    if (!m_owner)
        return false;
    const int index =
        m_owner->findSeriesIndex(getAttribute(ImageAttribute::SeriesInstanceUid), getSeriesKey());
    const SeriesInfo* series = index < 0 ? nullptr : m_owner->getSeries(static_cast<unsigned>(index));
    if (!series || series->getImageCount() == 0)
        return false;
    // The list is appended to, not emptied first, and receives this record too if the series lists
    // it.
    for (ImageInfo* image : series->getImageList())
        if (image->getAttribute(ImageAttribute::SopInstanceUid) ==
            getAttribute(ImageAttribute::SopInstanceUid))
            list.push_back(image);
    // True says that the series was found and has images, even when none of them matched.
    return true;
}

ImageInfo* ImageInfo::takeFrame(std::size_t index) {
    // The index must be below the number of frames; it is not checked.
    ImageInfo* frame = m_frames[index];
    m_frames.erase(m_frames.begin() + static_cast<std::ptrdiff_t>(index));
    // The frame now lives apart from this record, so it must not keep a pointer to a parent that
    // may be deleted before it.
    frame->m_parent = nullptr;
    return frame;
}

void ImageInfo::setLinkedImage(ImageInfo* image, bool owns) {
    if (m_ownsLinkedImage && m_linkedImage != image)
        delete m_linkedImage;
    m_linkedImage = image;
    m_ownsLinkedImage = owns;
}

ImageInfo* ImageInfo::takeLinkedImage() {
    ImageInfo* linked = m_linkedImage;
    // Once the pointer is null, clear() and setLinkedImage() have nothing to delete, so the
    // caller's record stays untouched even though the ownership mark remains.
    m_linkedImage = nullptr;
    return linked;
}

bool ImageInfo::setMultiFrame(bool multiFrame) {
    const bool changed = m_multiFrame != multiFrame;
    m_multiFrame = multiFrame;
    return changed;
}

void ImageInfo::setSliceOverride(bool on, double location, double thickness) {
    m_sliceOverride = on;
    m_sliceLocationOverride = location;
    m_sliceThicknessOverride = thickness;
}

// File-header mode falls back to the attribute header while no file header exists;
// attribute-header mode ignores the file header. The result can be null, so the queries below test
// it.
const ImageHeader* ImageInfo::getHeader() const {
    if (m_headerMode == kFileHeaderMode && m_fileHeader)
        return m_fileHeader.get();
    return m_attributeHeader.get();
}

void ImageInfo::setFileHeader(std::unique_ptr<ImageHeader> header) {
    m_fileHeader = std::move(header);
    if (m_fileHeader)
        m_fileHeader->source = ImageHeader::kFromDicomFile;
}

void ImageInfo::discardFileHeader() {
    // Made first, so that getHeader() has a header to return once the file header is gone.
    makeAttributeHeader();
    m_fileHeader.reset();
}

ImageHeader& ImageInfo::makeAttributeHeader() {
    if (!m_attributeHeader)
        m_attributeHeader = std::make_unique<ImageHeader>();
    return *m_attributeHeader;
}

int ImageInfo::getHeaderSource() const {
    const ImageHeader* header = getHeader();
    return header ? header->source : 0;
}

bool ImageInfo::hasSliceLocation() const {
    // An override counts as a valid location even for a record without a header.
    if (m_sliceOverride)
        return true;
    const ImageHeader* header = getHeader();
    return header && header->sliceLocationValid;
}

bool ImageInfo::hasSliceThickness() const {
    if (m_sliceOverride)
        return true;
    const ImageHeader* header = getHeader();
    return header && header->sliceThicknessValid;
}

bool ImageInfo::hasImagePosition() const {
    const ImageHeader* header = getHeader();
    return header && header->positionValid;
}

bool ImageInfo::hasOrientation() const {
    const ImageHeader* header = getHeader();
    return header && header->orientationValid;
}

int ImageInfo::getCompressionType() const {
    return m_attributeHeader ? m_attributeHeader->compressionType : -1;
}

// Mammograms and tomosynthesis images get -1 whatever the kind. Kinds 1 and 2 fall back to slice
// location when their own value is invalid: kind 1 without a valid position gives the slice
// location's index, or -1 when that is invalid as well. Kind 3 needs a header but no validity
// mark.
int ImageInfo::getSliceSortAttribute(int kind) const {
    const ImageHeader* header = getHeader();
    if (!header || isMammographyImage(this) || isTomosynthesisImage(this))
        return -1;
    const int byLocation = header->sliceLocationValid ? attributeIndex(ImageAttribute::SliceLocation) : -1;
    switch (kind) {
    case 0:
        return byLocation;
    case 1:
        return header->positionValid ? attributeIndex(ImageAttribute::ImagePosition) : byLocation;
    case 2:
        return header->imageTimeValid ? attributeIndex(ImageAttribute::ImageTime) : byLocation;
    case 3:
        return attributeIndex(ImageAttribute::SopInstanceUid);
    default:
        return -1;
    }
}

void ImageInfo::setError(int code, const std::string& text) {
    m_errorCode = code;
    m_errorText = text;
}

void ImageInfo::syncDisplayState(bool dropCaches) {
    if (dropCaches && m_pixelImage)
        m_pixelImage->invalidateRender();
    // Hands the view state one level down: frames of a frame or of the linked image are not
    // reached. The changed mark is set on the receivers, not on this record. The null test serves
    // a record without a linked image.
    auto hand = [this, dropCaches](ImageInfo* receiver) {
        if (!receiver)
            return;
        receiver->m_view = m_view;
        if (dropCaches && receiver->m_pixelImage)
            receiver->m_pixelImage->invalidateRender();
        receiver->m_changed = true;
    };
    for (ImageInfo* frame : m_frames)
        hand(frame);
    hand(m_linkedImage);
}

ImageAnnotationSet* ImageInfo::getAnnotation(bool create) {
    if (!m_annotation && create)
        if (const AnnotationSetFactory* factory = AnnotationSetFactory::current())
            m_annotation = factory->createAnnotationSet();
    return m_annotation.get();
}

ImagePerfusionRois* ImageInfo::getPerfusionROItation(bool create) {
    if (!m_perfusionRois && create)
        if (const AnnotationSetFactory* factory = AnnotationSetFactory::current())
            m_perfusionRois = factory->createPerfusionRois();
    return m_perfusionRois.get();
}

int ImageInfo::getLaterality() const {
    return m_mammoParam ? m_mammoParam->laterality : -1;
}

std::string ImageInfo::getMammoViewName() const {
    return m_mammoParam ? m_mammoParam->viewName : std::string();
}

int parseIntList(const std::string& text, const std::string& separator, int* values, int count) {
    std::vector<std::string> pieces;
    util::split(pieces, text, separator);
    int stored = 0;
    for (const std::string& piece : pieces) {
        // Pieces past count are never parsed, so bad text there does not throw: "4,5,x" with
        // separator "," and count 2 stores 4 and 5 and returns 2. With count 3 the third piece
        // throws after 4 and 5 have been written.
        if (stored >= count)
            break;
        values[stored++] = boost::lexical_cast<int>(util::trim(piece));
    }
    return stored;
}

void ImageInfo::setMammoImageClass(int imageClass) {
    // A view group of -1 means that no view kind is named; the class is then left as it was, and
    // isMammoClassZeroOrThree() answers false for the same record.
    if (m_mammoParam && m_mammoParam->viewGroup != -1)
        m_mammoParam->setImageKind(imageClass);
}

int ImageInfo::getMammoViewKind() const {
    return m_mammoParam ? m_mammoParam->viewGroup : -1;
}

bool ImageInfo::isMammoClassZeroOrThree() const {
    return m_mammoParam && m_mammoParam->viewGroup != -1 &&
           (m_mammoParam->imageKind == 0 || m_mammoParam->imageKind == 3);
}
