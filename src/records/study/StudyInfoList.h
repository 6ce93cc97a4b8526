#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

class StudyInfo;
class StudyUnifyFilter;

/// The studies of a search; deletes them when it owns its items.
class StudyInfoList : public std::vector<StudyInfo*> {
public:
    explicit StudyInfoList(bool ownsItems);
    ~StudyInfoList();
    StudyInfoList(const StudyInfoList&) = delete;
    StudyInfoList& operator=(const StudyInfoList&) = delete;

    bool ownsItems() const { return m_ownsItems; }

    // The ways of taking entries out also drop the index the merges keep, so that a record made
    // later at the address of a removed one is never taken for it.
    void clear() noexcept {
        dropIndex();
        std::vector<StudyInfo*>::clear();
    }
    template <typename... Args> auto erase(Args&&... args) {
        dropIndex();
        return std::vector<StudyInfo*>::erase(std::forward<Args>(args)...);
    }
    void pop_back() {
        dropIndex();
        std::vector<StudyInfo*>::pop_back();
    }
    void resize(size_type size) {
        dropIndex();
        std::vector<StudyInfo*>::resize(size);
    }

    /// Stable sort: patient ID ascending, then the newest study first, then UID descending.
    void sortStudies();
    /// The entry that stands for the study: the first entry of the same study, which may take
    /// links from the record, or else a copy of the record appended to the list. The record
    /// stays the caller's.
    StudyInfo* addStudy(const StudyInfo& study);
    /// addStudy of every record of the other list in order. The UID index it searches is kept
    /// for the next merge into this list and brought up to date with the entries added since,
    /// as long as the entries it holds are still the list's first ones, in their order. It
    /// keeps copies of the entries' column 12 and server-side UIDs: an entry's UIDs and kind must
    /// not change while the list is being merged into (taking the list's entries out, reordering
    /// or emptying it drops the index).
    StudyInfoList& merge(const StudyInfoList& other);
    /// merge, then the other list emptied: when both lists own their records, a record that
    /// becomes an entry moves over instead of being copied (the search merges whole answers).
    StudyInfoList& mergeTaking(StudyInfoList& other);
    /// Keeps the studies the UIDs name, in their order, as new copies; the number removed.
    int selectByUIDs(const std::vector<std::string>& uids);
    /// Folds the studies of one patient, source and day into the earliest of them.
    void unifyByStudyDate(const StudyUnifyFilter& filter);
    /// Folds the studies of one patient, source and accession number into the newest.
    void unifyByAccessionNumber(const StudyUnifyFilter& filter);

    /// The entry of the list addStudy would return for the record, found by walking the list;
    /// null when none. The indexed search that merge uses must agree with it.
    const StudyInfo* findStudyByWalk(const StudyInfo& study) const;

private:
    class UidIndex;
    struct UidKeys;
    /// Empties the list, deleting the records it owns.
    void clearItems();
    void dropIndex() noexcept;
    /// The kept index, caught up with the list or made anew, with room for more entries.
    UidIndex& uidIndex(std::size_t more);
    StudyInfo* addStudy(const StudyInfo& study, UidIndex* index);
    StudyInfo* addStudy(const StudyInfo& study, UidIndex& index, const UidKeys& keys);
    /// A copy of the record appended to the list.
    StudyInfo* appendCopy(const StudyInfo& study);
    template <typename Before, typename Same>
    void unify(const StudyUnifyFilter& filter, Before before, Same same);

    bool m_ownsItems;
    std::unique_ptr<UidIndex> m_index;
};
