#pragma once

#include "mainframe/search/ConditionSource.h"
#include "net/QIDOQueryCondition.h"

/// The chosen DICOMweb servers, asked by QIDO-RS with one condition, under the user's count
/// limit. What a failing server answered before it failed is kept.
class QidoServerSource
    : public ConditionSource<QIDOQueryCondition, &SearchSources::qidoServers, &SearchRequest::writeQido> {
public:
    SourceOutcome search(SearchRun& run) override;
};
