#include "server/FieldTextBatch.h"

#include <algorithm>

#include "records/rows/TreeItem.h"
#include "server/ZubHandler.h"

void FieldTextBatch::add(int column, std::string_view bytes) {
    if (!m_columns.empty())
        m_joined += '\0';
    m_joined.append(bytes);
    m_columns.push_back(column);
    m_ends.push_back(m_joined.size());
}

void FieldTextBatch::clear() {
    m_columns.clear();
    m_ends.clear();
    m_joined.clear();
}

void FieldTextBatch::convertInto(const ZubHandler& handler, TreeItem& row) {
    if (m_columns.empty())
        return;
    const std::string_view all = handler.textFromCodePage(m_joined, m_converted);
    const auto texts = static_cast<std::size_t>(std::count(all.begin(), all.end(), '\0')) + 1;
    if (texts == m_columns.size()) {
        std::size_t start = 0;
        for (const int column : m_columns) {
            const std::size_t end = std::min(all.find('\0', start), all.size());
            row.setValue(column, all.substr(start, end - start));
            start = end + 1;
        }
    } else {
        // The converter made or lost a zero byte (a page that failed to convert at all gives
        // nothing): each text alone, as the field would have been converted.
        std::string single;
        std::size_t start = 0;
        for (std::size_t i = 0; i < m_columns.size(); ++i) {
            const std::string_view bytes(m_joined.data() + start, m_ends[i] - start);
            row.setValue(m_columns[i], handler.textFromCodePage(bytes, single));
            start = m_ends[i] + 1;
        }
    }
    clear();
}
