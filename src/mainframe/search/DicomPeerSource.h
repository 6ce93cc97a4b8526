#pragma once

#include <memory>

#include "mainframe/search/SearchSource.h"

class QueryCondition;

/// The chosen DICOM peers that take queries, asked by C-FIND with one condition; the first
/// peer that does not answer ends the peers' part of the search.
class DicomPeerSource : public SearchSource {
public:
    DicomPeerSource();
    ~DicomPeerSource() override;

    /// Keeps a copy of the condition.
    void setQuery(const QueryCondition& condition);
    /// Null when no condition is given.
    const QueryCondition* query() const { return m_condition.get(); }

    void clearQuery() override;
    /// The request's condition, when the request has a DICOM peer list.
    bool prepare(const SearchRequest& request, const SearchDocument& document) override;
    SourceOutcome search(SearchRun& run) override;

private:
    std::unique_ptr<QueryCondition> m_condition;
};
