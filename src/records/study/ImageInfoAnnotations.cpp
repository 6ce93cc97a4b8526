// The image-level sections of the annotation text (".at5", or a server answer of the same form):
// the numbered object sections of the annotation set and of the perfusion-analysis regions.
// The objects write and read their own keys; this file keeps the names, numbers and filters
// around them.

#include <algorithm>
#include <string>
#include <vector>

#include "core/settings/IniFile.h"
#include "core/text/Numbers.h"
#include "records/image/ImageAnnotations.h"
#include "records/study/ImageInfo.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"

namespace {

constexpr char kAnnotationSection[] = "ANNOTATION";
constexpr char kCentreLineSection[] = "ANT:CENTERLINE";
constexpr char kObjectPrefix[] = "ANT:";
constexpr char kPerfusionSection[] = "PERFUSIONANALYSIS_ROITATION";
constexpr char kRoiPrefix[] = "PAROI:";

std::string numbered(const char* prefix, int number) {
    return prefix + std::to_string(number);
}

bool isSpine(const std::string& type) {
    return type == "spine" || type == "spine2";
}

/// The highest n of the sections "<prefix>n" the text holds: a stored "COUNT" is outside input,
/// and a loop up to it must not outrun the sections that can answer.
int lastNumberedSection(const IniFile& ini, const char* prefix) {
    std::vector<std::string> names;
    ini.getSectionNames(names, prefix);
    // Starting at 0 makes a text without numbered sections read as nothing to load.
    int last = 0;
    const std::size_t length = std::char_traits<char>::length(prefix);
    for (const std::string& name : names) {
        int number = 0;
        // The rest of the name must be a whole number, so "ANT:CENTERLINE", which shares the
        // object prefix, does not count. "ANT:1" and "ANT:7" give 7, whatever lies between them.
        if (name.compare(0, length, prefix) == 0 &&
            util::readWholeNumber(std::string_view(name).substr(length), number))
            last = std::max(last, number);
    }
    return last;
}

/// The number of object sections to read: "COUNT", bounded by the highest section present.
int sectionsToRead(const IniFile& ini, const char* countSection, const char* prefix) {
    const int count = ini.getInt(countSection, "COUNT", 0);
    // A COUNT of 1000000 with "ANT:3" as the highest section gives 3, and a COUNT of 2 with
    // "ANT:5" present gives 2.
    return count > 0 ? std::min(count, lastNumberedSection(ini, prefix)) : 0;
}

/// The filters of a save: whether an object of the set is written.
struct SaveFilter {
    bool storedOnly;
    // 1 leaves the spine objects out, 2 writes nothing but spine objects, and other values do not
    // select by spine.
    int spineSelection;
    // Held by reference, so the string must outlive the filter. An empty string lets objects of
    // any user through.
    const std::string& userFilter;

    bool writes(const ImageAnnotationObject& object) const {
        const std::string type = object.getTypeName();
        const bool spine = isSpine(type);
        if (spineSelection == 1 && spine)
            return false;
        if (spineSelection == 2 && !spine)
            return false;
        // Spine objects are exempt from the user filter and are written whoever owns them.
        if (!spine && !userFilter.empty() && object.getUserId() != userFilter)
            return false;
        if (type == "voi_sphere")
            return false;
        // In a stored-only save a "cratio" object passes even when it is not loaded, but it has
        // still gone through the spine and user tests above.
        return !(storedOnly && type != "cratio" && !object.isLoaded());
    }
};

void loadAnnotationSet(ImageInfo& image, IniFile& ini) {
    // The centre line is no numbered object: a set holding it alone is saved with COUNT=0.
    const bool withCentreLine = ini.getBool(kAnnotationSection, "CENTERLINE", false);
    // Leaving here, before the set is requested, means a text with neither objects nor a centre
    // line never reaches getAnnotation(true).
    if (ini.getInt(kAnnotationSection, "COUNT", 0) <= 0 && !withCentreLine)
        return;
    ImageAnnotationSet* set = image.getAnnotation(true);
    if (!set)
        return;
    if (withCentreLine)
        if (ImageAnnotationObject* centreLine = set->getCenterLine(true))
            centreLine->loadIni(ini, kCentreLineSection);
    const int last = sectionsToRead(ini, kAnnotationSection, kObjectPrefix);
    const bool ultrasound = image.isUltrasound();
    for (int i = 1; i <= last; ++i) {
        const std::string section = numbered(kObjectPrefix, i);
        // The type is tested before the object is loaded. A refused section is passed over by
        // number, so the sections after it are still read.
        if (ultrasound && !image.acceptsUltrasoundAnnotation(ini.getValue(section, "TYPE", "")))
            continue;
        set->loadAntObject(ini, section, ini.getValue(section, "USERID", ""));
    }
}

void loadPerfusionRois(ImageInfo& image, IniFile& ini) {
    if (ini.getInt(kPerfusionSection, "COUNT", 0) <= 0)
        return;
    ImagePerfusionRois* rois = image.getPerfusionROItation(true);
    if (!rois)
        return;
    const int last = sectionsToRead(ini, kPerfusionSection, kRoiPrefix);
    // The loop runs by number and not by sections found, because savePerfusionRois can leave gaps:
    // with "PAROI:1" and "PAROI:3" and a COUNT of 3, the third region is still reached.
    for (int i = 1; i <= last; ++i) {
        const std::string section = numbered(kRoiPrefix, i);
        rois->loadRoiObject(ini, section, &image, ini.getValue(section, "USERID", ""));
    }
}

void saveAnnotationSet(ImageAnnotationSet& set, IniFile& ini, const SaveFilter& filter,
                       std::vector<ImageAnnotationObject*>* cratioList) {
    const int count = set.getCount();
    if (!filter.storedOnly) {
        // The centre line belongs to a full save alone, and the spine and user filters do not
        // apply to it. Its flag is what lets loadAnnotationSet go on when COUNT is 0.
        if (ImageAnnotationObject* centreLine = set.getCenterLine(false)) {
            ini.setBool(kAnnotationSection, "CENTERLINE", true);
            centreLine->saveIni(ini, kCentreLineSection);
        }
        ini.setInt(kAnnotationSection, "COUNT", count);
    } else {
        int kept = 0;
        for (int i = 0; i < count; ++i)
            if (const ImageAnnotationObject* object = set.getAt(i))
                kept += object->getTypeName() == "cratio" || object->isLoaded();
        ini.setInt(kAnnotationSection, "COUNT", kept);
    }
    int written = 0;
    for (int i = 0; i < count; ++i) {
        ImageAnnotationObject* object = set.getAt(i);
        if (!object || !filter.writes(*object))
            continue;
        // The number follows the objects written, not their index: if objects 0 and 2 of three
        // pass the filter, they become "ANT:1" and "ANT:2".
        const std::string section = numbered(kObjectPrefix, ++written);
        const std::string type = object->getTypeName();
        ini.setValue(section, "TYPE", type);
        object->saveIni(ini, section);
        // The list receives pointers to the set's own objects, so they are usable while those
        // objects exist.
        if (cratioList && type == "cratio")
            cratioList->push_back(object);
    }
    // Replaces the COUNT written earlier, which did not take all the filters into account. It now
    // equals the highest section number, which is the bound sectionsToRead relies on.
    ini.setInt(kAnnotationSection, "COUNT", written);
}

void savePerfusionRois(ImagePerfusionRois& rois, IniFile& ini, const std::string& userFilter) {
    const int count = rois.size();
    ini.setInt(kPerfusionSection, "COUNT", count);
    for (int i = 0; i < count; ++i) {
        ImageAnnotationObject* roi = rois.get(i);
        if (!roi || (!userFilter.empty() && roi->getUserId() != userFilter))
            continue; // a skipped region leaves a gap; the count stays
        // The number is the region's place in the list plus one, so it stays the same whichever
        // user filter is in force.
        const std::string section = numbered(kRoiPrefix, i + 1);
        ini.setValue(section, "ROITYPE", roi->getTypeName());
        roi->saveIni(ini, section);
    }
}

} // namespace

// Each part is read only while the record has no such set yet, so a repeated call neither doubles
// objects nor overwrites what is already there.
void ImageInfo::loadAnnotations(IniFile& ini) {
    if (!m_annotation)
        loadAnnotationSet(*this, ini);
    if (!m_perfusionRois)
        loadPerfusionRois(*this, ini);
}

// The two phase types are accepted once per series: the series must be found and must not yet have
// a phase annotation of that type. Without an owner or a matching series they are refused.
bool ImageInfo::acceptsUltrasoundAnnotation(const std::string& type) const {
    if (type != "qlv_ed" && type != "qlv_es")
        return true;
    const SeriesInfo* series = findOwnSeries();
    return series && !series->getPhaseAnnotation(type);
}

// The result tells whether the record has annotation content, not whether the filters let anything
// through. A set modified down to nothing still counts, so the caller can learn that its objects
// were removed.
bool ImageInfo::saveAnnotations(IniFile& ini, bool storedOnly, int spineSelection,
                                const std::string& userFilter,
                                std::vector<ImageAnnotationObject*>* cratioList) const {
    if (m_annotation)
        saveAnnotationSet(*m_annotation, ini, {storedOnly, spineSelection, userFilter}, cratioList);
    if (m_perfusionRois)
        savePerfusionRois(*m_perfusionRois, ini, userFilter);
    const bool annotationContent =
        m_annotation && (m_annotation->isModified() || !m_annotation->isMarkedEmpty());
    const bool perfusionContent =
        m_perfusionRois && (m_perfusionRois->isChanged() || m_perfusionRois->size() > 0);
    return annotationContent || perfusionContent;
}

// The series is looked up in the owner by both its instance UID and its series key. A null result
// means there is no owner or no match, and callers must test for it.
SeriesInfo* ImageInfo::findOwnSeries() const {
    if (!m_owner)
        return nullptr;
    const int index =
        m_owner->findSeriesIndex(getAttribute(ImageAttribute::SeriesInstanceUid), getSeriesKey());
    return index < 0 ? nullptr : m_owner->getSeries(index);
}
