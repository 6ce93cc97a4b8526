#pragma once

// A search bar over a stand-alone application whose settings file the test writes.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "appbase/KyApp.h"
#include "mainframe/SearchBar.h"
#include "mainframe/SearchDocument.h"
#include "mainframe/search/SearchRequest.h"
#include "net/QIDOQueryCondition.h"
#include "net/QueryCondition.h"
#include "support/TestSupport.h"

struct ExtraKeyInfo;
struct ImageServerQuery;

namespace kytest {

/// The row of the extra-key table with the name; null when none.
const ExtraKeyInfo* extraKey(const std::string& name);

/// The fields of one case; empty members leave their control empty.
struct BarInput {
    const char* from = "";
    const char* to = "";
    const char* ids = "";
    const char* names = "";
    const char* accession = "";
    int dateKind = 0;
    const char* extraKey = nullptr; ///< row name chosen in the first key list
    const char* extraValue = "";
    const char* modalities = nullptr; ///< checked boxes, "|"-joined, of "CT/MR/Chest|CR-CHEST"
};

/// Puts the input into the bar's fields (and its modality boxes).
void fillBar(SearchBar& bar, const BarInput& input);

/// Records what the bar hands over: the queries given, and for a search by request the request
/// and the queries the search sources write from it.
class RecordingDocument : public SearchDocument {
public:
    void clearConditions() override {
        ++clears;
        local.reset();
        server.clear();
        second.clear();
        ids.clear();
        dicom.reset();
        qido.reset();
    }
    bool isLocalQuery() const override { return localQuery; }
    bool isServerQuery() const override { return serverQuery; }
    bool isHistoryServer(const ZubRequester& requester) const override;
    std::string getDicomServerNames() const override { return dicomNames; }
    std::string getQidoServerNames() const override { return qidoNames; }
    void setServerQuery(bool on, const std::string& names) override;
    void setLocalCondition(const std::string& where) override { local = where; }
    void setServerCondition(ZubRequester& requester, const std::string& where) override;
    bool doSearch() override {
        ++searches;
        return searchResult;
    }
    bool search(const SearchRequest& request) override;

    bool localQuery = true;
    bool serverQuery = true;
    std::set<std::string> history;
    std::string dicomNames;
    std::string qidoNames;
    bool searchResult = true;

    int clears = 0;
    int searches = 0;
    std::optional<std::string> local;
    std::map<std::string, std::string> server;
    std::map<std::string, std::string> second;
    std::map<std::string, std::vector<std::string>> ids;
    std::optional<QueryCondition> dicom;
    std::optional<QIDOQueryCondition> qido;
    std::optional<SearchRequest> request;

private:
    /// What the source wrote for the server, under the server's name.
    void recordServer(const ZubRequester& server, const ImageServerQuery& query);
};

class BarApp {
public:
    /// settings: the text of the application's settings file (also its common settings).
    explicit BarApp(const std::string& settings = {});
    ~BarApp();

    KyApp& app() { return *m_app; }
    /// A bar of this application with every field control present and empty, date kind 0.
    std::unique_ptr<SearchBar> makeBar();
    /// The texts of the message boxes shown so far.
    std::vector<std::string> messageBoxes;

private:
    TempDir m_dir;
    ScopedEnv m_home;
    ScopedEnv m_data;
    RuntimeDir m_runtime;
    std::unique_ptr<KyApp> m_app;
};

} // namespace kytest
