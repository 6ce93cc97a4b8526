#pragma once

#include <string>
#include <vector>

#include "records/study/PatientInfo.h"
#include "server/RowRecordHandler.h"
#include "server/ZubHandler.h"

/// Reads patient rows (at most 10 fields, field n into column n) into new patients appended to
/// the list.
class PatientResultHandler : public RowRecordHandler<PatientInfo, PatientInfoList> {
public:
    explicit PatientResultHandler(PatientInfoList* target) : RowRecordHandler(target, 9) {}
};

/// Appends every field of every row as a text.
class PatientRefHandler : public ZubHandler {
public:
    explicit PatientRefHandler(std::vector<std::string>& target) : m_target(target) {}
    void onField(ZubStream& stream, std::int32_t length) override;

private:
    std::vector<std::string>& m_target;
};

/// Reads link rows (patient ID, link group ID) into new pairs that the caller owns.
class PatientRefInfoAllHandler : public ZubHandler {
public:
    explicit PatientRefInfoAllHandler(std::vector<PatientRefInfo*>& target) : m_target(target) {}
    void onRowBegin() override { m_column = 0; }
    void onField(ZubStream& stream, std::int32_t length) override;

private:
    int m_column = 0;
    PatientRefInfo* m_current = nullptr;
    std::vector<PatientRefInfo*>& m_target;
};
