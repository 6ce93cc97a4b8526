#pragma once

#include <functional>
#include <memory>
#include <string>

#include "mainframe/FrameParts.h"

class KyClientApp;
class KyClientDoc;
class QWidget;
class SearchBar;

/// The running client's search controller (the document) and search bar, as the main window
/// reaches them. The studies a request found are opened by the study pane when one is installed;
/// until then straight from the document's list, which the hidden client has without panes.
class ClientSearch : public FrameDocument, public FrameSearchBar {
public:
    /// Opens the found studies that answer a request: 100, 111 or the study list's code.
    using RequestOpener = std::function<int(const RequestOption& request, int maxOpen, int mode)>;

    explicit ClientSearch(KyClientApp& app);
    ~ClientSearch() override;
    ClientSearch(const ClientSearch&) = delete;
    ClientSearch& operator=(const ClientSearch&) = delete;

    KyClientDoc& document() { return *m_document; }
    /// The bar, its controls made first (see setBarMaker).
    SearchBar& bar() { return readyBar(); }
    /// Builds the bar's controls in the parent; its buttons run the main window's commands.
    bool createBar(QWidget* parent, std::function<void(int)> commands);
    /// The study pane's way of opening requested studies; empty: the document's list.
    void setRequestOpener(RequestOpener opener) { m_requestOpener = std::move(opener); }
    /// Makes the bar's controls (createBar) the first time the bar is needed: drawing them loads
    /// fonts and styles, which a start-up that nobody looks at does without.
    void setBarMaker(std::function<void()> maker) { m_barMaker = std::move(maker); }

    // ---- FrameDocument ----
    void loadSearchSettings() override;
    void saveSearchSettings() override;
    void loadUserSearchRules() override;
    void clearConditions() override;
    void setLocalCondition(const std::string& where) override;
    void setServerConditionForAll(const std::string& where) override;
    void setDicomCondition(const QueryCondition& condition) override;
    void setQidoCondition(const QIDOQueryCondition& condition) override;
    bool doSearch() override;
    bool showSeriesByUID(const std::string& seriesUid, const std::string& sopUid) override;
    std::string sourceOptions() const override;
    bool isSearchDone() const override;
    std::size_t studyCount() const override;
    void clearSelection() override;
    StudyListHold holdStudies() override;
    bool isAnyPatients() const override;
    void setAnyPatients(bool on) override;
    bool isSubSeriesMode() const override;
    void setSubSeriesMode(bool on) override;
    bool openTargetList(const std::string& path) override;
    std::string searchServerText() const override;
    SearchDocument* searchDocument() override;
    MainDialogs::SearchSourceChoice searchSources() const override;
    void setSearchSources(const MainDialogs::SearchSourceChoice& choice) override;
    bool currentPatientId(std::string& patientId) const override;
    bool loadSeries(StudyInfo& study) override;

    // ---- FrameSearchBar ----
    bool applyRequest(RequestOption& request, bool newRequest) override;
    bool search() override;
    void clearConditions(bool keepPatient) override;
    void updateExtraKeyState() override;
    int openRequestedStudies(const RequestOption& request, int multiStudyMax, int multiStudyMode) override;
    void setDayRange(int which) override;
    std::string dayButtonText(int which) const override;
    std::string patientId() const override;
    void setPatientId(const std::string& text) override;
    std::string fromDate() const override;
    std::string toDate() const override;
    void setDates(const std::string& from, const std::string& to) override;
    bool buttonRect(int buttonId, platform::gfx::RECT& rect) const override;
    void storeToPreset(SearchPreset& preset) override;
    void applyPreset(const SearchPreset& preset) override;
    void clearExtraConditions() override;
    bool fillStudyFromConditions(StudyInfo& study) override;
    bool showMenuAtButton(int buttonId, std::shared_ptr<platform::desktop::Menu> menu) override;

private:
    class DocumentRows;

    std::unique_ptr<KyClientDoc> m_document;
    /// The bar, its controls made first.
    SearchBar& readyBar() const;

    std::unique_ptr<SearchBar> m_bar;
    RequestOpener m_requestOpener;
    mutable std::function<void()> m_barMaker;
};
