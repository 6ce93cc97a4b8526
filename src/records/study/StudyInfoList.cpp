#include "records/study/StudyInfoList.h"

#include <algorithm>
#include <functional>
#include <unordered_map>
#include <utility>

#include "records/columns/RecordText.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyUnifyFilter.h"
#include "records/study/internal/StudyUidIndex.h"

namespace {

/// The UID a record is known by on the server it came from.
std::string effectiveUid(const StudyInfo& study) {
    return study.getServerStudyUID(false);
}

/// Whether entry E of the list stands for the study of record A: a local registration (kind 4)
/// and a server record (kind 1) match through the server-side UID, any other pair by column 12.
bool matchesEntry(const StudyInfo& entry, const StudyInfo& added) {
    const int entryKind = entry.getSourceKind();
    const int addedKind = added.getSourceKind();
    if (entryKind == kSourceRegistered && addedKind == kSourceImageServer)
        return effectiveUid(entry) == added.getValue(StudyColumn::StudyIuid);
    if (entryKind == kSourceImageServer && addedKind == kSourceRegistered)
        return entry.getValue(StudyColumn::StudyIuid) == effectiveUid(added);
    return entry.getValue(StudyColumn::StudyIuid) == added.getValue(StudyColumn::StudyIuid);
}

/// The entry takes from the record what the matched pair calls for.
void takeLinks(StudyInfo& entry, const StudyInfo& added) {
    if (entry.getSourceKind() == kSourceRegistered && added.getSourceKind() == kSourceImageServer) {
        entry.setRequester(added.getRequesterLink());
        entry.setValue(StudyColumn::CreateDate, added.getValue(StudyColumn::CreateDate));
    } else if (entry.getSourceKind() == kSourceImageServer && added.getSourceKind() == kSourceRegistered) {
        entry.setStatus(6);
        entry.setLocalRegistration(true);
        entry.setServerStudyUID(added.getEffectiveServerStudyUID());
    }
}

int studyInfoListCompareText(const StudyInfo& a, const StudyInfo& b, int column) {
    return TreeItem::compareBytes(a.getValue(column), b.getValue(column));
}

int compareNumber(unsigned a, unsigned b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

/// -1, 0 or 1 of the first differing key; each key gives its own order.
template <typename... Keys> bool sortsBefore(const Keys&... keys) {
    int order = 0;
    ((order == 0 ? (order = keys()) : 0), ...);
    return order < 0;
}

bool studyListBefore(const StudyInfo* a, const StudyInfo* b) {
    return sortsBefore([&] { return studyInfoListCompareText(*a, *b, 1); },
                       [&] { return -compareNumber(a->getStudyDateNumber(), b->getStudyDateNumber()); },
                       [&] { return -compareNumber(a->getStudyTimeNumber(), b->getStudyTimeNumber()); },
                       [&] { return -studyInfoListCompareText(*a, *b, 12); });
}

/// What the fold orders a study by, read once per study: a sort reads its keys many times, and
/// reading them from the records costs a trip through each record's store every time.
struct UnifyKey {
    StudyInfo* study;
    int kind;
    std::string_view server;    ///< column 40
    std::string_view patient;   ///< column 1
    std::string_view accession; ///< column 2
    std::string_view uid;       ///< column 12
    unsigned date;
    unsigned time;

    explicit UnifyKey(StudyInfo* s)
        : study(s), kind(s->getSourceKind()), server(s->getValue(StudyColumn::ServerName)),
          patient(s->getValue(StudyColumn::PatientId)), accession(s->getValue(StudyColumn::AccessionNo)),
          uid(s->getValue(StudyColumn::StudyIuid)), date(s->getStudyDateNumber()),
          time(s->getStudyTimeNumber()) {}
};

bool unifyByDateBefore(const UnifyKey& a, const UnifyKey& b) {
    return sortsBefore(
        [&] { return a.kind - b.kind; }, [&] { return TreeItem::compareBytes(a.server, b.server); },
        [&] { return TreeItem::compareBytes(a.patient, b.patient); },
        [&] { return compareNumber(a.date, b.date); }, [&] { return compareNumber(a.time, b.time); },
        [&] { return -TreeItem::compareBytes(a.uid, b.uid); });
}

bool unifyByAccessionBefore(const UnifyKey& a, const UnifyKey& b) {
    return sortsBefore(
        [&] { return a.kind - b.kind; }, [&] { return TreeItem::compareBytes(a.server, b.server); },
        [&] { return TreeItem::compareBytes(a.patient, b.patient); },
        [&] { return TreeItem::compareBytes(a.accession, b.accession); },
        [&] { return -compareNumber(a.date, b.date); }, [&] { return -compareNumber(a.time, b.time); },
        [&] { return -TreeItem::compareBytes(a.uid, b.uid); });
}

bool sameSourceAndPatient(const StudyInfo& r, const StudyInfo& s) {
    return r.getSourceKind() == s.getSourceKind() &&
           r.getValue(StudyColumn::ServerName) == s.getValue(StudyColumn::ServerName) &&
           r.getValue(StudyColumn::PatientId) == s.getValue(StudyColumn::PatientId);
}

} // namespace

StudyInfoList::StudyInfoList(bool ownsItems) : m_ownsItems(ownsItems) {}

namespace {

/// Deletes the records, each asked for some records ahead and its store a few records later,
/// once the record that names it is there: one deleted after another would wait for each one's
/// reads in turn. A deletion reads one line and most of a search's records lie in address order,
/// so that they go fast: asked for sixteen ahead, the lines came too late (a search's merge,
/// which frees its list, took some 2-10 % longer than at thirty-two, a run of copies freed in
/// turn 12-17 %; at sixty-four, no faster).
void studyInfoListDeleteRecords(const std::vector<StudyInfo*>& records) {
    constexpr std::size_t kRecordsAhead = 32;
    constexpr std::size_t kStoresAhead = 8;
    const std::size_t size = records.size();
    for (std::size_t i = 0; i < size; ++i) {
        if (i + kRecordsAhead < size && records[i + kRecordsAhead] != nullptr)
            records[i + kRecordsAhead]->prefetchForDelete();
        if (i + kStoresAhead < size && records[i + kStoresAhead] != nullptr)
            records[i + kStoresAhead]->prefetchOwnedForDelete();
        delete records[i];
    }
}

/// Deletes records a few after they are handed over, each asked for when it is: the lines a
/// deletion reads and writes are then there when it comes, instead of one wait after another.
/// An entry that takes links from a record takes them then too, its lines asked for on the way
/// (the entries of earlier answers are long out of the cache), in the order the records came.
/// finish() takes the links still held and deletes the records; what is still held when the
/// holder goes (a merge that threw) is deleted without its links.
class StudyInfoListDeleteBehind {
public:
    StudyInfoListDeleteBehind() = default;
    StudyInfoListDeleteBehind(const StudyInfoListDeleteBehind&) = delete;
    StudyInfoListDeleteBehind& operator=(const StudyInfoListDeleteBehind&) = delete;
    ~StudyInfoListDeleteBehind() {
        for (const Held& held : m_held)
            delete held.record;
    }
    /// The record goes kHeld records later; the entry, when not null, then takes its links.
    void drop(StudyInfo* record, StudyInfo* linksTo) {
        record->prefetchForDelete();
        record->prefetchOwnedForDelete();
        if (linksTo != nullptr)
            linksTo->prefetchForLinks();
        if (const StudyInfo* halfway = m_held[(m_next + kHeld / 2) % kHeld].linksTo)
            halfway->prefetchStoreForLinks();
        release(std::exchange(m_held[m_next], Held{record, linksTo}));
        m_next = (m_next + 1) % kHeld;
    }
    void finish() {
        for (std::size_t i = 0; i < kHeld; ++i)
            release(std::exchange(m_held[(m_next + i) % kHeld], Held{}));
    }

private:
    struct Held {
        StudyInfo* record = nullptr;
        StudyInfo* linksTo = nullptr;
    };
    static void release(const Held& held) {
        if (held.linksTo != nullptr) {
            try {
                takeLinks(*held.linksTo, *held.record);
            } catch (...) {
                delete held.record;
                throw;
            }
        }
        delete held.record;
    }

    static constexpr std::size_t kHeld = 8;
    Held m_held[kHeld] = {};
    std::size_t m_next = 0;
};

} // namespace

StudyInfoList::~StudyInfoList() {
    if (m_ownsItems)
        studyInfoListDeleteRecords(*this);
}

void StudyInfoList::dropIndex() noexcept {
    m_index.reset();
}

StudyInfoList::UidIndex& StudyInfoList::uidIndex(std::size_t more) {
    if (m_index && m_index->holdsFirstEntries())
        m_index->catchUp(more);
    else
        m_index = std::make_unique<UidIndex>(*this, more);
    return *m_index;
}

void StudyInfoList::sortStudies() {
    dropIndex();
    std::stable_sort(begin(), end(), studyListBefore);
}

const StudyInfo* StudyInfoList::findStudyByWalk(const StudyInfo& study) const {
    for (const StudyInfo* entry : *this)
        if (matchesEntry(*entry, study))
            return entry;
    return nullptr;
}

StudyInfo* StudyInfoList::addStudy(const StudyInfo& study, UidIndex* index) {
    if (index)
        return addStudy(study, *index, index->keysOf(study));
    if (StudyInfo* entry = const_cast<StudyInfo*>(findStudyByWalk(study))) {
        takeLinks(*entry, study);
        return entry;
    }
    return appendCopy(study);
}

StudyInfo* StudyInfoList::addStudy(const StudyInfo& study, UidIndex& index, const UidKeys& keys) {
    if (const UidIndex::Found found = index.find(study.getSourceKind(), keys)) {
        StudyInfo* entry = (*this)[found.position];
        if (found.takesLinksFrom(study.getSourceKind()))
            takeLinks(*entry, study);
        return entry;
    }
    StudyInfo* copy = appendCopy(study);
    index.add(size() - 1, *copy, keys);
    return copy;
}

StudyInfo* StudyInfoList::appendCopy(const StudyInfo& study) {
    auto* copy = new StudyInfo(study.getSourceKind());
    copy->copyFrom(study, true);
    push_back(copy);
    return copy;
}

StudyInfo* StudyInfoList::addStudy(const StudyInfo& study) {
    return addStudy(study, nullptr);
}

StudyInfoList& StudyInfoList::merge(const StudyInfoList& other) {
    if (&other == this)
        return *this; // every record would match itself
    UidIndex& index = uidIndex(other.size());
    // The records that become entries are copied some batches after they were looked up, and
    // asked for whole in between, so that their copies wait for no read. The copies come
    // together: each one's shared store takes a locked add, which waits for every read still
    // under way, the lookups' too. The index knows their keys at once, from the records; an
    // entry that must take links is made before it does.
    constexpr std::size_t kCopyBatches = 8;
    std::vector<const StudyInfo*> toCopy;
    toCopy.reserve(other.size());
    std::size_t copied = 0;
    std::size_t lookedUpBefore = 0;
    std::size_t batches = 0;
    const auto copyUpTo = [&](std::size_t end) {
        for (; copied < end; ++copied)
            index.noteEntry(*appendCopy(*toCopy[copied]));
    };
    try {
        index.inBatches(
            other, 0,
            [&](std::size_t, const StudyInfo& study, const UidKeys& keys) {
                const int kind = study.getSourceKind();
                if (const UidIndex::Found found = index.find(kind, keys)) {
                    if (found.takesLinksFrom(study.getSourceKind())) {
                        copyUpTo(toCopy.size());
                        takeLinks(*(*this)[found.position], study);
                    }
                    return;
                }
                index.addKeys(size() + (toCopy.size() - copied), kind, keys);
                study.prefetchForCopy();
                toCopy.push_back(&study);
            },
            [&] {
                if (++batches % kCopyBatches != 0)
                    return;
                copyUpTo(lookedUpBefore);
                lookedUpBefore = toCopy.size();
            });
        copyUpTo(toCopy.size());
    } catch (...) {
        dropIndex(); // it holds keys of copies never made
        throw;
    }
    return *this;
}

StudyInfoList& StudyInfoList::mergeTaking(StudyInfoList& other) {
    if (&other == this)
        return *this;
    if (!m_ownsItems || !other.m_ownsItems) {
        merge(other);
        other.clearItems();
        return *this;
    }
    UidIndex& index = uidIndex(other.size());
    // A record that an entry stands for goes soon after its lookup, while it is still at hand:
    // deleted at the end, each would be read from memory again. Links it gives its entry are
    // taken just before it goes.
    StudyInfoListDeleteBehind dropped;
    index.inBatches(
        other, 0,
        [this, &index, &other, &dropped](std::size_t position, const StudyInfo& study, const UidKeys& keys) {
            if (const UidIndex::Found found = index.find(study.getSourceKind(), keys)) {
                StudyInfo* linksTo =
                    found.takesLinksFrom(study.getSourceKind()) ? (*this)[found.position] : nullptr;
                dropped.drop(std::exchange(other[position], nullptr), linksTo);
                return;
            }
            // The record leaves the other list only once this one holds it.
            push_back(other[position]);
            other[position] = nullptr;
            index.add(size() - 1, study, keys);
        });
    dropped.finish();
    other.clear();
    return *this;
}

void StudyInfoList::clearItems() {
    if (m_ownsItems)
        studyInfoListDeleteRecords(*this);
    clear();
}

int StudyInfoList::selectByUIDs(const std::vector<std::string>& uids) {
    StudyInfoList copies(true);
    copies.merge(*this);
    const int before = static_cast<int>(size());
    if (m_ownsItems)
        for (StudyInfo* study : *this)
            delete study;
    clear();
    UidIndex& index = uidIndex(uids.size());
    // The first copy, in list order, that a UID names: by column 12, or a registration by its
    // server-side UID. One pass builds it, so that long lists are not searched once per UID.
    std::unordered_map<std::string, const StudyInfo*> firstNamed;
    for (const StudyInfo* copy : copies) {
        firstNamed.emplace(copy->getValue(StudyColumn::StudyIuid), copy);
        if (copy->getSourceKind() == kSourceRegistered)
            firstNamed.emplace(effectiveUid(*copy), copy);
    }
    for (const std::string& uid : uids) {
        if (const auto found = firstNamed.find(uid); found != firstNamed.end())
            addStudy(*found->second, &index);
    }
    return before - static_cast<int>(size());
}

template <typename Before, typename Same>
void StudyInfoList::unify(const StudyUnifyFilter& filter, Before before, Same same) {
    std::vector<UnifyKey> keys;
    keys.reserve(size());
    for (StudyInfo* study : *this)
        keys.emplace_back(study);
    std::stable_sort(keys.begin(), keys.end(), before);
    dropIndex();
    for (std::size_t i = 0; i < keys.size(); ++i)
        (*this)[i] = keys[i].study;
    StudyInfo* representative = nullptr;
    std::vector<StudyInfo*> kept;
    kept.reserve(size());
    for (StudyInfo* study : *this) {
        if (!filter.isTargetAE(study->getValue(StudyColumn::AeTitleReceived).str())) {
            kept.push_back(study);
            continue;
        }
        if (representative && same(*representative, *study)) {
            representative->addMergedStudy(study);
            continue;
        }
        representative = study;
        kept.push_back(study);
    }
    static_cast<std::vector<StudyInfo*>&>(*this) = std::move(kept);
}

void StudyInfoList::unifyByStudyDate(const StudyUnifyFilter& filter) {
    unify(filter, unifyByDateBefore, [](const StudyInfo& r, const StudyInfo& s) {
        return sameSourceAndPatient(r, s) && r.getStudyDateNumber() == s.getStudyDateNumber();
    });
}

void StudyInfoList::unifyByAccessionNumber(const StudyUnifyFilter& filter) {
    unify(filter, unifyByAccessionBefore, [](const StudyInfo& r, const StudyInfo& s) {
        return sameSourceAndPatient(r, s) &&
               r.getValue(StudyColumn::AccessionNo) == s.getValue(StudyColumn::AccessionNo) &&
               !s.getValue(StudyColumn::AccessionNo).empty();
    });
}
