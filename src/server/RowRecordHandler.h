#pragma once

#include <memory>

#include "server/AnswerBounds.h"
#include "server/ServerMessages.h"
#include "server/ZubHandler.h"

/// Reads rows into new records, field n into column n: a row that starts a new record at field
/// 0, a field past the last one refused with message 951 before it is read, and each record
/// completed at its row end (buildDerivedValues) handed to the target, which owns it from then.
template <typename Record, typename Target> class RowRecordHandler : public ZubHandler {
public:
    RowRecordHandler(Target* target, int lastField) : m_target(target), m_lastField(lastField) {}

    void onResultBegin() override { m_current.reset(); }
    void onRowBegin() override { m_column = 0; }
    void onField(ZubStream& stream, std::int32_t length) override {
        if (m_column > m_lastField)
            throwServerMessage(kMsgTooManyColumns);
        std::string text = readText(stream, length);
        if (m_column == 0) {
            if (++m_made > answer_bounds::kMaxAnswerRecords)
                answer_bounds::throwRecordsPassed(answer_bounds::kMaxAnswerRecords, "records");
            m_current = std::make_unique<Record>();
        }
        if (m_current)
            m_current->setValue(m_column, std::move(text));
        ++m_column;
    }
    std::uint64_t answerByteLimit() const override { return answer_bounds::kMaxRecordAnswerBytes; }
    void onRowEnd() override {
        if (!m_current)
            return;
        m_current->buildDerivedValues();
        if (m_target)
            m_target->push_back(m_current.release());
        m_current.reset();
    }

private:
    int m_column = 0;
    std::size_t m_made = 0;
    std::unique_ptr<Record> m_current;
    Target* m_target;
    int m_lastField;
};
