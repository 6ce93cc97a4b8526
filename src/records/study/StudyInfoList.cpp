#include "records/study/StudyInfoList.h"

#include <algorithm>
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
class StudyInfoList::UidIndex {
public:
    explicit UidIndex(const StudyInfoList& list) : m_list(list) {
        m_byUid.reserve(list.size() * 2);
        for (std::size_t i = 0; i < list.size(); ++i)
            add(i);
    }

    void add(std::size_t position) {
        const StudyInfo& entry = *m_list[position];
        const int kind = entry.getSourceKind();
        const ColumnText uid = entry.getValue(StudyColumn::StudyIuid);
        auto found = m_byUid.find(uid);
        if (found == m_byUid.end())
            found = m_byUid.emplace(uid.str(), Firsts()).first;
        found->second.keep(classOf(kind), position);
        if (kind == kSourceRegistered)
            m_registeredByServerUid.try_emplace(effectiveUid(entry), position);
    }

    /// The first entry matching the record, as a walk from the front finds it; null when none.
    StudyInfo* find(const StudyInfo& added) const {
        std::size_t first = kNone;
        const ColumnText uid = added.getValue(StudyColumn::StudyIuid);
        switch (added.getSourceKind()) {
        case kSourceImageServer:
            first = firstOf(uid, {kImageServer, kOther});
            if (const auto found = m_registeredByServerUid.find(uid); found != m_registeredByServerUid.end())
                first = std::min(first, found->second);
            break;
        case kSourceRegistered:
            first =
                std::min(firstOf(effectiveUid(added), {kImageServer}), firstOf(uid, {kRegistered, kOther}));
            break;
        default:
            first = firstOf(uid, {kImageServer, kRegistered, kOther});
        }
        return first == kNone ? nullptr : m_list[first];
    }

private:
    static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
    /// Looked up by the records' own texts, without a copy of each.
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };

    enum KindClass { kImageServer, kRegistered, kOther, kClasses };

    /// The first position of each kind class under one key.
    struct Firsts {
        std::size_t position[kClasses] = {kNone, kNone, kNone};
        void keep(KindClass kindClass, std::size_t at) {
            position[kindClass] = std::min(position[kindClass], at);
        }
    };

    static KindClass classOf(int kind) {
        return kind == kSourceImageServer ? kImageServer : (kind == kSourceRegistered ? kRegistered : kOther);
    }

    std::size_t firstOf(std::string_view key, std::initializer_list<KindClass> classes) const {
        const auto found = m_byUid.find(key);
        if (found == m_byUid.end())
            return kNone;
        std::size_t first = kNone;
        for (const KindClass kindClass : classes)
            first = std::min(first, found->second.position[kindClass]);
        return first;
    }

    const StudyInfoList& m_list;
    std::unordered_map<std::string, Firsts, TextHash, std::equal_to<>> m_byUid;
    std::unordered_map<std::string, std::size_t, TextHash, std::equal_to<>> m_registeredByServerUid;
};

StudyInfoList::~StudyInfoList() {
    if (m_ownsItems)
        for (StudyInfo* study : *this)
            delete study;
}

void StudyInfoList::sortStudies() {
    std::stable_sort(begin(), end(), studyListBefore);
}

const StudyInfo* StudyInfoList::findStudyByWalk(const StudyInfo& study) const {
    for (const StudyInfo* entry : *this)
        if (matchesEntry(*entry, study))
            return entry;
    return nullptr;
}

StudyInfo* StudyInfoList::addStudy(const StudyInfo& study, UidIndex* index) {
    StudyInfo* entry = index ? index->find(study) : const_cast<StudyInfo*>(findStudyByWalk(study));
    if (entry) {
        takeLinks(*entry, study);
        return entry;
    }
    auto* copy = new StudyInfo(study.getSourceKind());
    copy->copyFrom(study, true);
    push_back(copy);
    if (index)
        index->add(size() - 1);
    return copy;
}

StudyInfo* StudyInfoList::addStudy(const StudyInfo& study) {
    return addStudy(study, nullptr);
}

StudyInfoList& StudyInfoList::merge(const StudyInfoList& other) {
    if (&other == this)
        return *this; // every record would match itself
    UidIndex index(*this);
    for (const StudyInfo* study : other)
        addStudy(*study, &index);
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
    UidIndex index(*this);
    for (StudyInfo*& study : other) {
        if (StudyInfo* entry = index.find(*study)) {
            takeLinks(*entry, *study);
            continue;
        }
        push_back(std::exchange(study, nullptr));
        index.add(size() - 1);
    }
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
    UidIndex index(*this);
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
