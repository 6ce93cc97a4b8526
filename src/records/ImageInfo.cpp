/*
 * Keeps one image's attribute texts together with a header filled from them, an optional file
 * header, and the image's frames and linked image. setAttribute updates the text and the attribute
 * header in step; getHeader chooses between the two headers for the validity and sorting methods.
 * Copying clears the record first and then rebuilds it with its own headers and frames, while the
 * profile pointer is shared. Frames are raw pointers owned by the record, but a linked image is
 * deleted only when the ownership flag is set.
 */
#include "records/ImageInfo.h"

#include <boost/lexical_cast.hpp>

#include <cstdlib>

#include "records/ImageClassRules.h"
#include "records/SeriesInfo.h"
#include "records/StudyInfo.h"

namespace {

std::string withoutTrailingBlanks(const std::string& text) {
    const auto end = text.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

/// A whole decimal integer with an optional sign, as a lexical cast reads it.
bool wholeInt(const std::string& text, int& value) {
    try {
        // Blanks around the number, an empty text and a value too large for int all throw, and so
        // give false.
        value = boost::lexical_cast<int>(text);
        return true;
    } catch (const boost::bad_lexical_cast&) {
        return false;
    }
}

} // namespace

ImageInfo::ImageInfo(StudyInfo* owner, bool thinSlice, std::uint8_t skipModalityLut)
    : m_owner(owner), m_thinSlice(thinSlice), m_skipModalityLut(skipModalityLut) {}

ImageInfo::~ImageInfo() {
    clear();
}

ImageInfo* ImageInfo::newSibling() const {
    return new ImageInfo(m_owner, m_thinSlice, m_skipModalityLut);
}

void ImageInfo::deleteFrames() {
    for (ImageInfo* frame : m_frames)
        delete frame;
    m_frames.clear();
}

void ImageInfo::copyFrames(const ImageInfo& source) {
    deleteFrames();
    for (const ImageInfo* frame : source.m_frames) {
        ImageInfo* copy = newSibling();
        // This comes before addFrame, because copy clears the parent and takes the source frame's
        // profile; addFrame then sets both from this record.
        copy->copy(*frame, false);
        addFrame(copy);
    }
}

// Leaves the profile, paths, overrides and frame numbers as they are; copy overwrites those
// itself.
void ImageInfo::clear() {
    for (auto& attribute : m_attributes)
        attribute.clear();
    m_attributeHeader.reset();
    m_fileHeader.reset();
    m_parent = nullptr;
    deleteFrames();
    if (m_ownsLinkedImage)
        delete m_linkedImage;
    m_linkedImage = nullptr;
    m_ownsLinkedImage = false;
    m_errorCode = 0;
    m_errorText.clear();
}

// The source must not be a frame or an owned linked image of this record, since clear deletes
// those before anything is read. The error code and text are not copied, so the copy starts
// without an error.
void ImageInfo::copy(const ImageInfo& source, bool headerOnly) {
    if (&source == this)
        return;
    clear();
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
    m_headerMode = source.m_headerMode;
    // Has to be set before copyFrames, which passes this profile on to the copied frames.
    m_profile = source.m_profile;
    m_dicomPath = source.m_dicomPath;
    m_jpegPath = source.m_jpegPath;
    m_annotationPath = source.m_annotationPath;
    // The frame identity goes with the attributes (attribute 4 carries the frame number), so a
    // header-only copy of a frame record still names its frame.
    m_frameNumber = source.m_frameNumber;
    m_frameCount = source.m_frameCount;
    if (!headerOnly) {
        // The copy owns its linked image even when the source only borrowed one.
        if (source.m_linkedImage) {
            ImageInfo* linked = newSibling();
            linked->copy(*source.m_linkedImage, false);
            setLinkedImage(linked, true);
        }
        copyFrames(source);
    }
    m_sliceOverride = source.m_sliceOverride;
    m_sliceLocationOverride = source.m_sliceLocationOverride;
    m_sliceThicknessOverride = source.m_sliceThicknessOverride;
    m_sopInstanceUidOverride = source.m_sopInstanceUidOverride;
    m_seriesUidOverride = source.m_seriesUidOverride;
    m_multiFrame = source.m_multiFrame;
    m_flagged = source.m_flagged;
    m_splitFrame = source.m_splitFrame;
    m_paired = source.m_paired;
    m_mixedSource = source.m_mixedSource;
}

// Starts from a header-only copy and then adds the frames and the linked image; noFrames leaves
// out both.
ImageInfo* ImageInfo::clone(bool noFrames) const {
    ImageInfo* copy = newSibling();
    copy->copy(*this, true);
    if (!noFrames) {
        copy->copyFrames(*this);
        if (m_linkedImage) {
            ImageInfo* linked = new ImageInfo(m_owner, m_thinSlice, 0);
            linked->copy(*m_linkedImage, false);
            copy->setLinkedImage(linked, true);
            // The linked copy came with the profile of its source; this gives it and its frames
            // the clone's.
            linked->setProfile(copy->m_profile);
        }
    }
    return copy;
}

// The result is a full copy, including any frames and linked image, and has no parent. The caller
// owns it until addFrame takes it over.
ImageInfo* ImageInfo::createFrame(int n) const {
    ImageInfo* frame = newSibling();
    frame->copy(*this, false);
    // Going through setAttribute also updates m_frameNumber: n = 3 stores the text "3" and the
    // number 3.
    frame->setAttribute(ImageAttribute::FrameNumber, std::to_string(n));
    return frame;
}

// Takes ownership of the frame. The profile goes to the frame alone, unlike setProfile, which also
// reaches the frames and linked image below it.
void ImageInfo::addFrame(ImageInfo* frame) {
    frame->m_profile = m_profile;
    frame->m_parent = this;
    m_frames.push_back(frame);
}

void ImageInfo::setAttribute(ImageAttribute attribute, const std::string& text) {
    setAttribute(attribute, text.c_str());
}

void ImageInfo::setAttribute(ImageAttribute attribute, const char* text) {
    // While the override is on, neither the text nor the header value of these two attributes
    // changes.
    if ((attribute == ImageAttribute::SliceLocation || attribute == ImageAttribute::SliceThickness) &&
        m_sliceOverride)
        return;
    const char* value = text ? text : "";
    m_attributes[static_cast<std::size_t>(attributeIndex(attribute))] = withoutTrailingBlanks(value);
    if (!m_attributeHeader)
        m_attributeHeader = std::make_unique<ImageHeader>();
    m_attributeHeader->setFromAttribute(attribute, value);
    // An empty text clears the attribute but leaves m_frameNumber at its last value.
    if (attribute == ImageAttribute::FrameNumber && *value)
        m_frameNumber = std::atoi(value);
}

// A missing or malformed count gives 1, but "0" or a negative number comes back as it is;
// getMovieFrameCount raises those to 1.
int ImageInfo::getNumberOfFrames() const {
    int frames = 0;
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

// Series number 5 with split part 2 gives "5-2"; with part 0 it gives just "5".
std::string ImageInfo::getSeriesKey() const {
    std::string key = getAttribute(ImageAttribute::SeriesNumber);
    if (m_splitPart > 0)
        key += "-" + std::to_string(m_splitPart);
    return key;
}

// An override of "D" counts as none and falls back to the attribute, while raw returns the
// override itself, even when it is empty or "D".
std::string ImageInfo::getSopInstanceUID(bool raw) const {
    if (raw)
        return m_sopInstanceUidOverride;
    if (!m_sopInstanceUidOverride.empty() && m_sopInstanceUidOverride != "D")
        return m_sopInstanceUidOverride;
    return getAttribute(ImageAttribute::SopInstanceUid);
}

std::string ImageInfo::getSeriesInstanceUID(bool raw) const {
    // Tested before raw, so "-" yields the attribute in both modes, unlike "D", which raw returns
    // as it is.
    if (m_seriesUidOverride == "-")
        return getAttribute(ImageAttribute::SeriesInstanceUid);
    if (raw)
        return m_seriesUidOverride;
    if (!m_seriesUidOverride.empty() && m_seriesUidOverride != "D")
        return m_seriesUidOverride;
    return getAttribute(ImageAttribute::SeriesInstanceUid);
}

bool ImageInfo::isSecondaryCapture() const {
    static const char* const classes[] = {"1.2.840.10008.5.1.4.1.1.7", "1.2.840.10008.5.1.4.1.1.7.1",
                                          "1.2.840.10008.5.1.4.1.1.7.2", "1.2.840.10008.5.1.4.1.1.7.3",
                                          "1.2.840.10008.5.1.4.1.1.7.4"};
    for (const char* sopClass : classes)
        if (getAttribute(ImageAttribute::SopClassUid) == sopClass)
            return true;
    return false;
}

// Answers with this record when its own number fits, even without an owner. Otherwise it searches
// the owner's series, not m_frames, by the attribute UIDs and not the overrides; images with the
// same SOP instance UID are told apart by frame number.
ImageInfo* ImageInfo::findFrame(int n) const {
    if (m_frameNumber == n)
        return const_cast<ImageInfo*>(this);
    if (!m_owner)
        return nullptr;
    const SeriesInfo* series = m_owner->getSeries(static_cast<unsigned>(
        m_owner->findSeriesIndex(getAttribute(ImageAttribute::SeriesInstanceUid), getSeriesKey())));
    if (!series)
        return nullptr;
    for (ImageInfo* image : series->getImageList())
        if (image->getAttribute(ImageAttribute::SopInstanceUid) ==
                getAttribute(ImageAttribute::SopInstanceUid) &&
            image->m_frameNumber == n)
            return image;
    return nullptr;
}

// Appends to the list without emptying it. True means that the series was found and has images,
// not that one of them matched.
bool ImageInfo::collectInstanceFrames(ImageInfoList& list) const {
    if (!m_owner)
        return false;
    const SeriesInfo* series = m_owner->getSeries(static_cast<unsigned>(
        m_owner->findSeriesIndex(getAttribute(ImageAttribute::SeriesInstanceUid), getSeriesKey())));
    if (!series || series->getImageCount() == 0)
        return false;
    for (ImageInfo* image : series->getImageList())
        if (image->getAttribute(ImageAttribute::SopInstanceUid) ==
            getAttribute(ImageAttribute::SopInstanceUid))
            list.push_back(image);
    return true;
}

// The index must be below the number of frames. Ownership passes to the caller, and the frame
// keeps its profile pointer.
ImageInfo* ImageInfo::takeFrame(std::size_t index) {
    ImageInfo* frame = m_frames[index];
    m_frames.erase(m_frames.begin() + static_cast<std::ptrdiff_t>(index));
    frame->m_parent = nullptr;
    return frame;
}

void ImageInfo::setLinkedImage(ImageInfo* image, bool owns) {
    // Setting the same image again must not delete it; then just the ownership flag changes.
    if (m_ownsLinkedImage && m_linkedImage != image)
        delete m_linkedImage;
    m_linkedImage = image;
    m_ownsLinkedImage = owns;
}

// The ownership flag may stay set: with a null pointer the deletes in clear and setLinkedImage do
// nothing.
ImageInfo* ImageInfo::takeLinkedImage() {
    ImageInfo* linked = m_linkedImage;
    m_linkedImage = nullptr;
    return linked;
}

void ImageInfo::setProfile(DisplayProfile* profile) {
    m_profile = profile;
    for (ImageInfo* frame : m_frames)
        frame->setProfile(profile);
    if (m_linkedImage)
        m_linkedImage->setProfile(profile);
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

// In file header mode without a file header the attribute header answers instead. The result can
// be null, for example before the first setAttribute, so callers test it.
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

// Leaves an attribute header in place, so getHeader does not return null once the file header is
// gone.
void ImageInfo::discardFileHeader() {
    if (!m_attributeHeader)
        m_attributeHeader = std::make_unique<ImageHeader>();
    m_fileHeader.reset();
}

int ImageInfo::getHeaderSource() const {
    const ImageHeader* header = getHeader();
    return header ? header->source : 0;
}

bool ImageInfo::hasSliceLocation() const {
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

// Reads the attribute header even in file header mode; -1 without one.
int ImageInfo::getCompressionType() const {
    return m_attributeHeader ? m_attributeHeader->compressionType : -1;
}

// Gives the index of the attribute to sort slices by, or -1 for none. Kinds 1 and 2 fall back to
// the slice location when the position or time is not valid, so they give -1 when that is not
// valid either. Kind 3 needs a header but no valid value in it. The location counts by the
// header's own flag, not by a slice override.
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
