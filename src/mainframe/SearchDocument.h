#pragma once

#include <string>

struct SearchRequest;
class ZubRequester;

/// What the search bar's search asks of the search controller (the document): its source
/// switches and choices, the query given to each source (the detailed search's), and the
/// searches.
class SearchDocument {
public:
    virtual ~SearchDocument() = default;

    /// Drops every condition of every source.
    virtual void clearConditions() = 0;
    /// The local database is searched.
    virtual bool isLocalQuery() const = 0;
    /// The main image server is searched.
    virtual bool isServerQuery() const = 0;
    /// The further image server is chosen as a history server.
    virtual bool isHistoryServer(const ZubRequester& requester) const = 0;
    /// The chosen DICOM peers' names and DICOMweb servers' labels, each joined by ",".
    virtual std::string getDicomServerNames() const = 0;
    virtual std::string getQidoServerNames() const = 0;
    /// Whether the next search asks the main image server, and which further image servers
    /// (names joined by ",").
    virtual void setServerQuery(bool on, const std::string& historyNames) = 0;

    virtual void setLocalCondition(const std::string& where) = 0;
    virtual void setServerCondition(ZubRequester& requester, const std::string& where) = 0;

    /// Searches every chosen source with its condition; false when the search failed.
    virtual bool doSearch() = 0;

    /// Drops every condition, has each chosen source write its own query from the request (an
    /// image server's text that cannot be written is not given) and searches.
    virtual bool search(const SearchRequest& request) = 0;
};
