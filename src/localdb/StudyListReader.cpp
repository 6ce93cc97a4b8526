#include "localdb/StudyListReader.h"

#include "records/columns/StudyColumn.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"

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

} // namespace

StudyListReader::StudyListReader(LocalDB* owner, StudyInfoList* target) : m_owner(owner), m_target(target) {}

StudyListReader::~StudyListReader() = default;

int StudyListReader::studyColumnAt(int position) {
    if (position < 0 || position >= kColumnPositions || position == kEntryDatePosition) {
        return -1;
    }
    return columnIndex(kColumns[position]);
}

void StudyListReader::setColumn(int index, const std::string& value) {
    setColumnText(index, value);
}

void StudyListReader::setColumnText(int index, std::string_view value) {
    if (index == 0) {
        m_study = std::make_unique<StudyInfo>(kSourceLocalDatabase);
        m_study->setLocalDB(m_owner);
    }
    if (!m_study) {
        return; // a value without a record is dropped
    }
    if (index == kEntryDatePosition) {
        m_study->setEntryDate(std::string(value));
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
