#pragma once

class SearchDocument;
struct SearchRequest;
struct SearchRun;

/// How one source's part of a search ended.
enum class SourceOutcome {
    Answered, ///< asked and answered, or not chosen
    Failed,   ///< did not answer; the later sources are still asked
    Stop,     ///< the whole search ends here (a missing setting, a count refused)
};

/// One kind of source a search asks (the local database, the main image server, the history
/// servers, the DICOM peers, the DICOMweb servers). Each writes its own query from the search
/// bar's request (or keeps the query it was given) for the next search and asks with it; the
/// document asks them one after the other.
class SearchSource {
public:
    virtual ~SearchSource() = default;
    /// Forgets the query of the last search.
    virtual void clearQuery() = 0;
    /// Writes the query of the next search from the request when the document chooses the
    /// source and the request holds it; true when the conditions changed by it.
    virtual bool prepare(const SearchRequest& request, const SearchDocument& document) = 0;
    /// Asks the source with its query; what it finds merges into the run's list.
    virtual SourceOutcome search(SearchRun& run) = 0;
};
