#pragma once

#include "mainframe/search/ImageServerQuery.h"
#include "mainframe/search/SearchSource.h"

class ZubRequester;

/// The application's main image server and, under the hospital rule that follows linked
/// patients, the studies of the patients linked to the typed IDs. Whenever there is a main
/// server it settles the run's link state (its hospital rules and scene switch) that the history
/// servers follow, even when it is not searched itself.
class MainServerSource : public SearchSource {
public:
    /// The query of the server (a new main server starts with an empty one).
    ImageServerQuery& query(const ZubRequester& server);
    const ImageServerQuery& query(const ZubRequester& server) const;

    void clearQuery() override { m_query.where.clear(); }
    /// The request's main server, when the document searches it.
    bool prepare(const SearchRequest& request, const SearchDocument& document) override;
    SourceOutcome search(SearchRun& run) override;

private:
    /// False when the server's settings are missing.
    static bool readLinkState(SearchRun& run, ZubRequester& server);
    /// Stop when the count check fails or the user declines its many studies.
    SourceOutcome checkCount(SearchRun& run, ZubRequester& server) const;
    bool searchLinks(SearchRun& run, ZubRequester& server) const;

    const ZubRequester* m_server = nullptr;
    ImageServerQuery m_query;
};
