#pragma once

#include <memory>

#include "mainframe/search/SearchSource.h"

class QIDOQueryCondition;

/// The chosen DICOMweb servers, asked by QIDO-RS with one condition, under the user's count
/// limit. What a failing server answered before it failed is kept.
class QidoServerSource : public SearchSource {
public:
    QidoServerSource();
    ~QidoServerSource() override;

    /// Keeps a copy of the condition.
    void setQuery(const QIDOQueryCondition& condition);
    /// Null when no condition is given.
    const QIDOQueryCondition* query() const { return m_condition.get(); }

    void clearQuery() override;
    /// The request's condition, when the request has a DICOMweb server list.
    bool prepare(const SearchRequest& request, const SearchDocument& document) override;
    SourceOutcome search(SearchRun& run) override;

private:
    std::unique_ptr<QIDOQueryCondition> m_condition;
};
