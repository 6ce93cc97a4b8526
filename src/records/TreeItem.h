#pragma once

#include <memory>
#include <string>

/// Record kinds that TreeItem::getKind answers.
enum RecordKind : int {
    kRecordLog = -1,
    kRecordPatient = 0,
    kRecordStudy = 1,
    kRecordSeries = 2,
    kRecordFat = 3,
    kRecordAttachment = 4,
};

/// How two values of a column are ordered; the column tables give one per column.
enum CompareType : int {
    kCompareText = 0,
    kCompareInteger = 1,
    kCompareDateTime = 2,
    kCompareDecimal = 3,
    kCompareAge = 4,
    kCompareName = 5,
};

/// One row of a list: a fixed number of text columns and a link to the row above it. Values are
/// kept as the texts that arrived and interpreted only when compared or derived.
class TreeItem {
public:
    TreeItem(unsigned columnCount, TreeItem* parent);
    virtual ~TreeItem();
    TreeItem(const TreeItem&) = delete;
    TreeItem& operator=(const TreeItem&) = delete;

    virtual int getKind() const = 0;
    /// Whether the column is hidden at the masking level; nothing is hidden here.
    virtual bool isMasked(int column, int level) const;
    /// Negative puts this row first, positive the other; the values are read unmasked.
    virtual int compare(const TreeItem& other, int compareType, int column, bool descending) const;

    /// The column's text, or "***" when it is masked at the level. No copy is made.
    const std::string& getValue(int column, int level = 0) const;
    /// getValue of the column, or of the fallback column when that text is empty.
    const std::string& getValueOr(int column, int fallback, int level = 0) const;
    void setValue(int column, const std::string& text);
    void setValue(int column, std::string&& text);
    void setValue(int column, const char* text);
    /// Copies every column of this row from the same column of the other row.
    void copyValues(const TreeItem& other);

    TreeItem* getParent() const { return m_parent; }
    void setParent(TreeItem* parent) { m_parent = parent; }
    unsigned getColumnCount() const { return m_columnCount; }

    /// The text that stands for a masked value.
    static const std::string& maskedText();

    /// The comparison rules by compare type, for subclasses that override some of them.
    static int compareText(const std::string& a, const std::string& b, bool descending);
    static int compareInteger(const std::string& a, const std::string& b, bool descending);
    static int compareDateTime(const std::string& a, const std::string& b, bool descending);
    static int compareDecimal(const std::string& a, const std::string& b, bool descending);
    /// The compact form a date and time value orders by, empty for a blank or unreadable value.
    /// Sorting many rows converts each value once and orders the keys with compareDateTimeKeys,
    /// in the order compareDateTime gives the values.
    static std::string dateTimeSortKey(const std::string& displayText);
    static int compareDateTimeKeys(const std::string& keyA, const std::string& keyB, bool descending);
    /// -1, 0 or 1 for the unsigned byte order of two texts.
    static int compareBytes(const std::string& a, const std::string& b);

private:
    TreeItem* m_parent;
    unsigned m_columnCount;
    std::string* m_columns; ///< from ColumnArrayPool, given back on destruction
};
