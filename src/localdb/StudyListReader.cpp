#include "localdb/StudyListReader.h"

#include "records/columns/StudyColumn.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"

#include <algorithm>
#include <cstddef>

namespace {

using C = StudyColumn;

// Study columns of select positions 0 to 50; position 34 (the entry date) goes through
// StudyInfo::setEntryDate.
constexpr StudyColumn kColumns[] = {
    C::PatientId,
    C::AccessionNo,
    C::StudyId,
    C::Name,
    C::Alphabet,
    C::Kana,
    C::Sex,
    C::BirthDateReceived,
    C::PatientComment,
    C::AgeReceived,
    C::StudyIuid,
    C::StudyDateReceived,
    C::StudyTimeReceived,
    C::RequestingService,
    C::RequestingPhysician,
    C::ReferringPhysician,
    C::ReadingPhysician1,
    C::InstitutionNameReceived,
    C::Department,
    C::DeviceName,
    C::ModalityReceived,
    C::Bui,
    C::StudyDescription,
    C::HeightReceived,
    C::WeightReceived,
    C::AeTitleReceived,
    C::OtherId,
    C::Manufacture,
    C::SoftwareVersion,
    C::StationName,
    C::SeriesCount,
    C::ImageCountStored,
    C::ImageCount,
    C::AttachCount,
    C::EntryDateText, // position 34: not a column, see above
    C::CreateDate,
    C::Reserve1,
    C::Reserve2,
    C::Reserve3,
    C::Reserve4,
    C::Reserve5,
    C::ReadJudge,
    C::ReadDescription,
    C::ReadUser,
    C::VeltoMarker,
    C::VeltoVisit,
    C::VeltoCycle,
    C::VeltoRecist,
    C::VeltoWho,
    C::VeltoComment,
    C::VeltoDate,
};
constexpr int kEntryDatePosition = 34;
constexpr int kColumnPositions = static_cast<int>(sizeof(kColumns) / sizeof(kColumns[0]));

constexpr bool eachPositionHasItsOwnColumn() {
    for (int p = 0; p < kColumnPositions; ++p) {
        for (int q = p + 1; q < kColumnPositions; ++q) {
            if (kColumns[p] == kColumns[q]) {
                return false;
            }
        }
    }
    return true;
}
// StudyListReader::setRowTexts skips empty values on a new record.
static_assert(eachPositionHasItsOwnColumn(), "a later empty value would not clear an earlier one");

/// The column index of each select position, -1 where studyColumnAt answers so.
struct PositionColumns {
    int index[kColumnPositions];
    constexpr PositionColumns() : index() {
        for (int p = 0; p < kColumnPositions; ++p) {
            index[p] = p == kEntryDatePosition ? -1 : columnIndex(kColumns[p]);
        }
    }
};
constexpr PositionColumns kPositionColumns;

} // namespace

StudyListReader::StudyListReader(LocalDB* owner, StudyInfoList* target) : m_owner(owner), m_target(target) {}

StudyListReader::~StudyListReader() = default;

int StudyListReader::studyColumnAt(int position) {
    return position < 0 || position >= kColumnPositions ? -1 : kPositionColumns.index[position];
}

// The whole row in one call: no dispatch per value, and each value goes straight to its column.
// The record is new and its select columns empty, so an empty value (most of a row) is skipped
// without asking the column.
void StudyListReader::setRowTexts(std::span<const std::string_view> values) {
    if (values.empty()) {
        return;
    }
    startStudy();
    const int count = std::min(static_cast<int>(values.size()), kColumnPositions);
    for (int p = 0; p < count; ++p) {
        const std::string_view value = values[static_cast<std::size_t>(p)];
        const int column = kPositionColumns.index[p];
        if (column < 0) {
            m_study->setEntryDate(value);
        } else if (!value.empty()) {
            m_study->setValue(column, value);
        }
    }
}

void StudyListReader::startStudy() {
    m_study = std::make_unique<StudyInfo>(kSourceLocalDatabase);
    m_study->setLocalDB(m_owner);
}

void StudyListReader::setColumn(int index, const std::string& value) {
    setColumnText(index, value);
}

void StudyListReader::setColumnText(int index, std::string_view value) {
    if (index == 0) {
        startStudy();
    }
    if (!m_study) {
        return; // a value without a record is dropped
    }
    if (index == kEntryDatePosition) {
        m_study->setEntryDate(value);
        return;
    }
    const int column = studyColumnAt(index);
    if (column >= 0) {
        m_study->setValue(column, value);
    }
}

void StudyListReader::onRowEnd() {
    if (!m_study) {
        return;
    }
    m_study->buildDerivedValues();
    m_target->push_back(m_study.release());
}
