#include "records/study/StudyInfoList.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <unordered_map>
#include <utility>

#include "records/columns/RecordText.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyUnifyFilter.h"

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
        entry.setServerStudyUID(effectiveUid(added));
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

/// The first entry of each kind class (image server, local registration, any other) by column
/// 12, and the first local registration by its server-side UID, so that a record finds its first
/// matching entry without walking the list. Positions are added in list order, so the first one
/// a key gets stays its first; the kinds a record looks for are unions of these classes.
///
/// One open table of hashes and positions, without a copy of any key: a slot's text is read
/// back from the entry it names when a lookup meets its hash. The texts an entry is indexed by
/// do not change while a merge runs (the links it takes leave column 12 and the server-side UID
/// of a registration alone). The list keeps its index for the next merge, with the entries it
/// holds, so that it can tell whether they are still the list's first ones.
/// The hashes of a record's keys: column 12, and for a local registration its server-side UID.
struct StudyInfoList::UidHashes {
    std::uint32_t uid = 0;
    std::uint32_t serverUid = 0;
};

class StudyInfoList::UidIndex {
public:
    using Hashes = UidHashes;

    /// The index of the list, with room for the entries of more records to come.
    UidIndex(const StudyInfoList& list, std::size_t more) : m_list(list) { catchUp(more); }
    ~UidIndex() { giveSpare(std::move(m_slots)); }
    UidIndex(const UidIndex&) = delete;
    UidIndex& operator=(const UidIndex&) = delete;

    /// Whether the entries indexed are still the list's first ones, in their order.
    bool holdsFirstEntries() const {
        return m_entries.size() <= m_list.size() &&
               std::equal(m_entries.begin(), m_entries.end(), m_list.begin());
    }

    /// Indexes the entries appended since the last one indexed, with room for more to come.
    void catchUp(std::size_t more) {
        reserve(m_list.size() + more);
        m_entries.reserve(m_list.size() + more);
        inBatches(
            m_list, m_entries.size(),
            [this](std::size_t position, const StudyInfo&, const Hashes& hashes) { add(position, hashes); });
    }

    /// Calls each(position, record, hashes) for the records from the first in order, their keys
    /// hashed and their slots asked for a batch ahead: the reads of many records' texts and
    /// slots then overlap instead of waiting one after another.
    template <typename Each>
    void inBatches(const StudyInfoList& records, std::size_t first, Each each) const {
        constexpr std::size_t kBatch = 64;
        Hashes hashes[kBatch];
        const std::size_t size = records.size();
        for (std::size_t start = first; start < size; start += kBatch) {
            const std::size_t count = std::min(kBatch, size - start);
            // Three batches on, the records; two on, where their stores keep the UID; one on,
            // the UIDs themselves: each step reads what the one before asked for.
            const auto batch = [start, size](std::size_t ahead) {
                return std::pair(std::min(size, start + ahead * kBatch),
                                 std::min(size, start + (ahead + 1) * kBatch));
            };
            for (auto [i, end] = batch(3); i < end; ++i)
                __builtin_prefetch(records[i]);
            for (auto [i, end] = batch(2); i < end; ++i)
                records[i]->prefetchColumnPlace(columnIndex(StudyColumn::StudyIuid));
            for (auto [i, end] = batch(1); i < end; ++i)
                records[i]->prefetchColumn(columnIndex(StudyColumn::StudyIuid));
            for (std::size_t i = 0; i < count; ++i)
                hashes[i] = hashesOf(*records[start + i]);
            for (std::size_t i = 0; i < count; ++i)
                each(start + i, *records[start + i], hashes[i]);
        }
    }

    /// The record's hashes, with the slots they start at asked for.
    Hashes hashesOf(const StudyInfo& study) const {
        Hashes hashes{hashOf(study.getValue(StudyColumn::StudyIuid)), 0};
        prefetchSlot(hashes.uid);
        if (study.getSourceKind() == kSourceRegistered) {
            hashes.serverUid = hashOf(study.getEffectiveServerStudyUID());
            prefetchSlot(hashes.serverUid);
        }
        return hashes;
    }

    /// Adds the entry at the position, the one after the last indexed, whose keys have the hashes.
    void add(std::size_t position, const Hashes& hashes) {
        const StudyInfo& entry = *m_list[position];
        m_entries.push_back(&entry);
        const int kind = entry.getSourceKind();
        const auto at = static_cast<std::uint32_t>(position);
        keep(entry.getValue(StudyColumn::StudyIuid), hashes.uid, classOf(kind), at);
        if (kind == kSourceRegistered)
            keep(entry.getEffectiveServerStudyUID(), hashes.serverUid, kByServerUid, at);
    }

    /// The first entry matching the record, as a walk from the front finds it; null when none.
    StudyInfo* find(const StudyInfo& added, const Hashes& hashes) const {
        std::uint32_t first = kNone;
        const ColumnText uid = added.getValue(StudyColumn::StudyIuid);
        switch (added.getSourceKind()) {
        case kSourceImageServer:
            first = firstOf(uid, hashes.uid, {kImageServer, kOther, kByServerUid});
            break;
        case kSourceRegistered:
            first = std::min(firstOf(added.getEffectiveServerStudyUID(), hashes.serverUid, {kImageServer}),
                             firstOf(uid, hashes.uid, {kRegistered, kOther}));
            break;
        default:
            first = firstOf(uid, hashes.uid, {kImageServer, kRegistered, kOther});
        }
        return first == kNone ? nullptr : m_list[first];
    }

private:
    static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
    /// A slot's hash has this bit set; zero marks a free slot.
    static constexpr std::uint32_t kUsed = std::uint32_t{1} << 31;
    /// A spare table larger than this goes back to the heap.
    static constexpr std::size_t kMaxSpareSlots = std::size_t{1} << 18;
    /// A spare table up to this many times the size asked for is used at its own size.
    static constexpr std::size_t kSpareGrowth = 4;

    /// The kind classes under column 12, and the registrations under their server-side UID.
    enum Key { kImageServer, kRegistered, kOther, kByServerUid, kKeys };

    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t first[kKeys] = {kNone, kNone, kNone, kNone};
    };
    using Slots = std::vector<Slot>;

    /// The slots of this thread's last index, kept for the next one: a merge of large answers
    /// would otherwise fault in fresh pages for its table every time.
    static Slots& spareSlots() {
        thread_local Slots spare;
        return spare;
    }

    static Key classOf(int kind) {
        return kind == kSourceImageServer ? kImageServer : (kind == kSourceRegistered ? kRegistered : kOther);
    }

    /// Eight bytes at a time, each mixed in by a multiply and a shift.
    static std::uint32_t hashOf(std::string_view text) {
        std::uint64_t hash = 0x9E3779B97F4A7C15ull ^ text.size();
        std::size_t i = 0;
        const auto mix = [&hash](std::uint64_t word) {
            hash = (hash ^ word) * 0xBF58476D1CE4E5B9ull;
            hash ^= hash >> 31;
        };
        for (; i + sizeof(std::uint64_t) <= text.size(); i += sizeof(std::uint64_t)) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + i, sizeof word);
            mix(word);
        }
        std::uint64_t tail = 0;
        std::memcpy(&tail, text.data() + i, text.size() - i);
        mix(tail);
        return static_cast<std::uint32_t>(hash >> 32) | kUsed;
    }

    void prefetchSlot(std::uint32_t hash) const { __builtin_prefetch(&m_slots[hash & (m_slots.size() - 1)]); }

    /// The text the slot stands for, read from the first entry it names.
    std::string_view textOf(const Slot& slot) const {
        for (int key = kImageServer; key < kByServerUid; ++key)
            if (slot.first[key] != kNone)
                return m_list[slot.first[key]]->getValue(StudyColumn::StudyIuid);
        return m_list[slot.first[kByServerUid]]->getEffectiveServerStudyUID();
    }

    /// The slot of the text, or the free slot where it would go.
    std::size_t slotFor(std::string_view text, std::uint32_t hash) const {
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            const Slot& slot = m_slots[at];
            if (slot.hash == 0 || (slot.hash == hash && textOf(slot) == text))
                return at;
        }
    }

    void keep(std::string_view text, std::uint32_t hash, Key key, std::uint32_t position) {
        Slot& slot = m_slots[slotFor(text, hash)];
        if (slot.hash == 0) {
            slot.hash = hash;
            if (++m_used * 2 > m_slots.size()) {
                // The new slot names no entry yet: give it this one before the texts are read back.
                slot.first[key] = position;
                reserve(m_slots.size());
                return;
            }
        }
        slot.first[key] = std::min(slot.first[key], position);
    }

    std::uint32_t firstOf(std::string_view text, std::uint32_t hash, std::initializer_list<Key> keys) const {
        const Slot& slot = m_slots[slotFor(text, hash)];
        std::uint32_t first = kNone;
        if (slot.hash != 0)
            for (const Key key : keys)
                first = std::min(first, slot.first[key]);
        return first;
    }

    /// Room for the keys of entries (most have one) at no more than half the slots taken; the
    /// slots taken are moved by their hashes alone. A spare table a little larger than asked
    /// for is taken whole: the merges that come next into the same list would grow to it.
    void reserve(std::size_t entries) {
        std::size_t size = 16;
        while (size < 2 * entries)
            size *= 2;
        if (size <= m_slots.size())
            return;
        if (const std::size_t spare = spareSlots().capacity(); spare > size && spare <= kSpareGrowth * size)
            while (size * 2 <= spare)
                size *= 2;
        Slots old = std::exchange(m_slots, takeSpare());
        m_slots.assign(size, Slot());
        const std::size_t mask = size - 1;
        for (const Slot& slot : old) {
            if (slot.hash == 0)
                continue;
            std::size_t at = slot.hash & mask;
            while (m_slots[at].hash != 0)
                at = (at + 1) & mask;
            m_slots[at] = slot;
        }
        giveSpare(std::move(old));
    }

    static Slots takeSpare() { return std::exchange(spareSlots(), Slots()); }
    static void giveSpare(Slots slots) {
        if (slots.capacity() > spareSlots().capacity() && slots.capacity() <= kMaxSpareSlots)
            spareSlots() = std::move(slots);
    }

    const StudyInfoList& m_list;
    /// The entries indexed, the list's first ones when it was last brought up to date.
    std::vector<const StudyInfo*> m_entries;
    Slots m_slots;
    std::size_t m_used = 0;
};

StudyInfoList::StudyInfoList(bool ownsItems) : m_ownsItems(ownsItems) {}

StudyInfoList::~StudyInfoList() {
    if (m_ownsItems)
        for (StudyInfo* study : *this)
            delete study;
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
        return addStudy(study, *index, index->hashesOf(study));
    if (StudyInfo* entry = const_cast<StudyInfo*>(findStudyByWalk(study))) {
        takeLinks(*entry, study);
        return entry;
    }
    return appendCopy(study);
}

StudyInfo* StudyInfoList::addStudy(const StudyInfo& study, UidIndex& index, const UidHashes& hashes) {
    if (StudyInfo* entry = index.find(study, hashes)) {
        takeLinks(*entry, study);
        return entry;
    }
    StudyInfo* copy = appendCopy(study);
    index.add(size() - 1, hashes);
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
    index.inBatches(other, 0, [this, &index](std::size_t, const StudyInfo& study, const UidHashes& hashes) {
        addStudy(study, index, hashes);
    });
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
    index.inBatches(
        other, 0,
        [this, &index, &other](std::size_t position, const StudyInfo& study, const UidHashes& hashes) {
            if (StudyInfo* entry = index.find(study, hashes)) {
                takeLinks(*entry, study);
                return;
            }
            push_back(std::exchange(other[position], nullptr));
            index.add(size() - 1, hashes);
        });
    other.clearItems();
    return *this;
}

void StudyInfoList::clearItems() {
    if (m_ownsItems)
        for (StudyInfo* study : *this)
            delete study;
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
