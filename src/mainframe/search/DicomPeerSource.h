#pragma once

#include "mainframe/search/ConditionSource.h"
#include "net/QueryCondition.h"

/// The chosen DICOM peers that take queries, asked by C-FIND with one condition; the first
/// peer that does not answer ends the peers' part of the search.
class DicomPeerSource
    : public ConditionSource<QueryCondition, &SearchSources::dicomPeers, &SearchRequest::writeDicom> {
public:
    SourceOutcome search(SearchRun& run) override;
};
