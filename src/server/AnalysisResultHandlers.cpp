#include "server/AnalysisResultHandlers.h"

#include "core/text/Numbers.h"
#include "server/ServerMessages.h"

namespace {
constexpr int kLastValidityField = 4;
} // namespace

void AnnotationVaridResultHandler::onRowBegin() {
    m_column = 0;
    for (std::string& field : m_fields)
        field.clear();
}

void AnnotationVaridResultHandler::onField(ZubStream& stream, std::int32_t length) {
    if (m_column > kLastValidityField)
        throwServerMessage(kMsgTooManyColumns);
    std::string text = readText(stream, length);
    text.erase(text.find_last_not_of(' ') + 1);
    if (m_column < 3)
        m_fields[m_column] = std::move(text);
    ++m_column;
}

void AnnotationVaridResultHandler::onRowEnd() {
    if (util::readLeadingNumber<int>(m_fields[2]) != 0)
        m_target.push_back(m_fields[0] + "," + m_fields[1]);
}
