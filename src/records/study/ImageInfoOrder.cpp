// The orders of image records: series and instance order, content time, and the building blocks
// of the viewer hand-off order. Numbers read from attribute texts are compared, never
// subtracted: "2147483647" against "-1" must not overflow.

#include <compare>
#include <string>

#include "core/text/Numbers.h"
#include "records/image/MammoParam.h"
#include "records/study/ImageInfo.h"
#include "records/study/ImageInfoList.h"
#include "records/study/StudyInfo.h"
#include "records/study/internal/StableRecordSort.h"

namespace {

// Yields exactly -1, 0 or 1, so callers can negate the result without overflow. For doubles an
// unordered pair, one with a NaN, counts as equal.
template <typename T> int threeWay(const T& a, const T& b) {
    const auto order = a <=> b;
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

/// Texts byte by byte as unsigned characters, as strcmp compares them.
int compareText(std::string_view a, std::string_view b) {
    const int r = a.compare(b);
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

int number(const ImageInfo& image, ImageAttribute attribute) {
    return util::readLeadingNumber<int>(image.getAttribute(attribute));
}

double decimal(const ImageInfo& image, ImageAttribute attribute) {
    return util::readLeadingNumber<double>(image.getAttribute(attribute));
}

/// What the series and instance order reads of a record, taken once per record and sort.
struct ImageOrderKey {
    // Points to the text that getAttribute returns instead of copying it, so the records must stay
    // alive and unchanged while their keys are in use.
    const std::string* seriesUid;
    int seriesNumber;
    bool thinSlice;
    const std::string* sopUid;
    int instanceNumber;
    int frameNumber;
    ImageInfo* image; ///< the list's entry, put back in sorted order

    explicit ImageOrderKey(const ImageInfo& record, ImageInfo* entry = nullptr)
        : seriesUid(&record.getAttribute(ImageAttribute::SeriesInstanceUid)),
          seriesNumber(number(record, ImageAttribute::SeriesNumber)), thinSlice(record.isThinSlice()),
          sopUid(&record.getAttribute(ImageAttribute::SopInstanceUid)),
          instanceNumber(number(record, ImageAttribute::InstanceNumber)),
          frameNumber(number(record, ImageAttribute::FrameNumber)), image(entry) {}
};

// The series number counts only between different series UIDs: series 2 comes before series 10,
// and two series both numbered 3 are kept apart by their UIDs. Images that share a UID never
// separate over differing numbers.
int compareKeys(const ImageOrderKey& a, const ImageOrderKey& b) {
    if (*a.seriesUid != *b.seriesUid) {
        const int r = threeWay(a.seriesNumber, b.seriesNumber);
        return r != 0 ? r : compareText(*a.seriesUid, *b.seriesUid);
    }
    // Images listed by the ThinSlice server come before the others of their series.
    if (a.thinSlice != b.thinSlice)
        return a.thinSlice ? -1 : 1;
    // The same rule one level down. Records with the same instance UID are frames of one instance,
    // and only their frame number is left to decide.
    if (*a.sopUid != *b.sopUid) {
        const int r = threeWay(a.instanceNumber, b.instanceNumber);
        return r != 0 ? r : compareText(*a.sopUid, *b.sopUid);
    }
    return threeWay(a.frameNumber, b.frameNumber);
}

/// Content time and its record, for the content-time sort.
struct TimeKey {
    double time;
    ImageInfo* image;
};

int compareTimes(double a, double b, bool ascending) {
    const int r = threeWay(a, b);
    return ascending ? r : -r;
}

// A viewGroup of -1 counts as having no view, just like a missing parameter record.
bool hasView(const ImageInfo& image) {
    const MammoParam* param = image.getMammoParam();
    return param && param->viewGroup != -1;
}

} // namespace

// Builds both keys anew for each call, which suits single comparisons; sortByImageOrder reads the
// attributes once per record instead.
int compareImageOrder(const ImageInfo* a, const ImageInfo* b) {
    return compareKeys(ImageOrderKey(*a), ImageOrderKey(*b));
}

int compareContentTime(const ImageInfo* a, const ImageInfo* b, bool ascending) {
    return compareTimes(decimal(*a, ImageAttribute::ImageTime), decimal(*b, ImageAttribute::ImageTime),
                        ascending);
}

void ImageInfoList::sortByImageOrder() {
    std::vector<ImageOrderKey> keys;
    keys.reserve(size());
    for (ImageInfo* image : *this)
        keys.emplace_back(*image, image);
    records_internal::stableRecordSort(
        keys, [](const ImageOrderKey& a, const ImageOrderKey& b) { return compareKeys(a, b) < 0; });
    // Only the order of the pointers changes. Every entry returns to the list exactly once, so
    // ownership is unaffected.
    for (std::size_t i = 0; i < keys.size(); ++i)
        (*this)[i] = keys[i].image;
}

void ImageInfoList::sortByContentTime(bool descending, std::size_t firstIndex) {
    // Also protects the subtraction below, which would wrap around to a huge size if firstIndex
    // lay beyond the end.
    if (firstIndex >= size())
        return;
    std::vector<TimeKey> keys;
    keys.reserve(size() - firstIndex);
    for (std::size_t i = firstIndex; i < size(); ++i)
        keys.push_back({decimal(*(*this)[i], ImageAttribute::ImageTime), (*this)[i]});
    // Descending order turns the comparison around rather than reversing the sorted list, so
    // records with equal times keep their relative order in both directions.
    records_internal::stableRecordSort(keys, [descending](const TimeKey& a, const TimeKey& b) {
        return compareTimes(a.time, b.time, !descending) < 0;
    });
    for (std::size_t i = 0; i < keys.size(); ++i)
        (*this)[firstIndex + i] = keys[i].image;
}

// Compares date, then time, then the study UID. A record without an owner counts as date 0, time 0
// and empty text, so it comes ahead of every study with a date above 0.
int ImageInfo::compareStudyOrder(const ImageInfo& other) const {
    const StudyInfo* mine = m_owner;
    const StudyInfo* theirs = other.m_owner;
    int r = threeWay(mine ? mine->getStudyDateNumber() : 0u, theirs ? theirs->getStudyDateNumber() : 0u);
    if (r == 0)
        r = threeWay(mine ? mine->getStudyTimeNumber() : 0u, theirs ? theirs->getStudyTimeNumber() : 0u);
    if (r == 0)
        r = compareText(mine ? mine->getValue(StudyColumn::StudyIuid) : ColumnText(),
                        theirs ? theirs->getValue(StudyColumn::StudyIuid) : ColumnText());
    return r;
}

int ImageInfo::compareSeriesOrder(const ImageInfo& other) const {
    // Flagged records go behind all others, whatever their series.
    if (m_flagged != other.m_flagged)
        return m_flagged ? 1 : -1;
    const std::string& key = getAttribute(ImageAttribute::ImageKey);
    const std::string& otherKey = other.getAttribute(ImageAttribute::ImageKey);
    int r = 0;
    // The image key decides only when both records have one. If either is empty, or the numbers
    // are equal, the series number takes over, then the split part, and the series UID settles
    // what remains.
    if (!key.empty() && !otherKey.empty())
        r = threeWay(number(*this, ImageAttribute::ImageKey), number(other, ImageAttribute::ImageKey));
    if (r == 0)
        r = threeWay(number(*this, ImageAttribute::SeriesNumber),
                     number(other, ImageAttribute::SeriesNumber));
    if (r == 0)
        r = threeWay(m_splitPart, other.m_splitPart);
    if (r == 0)
        r = compareText(getAttribute(ImageAttribute::SeriesInstanceUid),
                        other.getAttribute(ImageAttribute::SeriesInstanceUid));
    return r;
}

// Records with a view come before those without. Two records with views compare by group, view
// name and laterality; the first difference decides.
int ImageInfo::compareViewOrder(const ImageInfo& other) const {
    const bool mine = hasView(*this), theirs = hasView(other);
    if (mine != theirs)
        return mine ? -1 : 1;
    if (mine) {
        int r = threeWay(m_mammoParam->viewGroup, other.m_mammoParam->viewGroup);
        if (r == 0)
            r = compareText(getMammoViewName(), other.getMammoViewName());
        if (r == 0)
            r = threeWay(getLaterality(), other.getLaterality());
        if (r != 0)
            return r;
    }
    // Frame numbers mean something only within one instance. Different instances compare as equal
    // here, which leaves their order to another criterion.
    if (getAttribute(ImageAttribute::SopInstanceUid) != other.getAttribute(ImageAttribute::SopInstanceUid))
        return 0;
    return threeWay(number(*this, ImageAttribute::FrameNumber), number(other, ImageAttribute::FrameNumber));
}

int ImageInfo::compareSortKey(int key, const ImageInfo& other, bool zDescending, bool xDescending,
                              bool yDescending) const {
    // The descending flags affect key 2 alone; the other keys always compare ascending. Key 4
    // compares its date and time as text, not as a number. An unknown key makes all records equal.
    switch (key) {
    case 0:
        return threeWay(number(*this, ImageAttribute::InstanceNumber),
                        number(other, ImageAttribute::InstanceNumber));
    case 1:
        return threeWay(decimal(*this, ImageAttribute::SliceLocation),
                        decimal(other, ImageAttribute::SliceLocation));
    case 2:
        return compareAlongNormal(other, zDescending, xDescending, yDescending);
    case 3:
        return threeWay(decimal(*this, ImageAttribute::ImageTime), decimal(other, ImageAttribute::ImageTime));
    case 4:
        return compareText(getAttribute(ImageAttribute::InstanceCreationDateTime),
                           other.getAttribute(ImageAttribute::InstanceCreationDateTime));
    default:
        return 0;
    }
}

// Orders two slices by the one coordinate that runs across their common plane. Records without a
// position, in different planes or in a plane other than the three below compare as equal.
int ImageInfo::compareAlongNormal(const ImageInfo& other, bool zDescending, bool xDescending,
                                  bool yDescending) const {
    if (!hasImagePosition() || !other.hasImagePosition())
        return 0;
    // The dereferences rely on hasImagePosition being false for a record without a header.
    const ImageHeader& mine = *getHeader();
    const ImageHeader& theirs = *other.getHeader();
    const int plane = mine.getPlaneKind();
    if (plane != theirs.getPlaneKind())
        return 0;
    int axis;
    bool descending;
    switch (plane) {
    case ImageHeader::kAxial:
        axis = 2, descending = zDescending;
        break;
    case ImageHeader::kSagittal:
        axis = 0, descending = xDescending;
        break;
    case ImageHeader::kCoronal:
        axis = 1, descending = yDescending;
        break;
    default:
        return 0;
    }
    // With zero offsets, axial slices at 10 and 15 compare as -1, or as 1 when zDescending is set.
    const int r = threeWay(mine.position[axis] + mine.positionOffset[axis],
                           theirs.position[axis] + theirs.positionOffset[axis]);
    return descending ? -r : r;
}

// Frames of one instance compare as equal, since no frame number is read here.
int ImageInfo::compareSopInstanceUID(const ImageInfo& other) const {
    return compareText(getAttribute(ImageAttribute::SopInstanceUid),
                       other.getAttribute(ImageAttribute::SopInstanceUid));
}
