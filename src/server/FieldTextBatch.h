#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class TreeItem;
class ZubHandler;

/// The texts of one row that need converting from the server's code page, gathered so that they
/// pass the converter in one call, joined by zero bytes, instead of one call each. Only for code
/// pages in which that gives what converting each alone gives (joinsTextsWithZeroBytes).
class FieldTextBatch {
public:
    /// The bytes of a field (cut at its first zero byte) for the column.
    void add(int column, std::string_view bytes);
    bool empty() const { return m_columns.empty(); }
    void clear();
    /// Converts the gathered texts through the handler's code page into their columns of the
    /// row, in the order they were added, and empties the batch.
    void convertInto(const ZubHandler& handler, TreeItem& row);

private:
    std::vector<int> m_columns;
    /// Where each text ends in m_joined.
    std::vector<std::size_t> m_ends;
    std::string m_joined;
    std::string m_converted;
};
