/*
 * Builds column tables from their written-down rows, then retitles or searches them. The walks
 * take no length and stop at the first null key, so a table needs the end row that
 * buildListColumns appends.
 */
#include "records/columns/ListColumn.h"

#include "core/messages/Messages.h"

std::vector<ListColumn> buildListColumns(const ListColumnSource* sources, std::size_t count) {
    std::vector<ListColumn> table;
    table.reserve(count + 1);
    for (std::size_t i = 0; i < count; ++i) {
        const ListColumnSource& source = sources[i];
        ListColumn row;
        row.modes = source.modes;
        if (source.titleId != kNoColumnTitle)
            row.title = util::getMessage(static_cast<unsigned>(source.titleId));
        else if (source.fixedTitle)
            row.title = source.fixedTitle;
        // Only the pointer is copied, as with dicomTags, so the text must outlive the table; a
        // null key here would end the walks early.
        row.key = source.key;
        row.column = source.column;
        row.compareType = source.compareType;
        row.align = source.align;
        row.width = source.width;
        row.dicomTags = source.dicomTags;
        row.flag = source.flag;
        table.push_back(row);
    }
    table.emplace_back(); // the end row: null key, zero fields
    return table;
}

void applyListColumnTitles(ListColumn* table, const std::map<std::string, std::string>& titles) {
    for (ListColumn* row = table; row->key; ++row) {
        const auto it = titles.find(row->key);
        // A key found with an empty text still blanks the title.
        if (it != titles.end())
            row->title = it->second;
    }
}

const ListColumn* findListColumn(const ListColumn* table, const std::string& key) {
    for (const ListColumn* row = table; row->key; ++row)
        if (key == row->key)
            return row;
    return nullptr;
}
