#pragma once

#include <map>

#include "mainframe/search/ImageServerQuery.h"
#include "mainframe/search/SearchSource.h"

class KyClientApp;
class ZubRequester;

/// The further image servers chosen as history servers that are on line, each with its own
/// query. They follow the link state the main server settled in the run: with linked patients
/// the conversions hold on the main server's terms, and with the hospital code rule only the
/// studies of the main server's patient groups are asked.
class HistoryServerSource : public SearchSource {
public:
    /// The application whose further servers are the ones asked; may be null.
    explicit HistoryServerSource(const KyClientApp* app) : m_app(app) {}

    ImageServerQuery& query(const ZubRequester& server) { return m_queries[&server]; }
    const ImageServerQuery& query(const ZubRequester& server) const;

    /// Forgets every server's WHERE text, and the queries of servers the application no longer has.
    void clearQuery() override;
    /// Each of the request's further servers that the document chooses as a history server
    /// and that is on line.
    bool prepare(const SearchRequest& request, const SearchDocument& document) override;
    /// Failed when a server did not answer; the connection notice follows when the
    /// application keeps the servers' status.
    SourceOutcome search(SearchRun& run) override;

private:
    /// False when the server did not answer.
    bool searchServer(SearchRun& run, ZubRequester& main, ZubRequester& server) const;
    /// The server's own studies and, with linked patients, its own link lookup; false when
    /// it did not answer. lookup becomes the server whose groups are followed.
    bool searchOwnStudies(SearchRun& run, ZubRequester& main, ZubRequester& server,
                          ZubRequester*& lookup) const;

    const KyClientApp* m_app;
    std::map<const ZubRequester*, ImageServerQuery> m_queries;
};
