#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

/// A grouping of result rows by key columns, for the grouped form of a query: the group's name
/// and the indexes of the columns whose values start a new group when they change.
struct DBGroupDefinition {
    std::string name;
    std::vector<int> keyColumns;
};

/// The row sink of a database query. The query calls onResultBegin once; per row onRowBegin
/// with the column count, then per column (index from 0, in select order) onColumn with the
/// value as text, or onNamedColumn with the bytes of a long binary value, then onRowEnd;
/// onResultEnd after the last row. A failing query stops calling where it is.
class DBResultReader {
public:
    virtual ~DBResultReader();

    virtual void onResultBegin() = 0;
    virtual void onResultEnd() = 0;
    virtual void onRowBegin(int columnCount) = 0;
    virtual void onRowEnd() = 0;
    /// A long binary value; passes index, data and length to setNamedColumn.
    virtual void onNamedColumn(const std::string& name, int index, const unsigned char* data, int length);
    virtual void setNamedColumn(int index, const unsigned char* data, int length);
    /// A value as text ("" for NULL), under the column name the driver reports ("" for an
    /// unnamed expression); passes index and value to setColumn.
    virtual void onColumn(const std::string& name, int index, const std::string& value);
    virtual void setColumn(int index, const std::string& value);
    /// Whether the reader takes a row's values as texts through setRowTexts, as views of the
    /// fetch buffers that stay valid only during the call, so that a value is copied once,
    /// into the reader's own storage. Readers that do not get onColumn.
    virtual bool takesTextViews() const;
    /// Every value of a row as text ("" for NULL), in select order, for a reader that
    /// takesTextViews, in place of onColumn; passes each to setColumnText.
    virtual void setRowTexts(std::span<const std::string_view> values);
    virtual void setColumnText(int index, std::string_view value);
    /// Calls of the grouped form of a query around a list of groups and around each group;
    /// they do nothing unless a reader needs the grouping.
    virtual void onGroupListBegin(const DBGroupDefinition& group);
    virtual void onGroupListEnd(const DBGroupDefinition& group);
    virtual void onGroupBegin(const DBGroupDefinition& group);
    virtual void onGroupEnd(const DBGroupDefinition& group);
};
