/*
 * Holds the images of one series together with the columns, display profile, thumbnail choice and
 * annotations that belong to it. Images come in through addImages, copyImages or mergeImages and
 * are owned from then on; analyseImages then sorts them or counts their frames, depending on where
 * the study comes from. buildDerivedValues makes the display columns from the received ones and
 * the images. The images are given plain pointers to the series' profile, so profile and images
 * have to be changed in the right order. The two phase annotations have a lock of their own; the
 * rest is used without one.
 */
#include "records/study/SeriesInfo.h"

#include <algorithm>
#include <cstdlib>

#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/text/DateUtil.h"
#include "core/text/Numbers.h"
#include "core/text/TextUtil.h"
#include "records/columns/RecordText.h"
#include "records/image/ImageAnnotations.h"
#include "records/study/ImageInfo.h"
#include "records/study/ImageInfoLocker.h"
#include "records/study/ModalityInfo.h"
#include "records/study/StudyInfo.h"

namespace {

int instanceNumber(const ImageInfo* image) {
    return util::readLeadingNumber<int>(image->getAttribute(ImageAttribute::InstanceNumber));
}

// Without compareFrame the UID alone decides, and the frame argument is ignored.
bool matchesFrame(const ImageInfo* image, const std::string& uid, bool compareFrame, int frame) {
    return image->getAttribute(ImageAttribute::SopInstanceUid) == uid &&
           (!compareFrame ||
            util::readLeadingNumber<int>(image->getAttribute(ImageAttribute::FrameNumber)) == frame);
}

/// The record itself, one of its frame records or its linked record matches.
bool instanceMatches(const ImageInfo* image, const std::string& uid, bool compareFrame, int frame,
                     ImageInfo** match) {
    // The first hit wins, in the order record, frame records, linked record. A search by UID alone
    // therefore gives the record itself even when its frames carry the same UID. Without a hit,
    // match is left untouched.
    if (matchesFrame(image, uid, compareFrame, frame)) {
        *match = const_cast<ImageInfo*>(image);
        return true;
    }
    for (ImageInfo* frameRecord : image->getFrames()) {
        if (matchesFrame(frameRecord, uid, compareFrame, frame)) {
            *match = frameRecord;
            return true;
        }
    }
    ImageInfo* linked = image->getLinkedImage();
    if (linked && matchesFrame(linked, uid, compareFrame, frame)) {
        *match = linked;
        return true;
    }
    return false;
}

std::string thicknessText(const ImageInfo& image) {
    // The unit becomes part of the column text, so code that reads the column back finds "mm"
    // behind the number.
    return util::formatDouble(records::lenientDouble(image.getAttribute(ImageAttribute::SliceThickness))) +
           " mm";
}

} // namespace

SeriesInfo::SeriesInfo(TreeItem* parent, bool thinSlice)
    : TreeItem(kColumnCount), m_parent(parent), m_thinSlice(thinSlice) {}

SeriesInfo::~SeriesInfo() {
    // The images' regions leave the register as they go; the register goes after them.
    deleteImages();
    m_perfusionManager.reset();
    // The images were given plain pointers to this profile, so it too may go only after them.
    m_profile.reset();
    m_multiFrame = false;
    m_declaredMultiFrame = false;
}

void SeriesInfo::deleteImages() {
    for (ImageInfo* image : m_images)
        delete image;
    m_images.clear();
}

StudyInfo* SeriesInfo::getStudy() const {
    // Null when there is no parent or when the parent is not a study; callers have to expect both.
    return dynamic_cast<StudyInfo*>(getParent());
}

int SeriesInfo::parentSourceKind() const {
    const StudyInfo* study = getStudy();
    return study ? study->getSourceKind() : 0;
}

int SeriesInfo::compare(const TreeItem& other, int compareType, int column, bool descending) const {
    if (compareType != kCompareAge)
        return TreeItem::compare(other, compareType, column, descending);
    // Series numbers can have parts joined by "-", such as the "3-2" that getSplitKey makes, so
    // they are not compared as plain text. The column table asks for this with kCompareAge.
    const int order = util::compareVersion(getValue(column).str(), other.getValue(column).str(), "-");
    return descending ? -order : order;
}

// The caller owns the copy. It comes without images; copyImages adds them in a separate step.
SeriesInfo* SeriesInfo::clone(TreeItem* parent) const {
    auto* copy = new SeriesInfo(parent, m_thinSlice);
    copy->copyFrom(*this);
    return copy;
}

void SeriesInfo::copyFrom(const SeriesInfo& other) {
    if (&other == this)
        return;
    // The images, the multi-frame flags that follow from them, the perfusion manager and the phase
    // annotations are not taken over.
    copyValues(other);
    m_position = other.m_position;
    m_numberSaved = other.m_numberSaved;
    m_originalNumber = other.m_originalNumber;
    m_renumberValue = other.m_renumberValue;
    m_thumbnailIndex = other.m_thumbnailIndex;
    m_mixedSource = other.m_mixedSource;
    m_furtherValue1 = other.m_furtherValue1;
    m_furtherValue2 = other.m_furtherValue2;
    m_annotationMark = other.m_annotationMark;
    m_imageCountFixed = other.m_imageCountFixed;
    // Each series owns its profile, so the copy gets a clone. setProfile also passes it to images
    // that are already here, and a missing profile clears the present one.
    setProfile(other.m_profile ? other.m_profile->cloneProfile() : nullptr);
}

void SeriesInfo::setProfile(std::unique_ptr<DisplayProfile> profile) {
    // The images lose the old profile before it goes.
    for (ImageInfo* image : m_images)
        image->setProfile(profile.get());
    // This deletes the old profile and empties the parameter. Done before the loop, it would leave
    // the images with a null pointer instead of the new profile.
    m_profile = std::move(profile);
}

void SeriesInfo::copyImages(const SeriesInfo& other) {
    for (ImageInfo* source : other.m_images) {
        // The source stays under its locker while it is copied; each pass has a locker of its own,
        // so the images are handled one at a time.
        ImageInfoLocker locker(source);
        locker.lock(true);
        auto* image = new ImageInfo(getStudy(), source->isThinSlice(), source->getSkipModalityLut());
        image->copy(*source, false);
        // Set after the copy, so that the image ends with this series' profile whatever the copy
        // brought along.
        image->setProfile(m_profile.get());
        addImage(image);
    }
}

void SeriesInfo::noteImage(const ImageInfo& image) {
    // One flag comes from the frame records actually present, the other from what the image says
    // of itself. Both are only raised here; resetIfEmpty takes them back.
    if (image.getFrames().size() > 1)
        m_multiFrame = true;
    if (image.isMultiFrame())
        m_declaredMultiFrame = true;
}

void SeriesInfo::addImage(ImageInfo* image) {
    // The series owns the image from now on and deletes it in deleteImages.
    m_images.push_back(image);
    noteImage(*image);
}

void SeriesInfo::deriveDisplayDate() {
    setValue(SeriesColumn::SeriesDateDisplay,
             util::convertDate(getValue(SeriesColumn::SeriesDate).str(), true));
    setValue(SeriesColumn::SeriesTimeDisplay,
             util::convertTime(getValue(SeriesColumn::SeriesTime).str(), true));
    // The joined text is written only when both parts are there, so it does not consist of a date
    // or a time alone.
    if (!getValue(SeriesColumn::SeriesDateDisplay).empty() &&
        !getValue(SeriesColumn::SeriesTimeDisplay).empty())
        setValue(SeriesColumn::SeriesDateTimeDisplay,
                 getValue(SeriesColumn::SeriesDateDisplay) + " " + getValue(SeriesColumn::SeriesTimeDisplay));
}

void SeriesInfo::deriveHasImageText() {
    const ColumnText marker = getValue(SeriesColumn::HasImageMarker);
    // An empty marker and "0" both count as no images; any other text counts as yes.
    setValue(SeriesColumn::SopExistsStatus,
             util::getMessage(marker.empty() || marker == "0" ? msg::kN : msg::kY3026));
}

void SeriesInfo::addImages(const ImageInfoList& images, bool reverse) {
    if (images.empty())
        return;
    // Only the first images describe the series; later additions leave its columns alone. Body
    // part, protocol and description are overwritten, while a date or time that is already known
    // is kept.
    if (m_images.empty()) {
        const ImageInfo* first = images.front();
        setValue(SeriesColumn::Bui, first->getAttribute(ImageAttribute::BodyPartExamined));
        setValue(SeriesColumn::ProtocolName, first->getAttribute(ImageAttribute::ProtocolName));
        setValue(SeriesColumn::SeriesDescription, first->getAttribute(ImageAttribute::SeriesDescription));
        if (getValue(SeriesColumn::SeriesDate).empty())
            setValue(SeriesColumn::SeriesDate, first->getAttribute(ImageAttribute::SeriesDate));
        if (getValue(SeriesColumn::SeriesTime).empty())
            setValue(SeriesColumn::SeriesTime, first->getAttribute(ImageAttribute::SeriesTime));
        deriveDisplayDate();
    }
    // The order affects only how the images are appended; the columns above come from the front of
    // the list either way. The list still holds the pointers afterwards, but the series owns the
    // images.
    if (reverse)
        std::for_each(images.rbegin(), images.rend(), [this](ImageInfo* image) { addImage(image); });
    else
        std::for_each(images.begin(), images.end(), [this](ImageInfo* image) { addImage(image); });
}

void SeriesInfo::mergeImages(SeriesInfo& other) {
    for (ImageInfo* image : other.m_images) {
        // The search also covers frame and linked records, so an image already held as a frame of
        // another one counts as a duplicate. As the images are added one by one, duplicates within
        // the other series are found as well.
        if (findImageIndex(image->getAttribute(ImageAttribute::SopInstanceUid),
                           util::readLeadingNumber<int>(image->getAttribute(ImageAttribute::FrameNumber))) >=
            0) {
            delete image;
            continue;
        }
        // The image still refers to the other series' profile and study and is moved over to this
        // one's.
        image->setProfile(m_profile.get());
        image->setOwner(getStudy());
        addImage(image);
    }
    // Each image has been deleted or taken over by now; leaving the pointers would make the other
    // series delete them again.
    other.m_images.clear();
}

void SeriesInfo::sortImages() {
    // A stable sort keeps images with the same instance number, such as the frames of one
    // instance, in the order they arrived.
    std::stable_sort(m_images.begin(), m_images.end(), [](const ImageInfo* a, const ImageInfo* b) {
        return instanceNumber(a) < instanceNumber(b);
    });
}

int SeriesInfo::analyseImages() {
    const int kind = parentSourceKind();
    // Studies of these kinds are put in order of instance number. For the others the order of
    // arrival is kept, because the frame count below relies on it.
    if (kind == kSourceLocalDatabase || kind == kSourceMedia || kind == kSourceRegistered ||
        kind == kSourceDicomPeer) {
        sortImages();
    } else {
        // The frames of one instance arrive one after the other.
        for (std::size_t start = 0; start < m_images.size();) {
            // Only neighbours with the same UID form a run. The UIDs A, A, A, B give a run of
            // three, whose images each get frame count 3, and a run of one; the first run marks
            // the series as multi-frame.
            std::size_t end = start + 1;
            while (end < m_images.size() && m_images[end]->getAttribute(ImageAttribute::SopInstanceUid) ==
                                                m_images[start]->getAttribute(ImageAttribute::SopInstanceUid))
                ++end;
            const int run = static_cast<int>(end - start);
            for (std::size_t i = start; i < end; ++i)
                m_images[i]->setFrameCount(run);
            if (run > 1)
                m_multiFrame = true;
            start = end;
        }
    }
    const bool mixed = std::any_of(m_images.begin(), m_images.end(), [this](const ImageInfo* image) {
        // Comparing with the first image is enough to find a difference. In an empty series the
        // test is not run, so front() is not reached.
        return image->getHeaderSource() != m_images.front()->getHeaderSource();
    });
    if (mixed) {
        m_mixedSource = true;
        // One differing header source marks all images, not just the one that differs.
        for (ImageInfo* image : m_images)
            image->setMixedSource(true);
    }
    return getImageCount();
}

void SeriesInfo::expandFrames() {
    // Taken before the loop, so that the appended records are not expanded in turn.
    const std::size_t count = m_images.size();
    for (std::size_t i = 0; i < count; ++i) {
        ImageInfo* image = m_images[i];
        // takeFrame has to remove the frame from the image, or this loop would not end. The frames
        // go behind all former images rather than next to their own, and belong to the series
        // directly from then on.
        while (!image->getFrames().empty())
            m_images.push_back(image->takeFrame(0));
        if (ImageInfo* linked = image->takeLinkedImage())
            m_images.push_back(linked);
    }
}

int SeriesInfo::countLeadingImages() const {
    // With fewer than three images none is counted as leading.
    if (m_images.size() < 3)
        return 0;
    // Images at the start without an instance number are counted. If the whole series lacks the
    // numbers, the result is the number of images.
    int leading = 0;
    while (leading < getImageCount() &&
           m_images[static_cast<std::size_t>(leading)]->getAttribute(ImageAttribute::InstanceNumber).empty())
        ++leading;
    if (leading != 0)
        return leading;
    // When the first image has a number, it still counts as a single leading one if its scan
    // options differ from those of the second.
    return m_images[0]->getAttribute(ImageAttribute::ScanOptions) !=
                   m_images[1]->getAttribute(ImageAttribute::ScanOptions)
               ? 1
               : 0;
}

// Turns an order by position into an order by phase, leaving the first keep images in place. With
// A1 A2 A3 B1 B2 B3 behind them the result is A1 B1 A2 B2 A3 B3. False means that there was too
// little to sort or no attribute to sort by.
bool SeriesInfo::reorderByPhase(int keep, int sliceSortKind) {
    const int count = getImageCount();
    const int rest = count - keep;
    if (keep < 0 || rest < 2)
        return false;
    const int attribute = m_images[static_cast<std::size_t>(keep)]->getSliceSortAttribute(sliceSortKind);
    if (attribute < 0)
        return false;
    const std::string& first = m_images[static_cast<std::size_t>(keep)]->getAttribute(attribute);
    int perPosition = 0;
    // Counts how many images share the first one's attribute value: 3 in the example. An empty
    // value gives 0 and so leads to the return below.
    while (perPosition < rest && !first.empty() &&
           m_images[static_cast<std::size_t>(keep + perPosition)]->getAttribute(attribute) == first)
        ++perPosition;
    // With at most one image per position there is nothing to regroup, which counts as success.
    if (perPosition < 2)
        return true;
    // Only the first position was measured; the others are taken to have the same number of
    // images.
    const int groups = rest / perPosition;
    std::vector<ImageInfo*> order(m_images.begin(), m_images.begin() + keep);
    for (int phase = 0; phase < perPosition; ++phase)
        for (int group = 0; group < groups; ++group)
            order.push_back(m_images[static_cast<std::size_t>(keep + phase + group * perPosition)]);
    // Images beyond the last full group keep their place at the end: with seven images and three
    // per position, one is left over. Together with the loops above, each image is placed exactly
    // once, so none is lost or owned twice.
    for (int i = keep + groups * perPosition; i < count; ++i)
        order.push_back(m_images[static_cast<std::size_t>(i)]);
    std::copy(order.begin(), order.end(), m_images.begin());
    return true;
}

// Meant for a series whose images have gone, for example after mergeImages emptied it. As long as
// images remain it does nothing, since they refer to the profile.
void SeriesInfo::resetIfEmpty() {
    if (!m_images.empty())
        return;
    m_profile.reset();
    m_multiFrame = false;
    m_declaredMultiFrame = false;
}

ImageInfo* SeriesInfo::getImage(unsigned index) const {
    // A negative index converted to unsigned is far out of range and gives null too.
    return index < m_images.size() ? m_images[index] : nullptr;
}

ImageInfo* SeriesInfo::findImage(const std::string& sopInstanceUid, const std::string& frameNumber) const {
    // An empty frame number means that any frame will do. The result can be a frame or linked
    // record that is not itself in the image list.
    const bool compareFrame = !frameNumber.empty();
    const int frame = util::readLeadingNumber<int>(frameNumber);
    ImageInfo* match = nullptr;
    for (const ImageInfo* image : m_images)
        if (instanceMatches(image, sopInstanceUid, compareFrame, frame, &match))
            return match;
    return nullptr;
}

int SeriesInfo::findImageIndex(const std::string& sopInstanceUid, int frameNumber) const {
    ImageInfo* match = nullptr;
    // The index is that of the image holding the match, even when one of its frames or its linked
    // record was the one that matched.
    for (std::size_t i = 0; i < m_images.size(); ++i)
        if (instanceMatches(m_images[i], sopInstanceUid, true, frameNumber, &match))
            return static_cast<int>(i);
    return -1;
}

// For ten images, kind 0 with value 3 gives index 3, kind 1 with value 0 gives 9, and kind 2 with
// value -1 gives 4.
int SeriesInfo::resolveImageIndex(int kind, int value) const {
    const int count = getImageCount();
    int index = 0;
    switch (kind) {
    case 0:
        index = value;
        break;
    case 1:
        index = count - value - 1;
        break;
    case 2:
        index = count / 2 + value;
        break;
    case 3: {
        // Compared as text, so 7 finds "7" but not "07". Without a hit the first image is used.
        const std::string wanted = std::to_string(value);
        const auto it = std::find_if(m_images.begin(), m_images.end(), [&wanted](const ImageInfo* image) {
            return image->getAttribute(ImageAttribute::InstanceNumber) == wanted;
        });
        index = it == m_images.end() ? 0 : static_cast<int>(it - m_images.begin());
        break;
    }
    default:
        index = 0;
        break;
    }
    // An empty series has an upper bound of -1, which the outer max turns into 0. The result is
    // therefore not proof that an image exists; getImage checks that.
    return std::max(0, std::min(index, count - 1));
}

ImageInfo* SeriesInfo::getThumbnailImage(bool recompute) {
    if (m_images.empty())
        return nullptr;
    int index = m_thumbnailIndex;
    // The index -1 means that no thumbnail has been settled yet. With recompute the profile's rule
    // is evaluated afresh for this call alone, and the stored choice stays as it is.
    if (recompute || index == -1) {
        index = 0;
        ThumbnailRule rule;
        if (m_profile && m_profile->getThumbnailRule(rule))
            index = rule.useAlt ? resolveImageIndex(rule.altMode, rule.altPosition)
                                : resolveImageIndex(rule.mode, rule.position);
        if (!recompute)
            m_thumbnailIndex = index;
    }
    return getImage(static_cast<unsigned>(index));
}

bool SeriesInfo::moveThumbnail(int delta) {
    if (m_images.empty())
        return false;
    // Settles the starting index first; otherwise a step of 1 from -1 would land on the first
    // image instead of the one after the current thumbnail.
    if (m_thumbnailIndex == -1)
        getThumbnailImage(false);
    return setThumbnailIndex(m_thumbnailIndex + delta);
}

bool SeriesInfo::setThumbnailIndex(int index) {
    if (m_images.empty())
        return false;
    const int clamped = std::max(0, std::min(index, getImageCount() - 1));
    // At either end of the series a further step changes nothing and gives false.
    const bool changed = clamped != m_thumbnailIndex;
    m_thumbnailIndex = clamped;
    return changed;
}

void SeriesInfo::setValuesFromImage(const ImageInfo& image) {
    static const std::pair<SeriesColumn, ImageAttribute> columnsFromAttributes[] = {
        {SeriesColumn::SeriesIuid, ImageAttribute::SeriesInstanceUid},
        {SeriesColumn::Bui, ImageAttribute::BodyPartExamined},
        {SeriesColumn::ModalityReceived, ImageAttribute::Modality},
        {SeriesColumn::ProtocolName, ImageAttribute::ProtocolName},
        {SeriesColumn::SeriesNumber, ImageAttribute::SeriesNumber},
        {SeriesColumn::SeriesDescription, ImageAttribute::SeriesDescription}};
    // These columns are overwritten, even with empty attributes, while the date and time below
    // only fill a gap. The modality goes into the received column; its display text is made in
    // buildDerivedValues.
    for (const auto& [column, attribute] : columnsFromAttributes)
        setValue(column, image.getAttribute(attribute));
    if (getValue(SeriesColumn::SeriesDate).empty())
        setValue(SeriesColumn::SeriesDate, image.getAttribute(ImageAttribute::SeriesDate));
    if (getValue(SeriesColumn::SeriesTime).empty())
        setValue(SeriesColumn::SeriesTime, image.getAttribute(ImageAttribute::SeriesTime));
    deriveDisplayDate();
    setValue(SeriesColumn::SliceThickness, thicknessText(image));
    setValue(SeriesColumn::HasImageMarker, image.getAttribute(ImageAttribute::HasImageMarker));
    deriveHasImageText();
}

void SeriesInfo::buildDerivedValues() {
    // For a DICOM peer the count and the thickness stay as received and are not worked out from
    // the images held here.
    if (parentSourceKind() != kSourceDicomPeer) {
        if (!m_imageCountFixed)
            setValue(SeriesColumn::ImageCount, std::to_string(getImageCount()));
        const ImageInfo* first = getFirstImage();
        if (first && first->hasSliceThickness())
            setValue(SeriesColumn::SliceThickness, thicknessText(*first));
    }
    // Made from the received code and not from the display column, so running this again does not
    // translate a translated text. The body part column must be filled before.
    setValue(SeriesColumn::Modality,
             getModalityDisplayName(getValue(SeriesColumn::ModalityReceived), getValue(SeriesColumn::Bui)));
    // This column and the next are rewritten in place, so formatDateTime meets its own output when
    // the method runs again.
    setValue(SeriesColumn::CreateDateTime,
             util::formatDateTime(getValue(SeriesColumn::CreateDateTime).str()));
    setValue(SeriesColumn::UpdateDateTime,
             util::formatDateTime(getValue(SeriesColumn::UpdateDateTime).str()));
    deriveHasImageText();
    deriveDisplayDate();
}

void SeriesInfo::renumber(const std::string& number, int value) {
    // Only the first renumbering counts until restoreNumber is called; a second one would save the
    // changed number as the original.
    if (m_numberSaved)
        return;
    m_originalNumber = getValue(SeriesColumn::SeriesNumber);
    setValue(SeriesColumn::SeriesNumber, number);
    m_renumberValue = value;
    m_numberSaved = true;
}

std::string SeriesInfo::getSplitKey() const {
    // Built on the original number, whatever is shown at present: original "3" with renumber value
    // 2 gives "3-2", and with value 0 just "3".
    std::string key = m_numberSaved ? m_originalNumber : getValue(SeriesColumn::SeriesNumber).str();
    if (m_renumberValue > 0)
        key += "-" + std::to_string(m_renumberValue);
    return key;
}

void SeriesInfo::restoreNumber() {
    if (!m_numberSaved)
        return;
    setValue(SeriesColumn::SeriesNumber, m_originalNumber);
    // Without this getSplitKey would go on adding the suffix to the restored number.
    m_renumberValue = 0;
    m_numberSaved = false;
}

void SeriesInfo::setAnnotationMark(bool mark) {
    m_annotationMark = mark;
    setValue(SeriesColumn::AnnotationMark, mark ? util::getMessage(msg::kMessage857) : std::string());
}

ImageAnnotationObject* SeriesInfo::getPhaseAnnotation(const std::string& phase) const {
    // The lock covers only the lookup. The annotation stays owned by the series, and the pointer
    // holds until setPhaseAnnotation replaces that phase.
    std::lock_guard<std::mutex> lock(m_phaseLock);
    if (phase == "qlv_ed")
        return m_phaseED.get();
    if (phase == "qlv_es")
        return m_phaseES.get();
    return nullptr;
}

void SeriesInfo::setPhaseAnnotation(const ImageAnnotationObject& annotation, const std::string& phase,
                                    ImageInfo* image) {
    if (phase != "qlv_ed" && phase != "qlv_es")
        return;
    std::lock_guard<std::mutex> lock(m_phaseLock);
    auto& entry = phase == "qlv_ed" ? m_phaseED : m_phaseES;
    // The series keeps a clone, so the caller's annotation stays its own. The former one of this
    // phase is dropped here.
    entry = annotation.cloneObject();
    // Done under the lock, so getPhaseAnnotation does not hand out an unmeasured clone. The mutex
    // is not recursive: nothing called from here may ask this series for a phase annotation.
    entry->measure(image);
    if (ImageQlvTrace* trace = entry->asQlvTrace())
        trace->setSeriesCopy(true);
}

SeriesPerfusionManager* SeriesInfo::getPerfusionROIManager(bool create) {
    // Created on first demand, and only when a factory is registered, so the result can be null
    // even with create set. The series owns the manager, and later calls return the same one.
    if (!m_perfusionManager && create)
        if (const AnnotationSetFactory* factory = AnnotationSetFactory::current())
            m_perfusionManager = factory->createPerfusionManager(*this);
    return m_perfusionManager.get();
}
