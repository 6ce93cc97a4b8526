#pragma once

#include <string>

#include "mainframe/search/SearchSource.h"

/// The local database, asked with the WHERE text of its study table when the document's local
/// switch is on and the application has a local database.
class LocalDatabaseSource : public SearchSource {
public:
    void setQuery(const std::string& where) { m_where = where; }
    const std::string& query() const { return m_where; }

    void clearQuery() override { m_where.clear(); }
    /// The request's local WHERE text, when the local switch is on and the request has a local database.
    bool prepare(const SearchRequest& request, const SearchDocument& document) override;
    SourceOutcome search(SearchRun& run) override;

private:
    std::string m_where;
};
