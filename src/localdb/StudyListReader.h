#pragma once

#include "core/db/DBResultReader.h"

#include <memory>
#include <span>
#include <string>
#include <string_view>

class LocalDB;
class StudyInfo;
class StudyInfoList;

/// The row sink of the local study search: one study record (source kind 2, tied to the
/// database) per row, filled by position from the 52 expressions of LocalDB::kStudySelect,
/// given its derived values and appended to the target list when the row ends.
class StudyListReader : public DBResultReader {
public:
    StudyListReader(LocalDB* owner, StudyInfoList* target);
    ~StudyListReader() override;

    void onResultBegin() override {}
    void onResultEnd() override {}
    void onRowBegin(int) override {}
    void onRowEnd() override;
    void setColumn(int index, const std::string& value) override;
    bool takesTextViews() const override { return true; }
    void setRowTexts(std::span<const std::string_view> values) override;
    void setColumnText(int index, std::string_view value) override;

    /// The study column that select position n fills; -1 for the positions read otherwise
    /// (34, the entry date) or not at all (51).
    static int studyColumnAt(int position);

private:
    /// A new record for the row, of this database.
    void startStudy();

    LocalDB* m_owner;
    std::unique_ptr<StudyInfo> m_study;
    StudyInfoList* m_target;
};
