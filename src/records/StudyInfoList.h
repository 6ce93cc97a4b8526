#pragma once

#include <vector>

class StudyInfo;

/// The studies of a search; deletes them when it owns its items.
class StudyInfoList : public std::vector<StudyInfo*> {
public:
    explicit StudyInfoList(bool ownsItems) : m_ownsItems(ownsItems) {}
    ~StudyInfoList();
    StudyInfoList(const StudyInfoList&) = delete;
    StudyInfoList& operator=(const StudyInfoList&) = delete;

    bool ownsItems() const { return m_ownsItems; }

private:
    bool m_ownsItems;
};
