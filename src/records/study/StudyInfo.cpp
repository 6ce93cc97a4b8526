#include "records/study/StudyInfo.h"

#include <algorithm>
#include <new>
#include <utility>

#include "core/system/ThreadKeptBlocks.h"
#include "records/columns/RecordText.h"
#include "records/study/ImageInfo.h"
#include "records/study/ImageInfoList.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyDeferredValues.h"
#include "records/study/StudyInfoList.h"
#include "records/study/StudyScene.h"

namespace {

using enum StudyColumn;

/// Inclusive runs of study columns.
using ColumnRanges = std::initializer_list<std::pair<StudyColumn, StudyColumn>>;

bool inRanges(int column, ColumnRanges ranges) {
    return std::any_of(ranges.begin(), ranges.end(), [column](const auto& range) {
        return column >= columnIndex(range.first) && column <= columnIndex(range.second);
    });
}

/// Patient ID, the names (the Unicode name too, from which the display names derive) and the
/// birth dates.
bool maskedFromLevel1(int column) {
    return inRanges(column, {{PatientId, PatientId},
                             {Name, NameUnicode},
                             {BirthDateReceived, BirthDateReceived},
                             {ViewName, SecondViewName},
                             {Birthday, Birthday}});
}

/// Accession and study IDs, physicians, institution, department, operator, other ID, station,
/// the authors of report and fat analysis and the displayed study time.
bool maskedFromLevel2(int column) {
    return inRanges(column, {{AccessionNo, StudyId},
                             {RequestingService, PerformingPhysician2},
                             {InstitutionNameReceived, StationName},
                             {ReportAuthor, ReportAuthor},
                             {Field64, Field64},
                             {FatAuthor, FatAuthor},
                             {StudyTime, StudyTime},
                             {ReadingPhysician, PerformingPhysician}});
}

int ageUnitOrder(char unit) {
    switch (unit) {
    case 'D':
    case 'd':
        return 1;
    case 'W':
    case 'w':
        return 2;
    case 'M':
    case 'm':
        return 3;
    case 'Y':
    case 'y':
        return 4;
    default:
        return 0;
    }
}

/// The number of an age (its first three characters): three digits, as ages are made, read
/// where they lie (a sort by age reads two at every comparison), anything else leniently.
long long studyInfoAgeNumber(std::string_view age) {
    const auto digit = [age](std::size_t at) { return static_cast<unsigned>(age[at] - '0'); };
    if (digit(0) <= 9 && digit(1) <= 9 && digit(2) <= 9)
        return digit(0) * 100 + digit(1) * 10 + digit(2);
    return records::lenientInt(age.substr(0, 3));
}

} // namespace

namespace study_info_memory {

/// A search makes and frees thousands of records at a time. Through the heap, the records of
/// the next search land in the gaps the last one left among the stores its records kept
/// (ColumnStore's pool), spread over many pages, and making, copying and deleting them took
/// several times as long as in a heap of their own; so each thread keeps the records' blocks it
/// freed for its next records.

/// Enough for the records of a large search of several sources. A power of two: the list's
/// room doubles from a smaller one (util::FreedBlockStack) and so meets it.
constexpr std::size_t kMaxKept = 65536;
static_assert((kMaxKept & (kMaxKept - 1)) == 0);
/// Under AddressSanitizer every record goes back to the heap, so that a use after its deletion
/// is still found.
#ifdef __SANITIZE_ADDRESS__
constexpr bool kKeepBlocks = false;
#else
constexpr bool kKeepBlocks = true;
#endif

/// This thread's freed blocks. Plain data, so that reaching it costs no check of its own. They
/// are served in address order (FreedBlockStack::takeInAddressOrder): a search's records then
/// lie one after another in list order, and a merge that reads them is not left waiting on each.
struct FreeList {
    util::FreedBlockStack blocks;
    util::ThreadKeeping keeping;
};

constinit thread_local FreeList t_freed{};

/// Records come from the heap on a line's start (kRecordAlignment), and go back as they came.
constexpr std::align_val_t kBlockAlignment{StudyInfo::kRecordAlignment};

void freeKeptRecords() noexcept {
    while (!t_freed.blocks.empty())
        ::operator delete(t_freed.blocks.pop(), kBlockAlignment);
    t_freed.blocks.freeList();
}

/// operator delete where the list must grow, the thread sets up its keeper, or the block goes
/// back to the heap: apart, so that keeping a record (by the thousand in a search) makes no call.
[[gnu::noinline]] void keepOrFree(void* memory, std::size_t bytes) noexcept {
    FreeList& freed = t_freed;
    if (memory == nullptr)
        return;
    if (!kKeepBlocks || bytes != sizeof(StudyInfo) || freed.blocks.size() >= kMaxKept ||
        !util::mayKeepBlocks<freeKeptRecords>(freed.keeping) || !freed.blocks.push(memory))
        ::operator delete(memory, kBlockAlignment);
}

} // namespace study_info_memory

void* StudyInfo::operator new(std::size_t bytes) {
    using namespace study_info_memory;
    FreeList& freed = t_freed;
    if (bytes == sizeof(StudyInfo) && !freed.blocks.empty())
        return freed.blocks.takeInAddressOrder();
    return ::operator new(bytes, kBlockAlignment);
}

void StudyInfo::operator delete(void* memory, std::size_t bytes) noexcept {
    using namespace study_info_memory;
    FreeList& freed = t_freed;
    // The list's room grows in steps of two up to kMaxKept at most (keepOrFree), so room in it
    // is room under the bound.
    if (kKeepBlocks && memory != nullptr && bytes == sizeof(StudyInfo) && freed.keeping.kept &&
        !freed.keeping.gone && freed.blocks.hasRoom()) [[likely]] {
        freed.blocks.pushInRoom(memory);
        return;
    }
    keepOrFree(memory, bytes);
}

StudyInfo::StudyInfo(int sourceKind)
    : BranchTreeItem(kColumnCount, kHiddenColumnCount, columnIndex(StudyColumn::StudyIuid)),
      m_sourceKind(static_cast<std::int16_t>(sourceKind)) {}

StudyInfo::~StudyInfo() {
    // Merged studies go first; the series then go with the branch part.
    if (m_hasExtras)
        dropExtras();
    if (m_hasDeferredValues.load(std::memory_order_relaxed))
        dropDeferredValues();
}

void StudyInfo::dropExtras() {
    if (m_extras->mergedStudies)
        m_extras->mergedStudies.reset();
    delete std::exchange(m_extras, nullptr);
    m_hasExtras = false;
}

StudyInfo::Extras& StudyInfo::extras() {
    if (!m_hasExtras) {
        m_extras = new Extras();
        m_hasExtras = true;
    }
    return *m_extras;
}

const std::vector<std::string>& StudyInfo::getProtocolWords() const {
    static const std::vector<std::string> none;
    return m_hasExtras ? m_extras->protocolWords : none;
}

void StudyInfo::setProtocolWords(std::vector<std::string> words) {
    if (!words.empty() || m_hasExtras)
        extras().protocolWords = std::move(words);
}

bool StudyInfo::isMasked(int column, int level) const {
    if (level <= 0)
        return false;
    if (maskedFromLevel1(column))
        return true;
    return level >= 2 && maskedFromLevel2(column);
}

namespace {

/// Two texts read as one, the first followed by the second.
struct JoinedText {
    std::string_view first;
    std::string_view second;

    bool empty() const { return first.empty() && second.empty(); }
    /// -1, 0 or 1 for the unsigned byte order of the two joined texts.
    int compare(const JoinedText& other) const {
        std::string_view mine[] = {first, second};
        std::string_view theirs[] = {other.first, other.second};
        unsigned m = 0, t = 0;
        while (true) {
            while (m < 2 && mine[m].empty())
                ++m;
            while (t < 2 && theirs[t].empty())
                ++t;
            if (m == 2 || t == 2)
                return m == 2 ? (t == 2 ? 0 : -1) : 1;
            const std::size_t common = std::min(mine[m].size(), theirs[t].size());
            if (const int order =
                    TreeItem::compareBytes(mine[m].substr(0, common), theirs[t].substr(0, common)))
                return order;
            mine[m].remove_prefix(common);
            theirs[t].remove_prefix(common);
        }
    }
};

} // namespace

int StudyInfo::compareAge(std::string_view a, std::string_view b, bool descending) {
    const bool aEmpty = a.size() < 4;
    const bool bEmpty = b.size() < 4;
    if (aEmpty || bEmpty)
        return aEmpty && bEmpty ? 0 : (aEmpty ? 1 : -1);
    const int unitA = ageUnitOrder(a[3]);
    const int unitB = ageUnitOrder(b[3]);
    int order = 0;
    if (unitA != unitB)
        order = unitA < unitB ? -1 : 1;
    else
        order = static_cast<int>(studyInfoAgeNumber(a) - studyInfoAgeNumber(b));
    return descending ? -order : order;
}

int StudyInfo::compare(const TreeItem& other, int compareType, int column, bool descending) const {
    if (compareType == kCompareAge)
        return compareAge(getValue(column), other.getValue(column), descending);
    if (compareType == kCompareName) {
        // The phonetic and the alphabetic name as one text, compared without joining them.
        const JoinedText a{getValue(StudyColumn::Kana), getValue(StudyColumn::Alphabet)};
        const JoinedText b{other.getValue(columnIndex(StudyColumn::Kana)),
                           other.getValue(columnIndex(StudyColumn::Alphabet))};
        if (a.empty() || b.empty())
            return a.empty() && b.empty() ? 0 : (a.empty() ? 1 : -1);
        const int order = a.compare(b);
        return descending ? -order : order;
    }
    return TreeItem::compare(other, compareType, column, descending);
}

void StudyInfo::clearChildren(bool keep) {
    if (StudyInfoList* mergedStudies = getMergedStudies())
        for (StudyInfo* merged : *mergedStudies)
            merged->clearChildren(keep);
    BranchTreeItem::clearChildren(keep);
    m_thinSliceSeries = false;
}

StudyInfo* StudyInfo::clone(bool withSeries) const {
    auto* copy = new StudyInfo(m_sourceKind);
    copy->copyFrom(*this, withSeries);
    return copy;
}

void StudyInfo::copyMembers(const StudyInfo& source) {
    m_sourceKind = source.m_sourceKind;
    m_requester = source.m_requester;
    m_localDb = source.m_localDb;
    m_scpInfo = source.m_scpInfo;
    m_dicomWeb = source.m_dicomWeb;
    m_foundOnThinSlice = source.m_foundOnThinSlice;
    m_mammography = source.m_mammography;
    m_petCt = source.m_petCt;
    m_petMr = source.m_petMr;
    m_personalDataCleared = source.m_personalDataCleared;
    m_compactStudyDate = source.m_compactStudyDate;
    m_studyDateNumber = source.m_studyDateNumber;
    m_studyTimeNumber = source.m_studyTimeNumber;
    m_readJudgement = source.m_readJudgement;
    m_status = source.m_status;
    m_localRegistration = source.m_localRegistration;
    m_serverUidIsOwn = source.m_serverUidIsOwn;
    m_entryDateTime = source.m_entryDateTime;
    m_entryDateTimeValid = source.m_entryDateTimeValid;
    // The server-side UID comes with the store (copyValues).
    if (source.m_hasExtras || m_hasExtras)
        setProtocolWords(source.getProtocolWords());
    std::copy(std::begin(source.m_measures), std::end(source.m_measures), std::begin(m_measures));
}

void StudyInfo::copyFrom(const StudyInfo& source, bool withSeries) {
    if (&source == this)
        return;
    TreeItem::copyValues(source);
    // The store is the source's, shared: so is the place of its server-side UID.
    m_serverUidPlace = source.m_serverUidPlace;
    copyMembers(source);
    // The values made at their first read come along, so that the copy shows what the record
    // does (the age today as made then).
    if (m_hasDeferredValues.load(std::memory_order_relaxed))
        dropDeferredValues();
    if (source.m_hasDeferredValues.load(std::memory_order_relaxed)) {
        const StudyDeferredValues* made = source.m_deferredValues.load(std::memory_order_acquire);
        if (made != nullptr && made->madeFrom(StudyDeferredValues::sourcePlacesIn(source.texts()))) {
            m_deferredValues.store(made->copy(), std::memory_order_release);
            m_hasDeferredValues.store(true, std::memory_order_relaxed);
        }
    }
    if (!withSeries)
        return;
    m_thinSliceSeries = source.m_thinSliceSeries;
    m_subSeriesState = source.m_subSeriesState;
    BranchTreeItem::clearChildren(false);
    for (unsigned i = 0; i < source.getChildCount(); ++i) {
        const SeriesInfo* series = source.getSeries(i);
        if (!series)
            continue;
        SeriesInfo* copy = series->clone(this);
        copy->copyImages(*series);
        addChild(copy);
    }
}

std::string StudyInfo::getServerStudyUID(bool raw) const {
    if (!raw)
        return std::string(getEffectiveServerStudyUID());
    return (m_serverUidIsOwn ? getValue(StudyColumn::StudyIuid) : text(kServerStudyUidColumn)).str();
}

void StudyInfo::setServerStudyUID(std::string_view uid) {
    // Column 12 is the key column: read where the record keeps its place, without the table.
    const bool own = !uid.empty() && uid == getKeyValue();
    // An empty text over the empty one writes nothing: a shared store stays shared.
    TreeItem::setValue(kServerStudyUidColumn, own ? std::string_view() : uid);
    m_serverUidIsOwn = own;
    renewServerUidPlace();
}

SeriesInfo* StudyInfo::getSeries(unsigned index) const {
    return dynamic_cast<SeriesInfo*>(getChild(index));
}

void StudyInfo::addMergedStudy(StudyInfo* study) {
    std::unique_ptr<StudyInfoList>& merged = extras().mergedStudies;
    if (!merged) {
        // The first member keeps the entry's own state from before the first fold.
        merged = std::make_unique<StudyInfoList>(true);
        merged->push_back(clone(false));
    }
    merged->push_back(study);
    for (const StudyColumn column :
         {StudyColumn::SeriesCount, StudyColumn::ImageCount, StudyColumn::AttachCount})
        setValue(column, std::to_string(records::lenientInt(getValue(column)) +
                                        records::lenientInt(study->getValue(column))));
}

bool StudyInfo::containsStudyUID(const std::string& uid) const {
    if (getValue(StudyColumn::StudyIuid) == uid)
        return true;
    const StudyInfoList* mergedStudies = getMergedStudies();
    if (!mergedStudies)
        return false;
    return std::any_of(mergedStudies->begin(), mergedStudies->end(),
                       [&uid](const StudyInfo* merged) { return merged->containsStudyUID(uid); });
}

int StudyInfo::findSeriesIndex(const std::string& seriesUid, const std::string& seriesNumber) const {
    for (unsigned i = 0; i < getChildCount(); ++i) {
        const TreeItem* series = getChild(i);
        if ((seriesUid.empty() || series->getValue(columnIndex(SeriesColumn::SeriesIuid)) == seriesUid) &&
            (seriesNumber.empty() ||
             series->getValue(columnIndex(SeriesColumn::SeriesNumber)) == seriesNumber))
            return static_cast<int>(i);
    }
    return -1;
}

int StudyInfo::findSeriesIndexBySplitKey(const std::string& seriesUid, const std::string& seriesKey) const {
    for (unsigned i = 0; i < getChildCount(); ++i) {
        const SeriesInfo* series = getSeries(i);
        if (series && series->getValue(SeriesColumn::SeriesIuid) == seriesUid &&
            series->getSplitKey() == seriesKey)
            return static_cast<int>(i);
    }
    return -1;
}

ImageInfo* StudyInfo::findImage(const std::string& sopInstanceUid, const std::string& frameNumber) const {
    for (unsigned i = 0; i < getChildCount(); ++i) {
        if (const SeriesInfo* series = getSeries(i))
            if (ImageInfo* image = series->findImage(sopInstanceUid, frameNumber))
                return image;
    }
    return nullptr;
}

void StudyInfo::getAllImages(ImageInfoList& list, bool copies) const {
    for (unsigned i = 0; i < getChildCount(); ++i) {
        const SeriesInfo* series = getSeries(i);
        if (!series)
            continue;
        for (ImageInfo* image : series->getImageList())
            list.push_back(copies ? image->clone(false) : image);
    }
}

bool StudyInfo::hasThinSliceOrMultiFrameSeries() const {
    for (unsigned i = 0; i < getChildCount(); ++i) {
        const SeriesInfo* series = getSeries(i);
        if (series && (series->isThinSlice() || series->isMultiFrame()))
            return true;
    }
    return false;
}

void StudyInfo::dropEmptySeries() {
    auto& series = children();
    int images = 0;
    std::vector<TreeItem*> kept;
    for (TreeItem* item : series) {
        auto* one = dynamic_cast<SeriesInfo*>(item);
        if (one && one->getImageCount() == 0) {
            delete one;
            continue;
        }
        if (one)
            images += one->getImageCount();
        kept.push_back(item);
    }
    series = std::move(kept);
    setValue(StudyColumn::ImageCount, std::to_string(images));
}

void StudyInfo::clearPersonalColumns() {
    const ColumnRanges personal = {{AccessionNo, Alphabet},
                                   {PatientComment, PatientComment},
                                   {RequestingService, PerformingPhysician2},
                                   {CommentText, Comment2},
                                   {InstitutionNameReceived, AeTitleReceived},
                                   {HeightPreferred, ExtendedComment},
                                   {StudyDescription, StudyDescription},
                                   {ViewName, Comment1},
                                   {InstitutionName, InstitutionName}};
    for (const auto& [first, last] : personal)
        for (int column = columnIndex(first); column <= columnIndex(last); ++column)
            setValue(column, "");
    m_personalDataCleared = true;
}

std::string StudyInfo::joinReadingPhysicians() const {
    std::string joined;
    for (int column = columnIndex(ReadingPhysician1); column <= columnIndex(ReadingPhysician7); ++column) {
        const ColumnText name = getValue(column);
        if (name.empty())
            continue;
        if (!joined.empty())
            joined += '\\';
        joined += name;
    }
    return joined;
}

bool StudyInfo::getMeasure(Measure measure, double& value) const {
    if (!m_measures[measure].valid)
        return false;
    value = m_measures[measure].value;
    return true;
}

bool StudyInfo::getEntryDateTime(std::chrono::sys_seconds& when) const {
    // An entry made at its first read is read with its time.
    const bool deferred = isDeferred(columnIndex(StudyColumn::Entry));
    const StudyDeferredValues::EntryTime time =
        deferred ? deferredValues().entryTime()
                 : StudyDeferredValues::EntryTime{m_entryDateTime, m_entryDateTimeValid};
    if (time.valid)
        when = time.when;
    return time.valid;
}

void StudyInfo::setEntryDateTime(std::chrono::sys_seconds when, bool valid) {
    m_entryDateTime = when;
    m_entryDateTimeValid = valid;
}

// A search reads and deletes records by the thousand: each line more is a miss more.
static_assert(sizeof(StudyInfo) <= 4 * StudyInfo::kRecordAlignment, "a study record takes four cache lines");
