/*
 * Adapts KyClientDoc to the FrameDocument interface, so that the main window can drive searches
 * and read their state without depending on the document's class.
 */
#pragma once

#include "mainframe/FrameParts.h"

// A forward declaration is enough, since this header only binds a reference; the calls are
// compiled where the full class is included.
class KyClientDoc;

/// The main window's view of the client's document: each call goes to the search controller.
class ClientDocument : public FrameDocument {
public:
    explicit ClientDocument(KyClientDoc& document) : m_document(document) {}

    void loadSearchSettings() override;
    void saveSearchSettings() override;
    void clearConditions() override;
    void setLocalCondition(const std::string& where) override;
    void setServerConditionForAll(const std::string& where) override;
    void setDicomCondition(const QueryCondition& condition) override;
    void setQidoCondition(const QIDOQueryCondition& condition) override;
    bool doSearch() override;
    bool showSeriesByUID(const std::string& seriesUid, const std::string& sopUid) override;
    std::string sourceOptions() const override;
    bool isSearchDone() const override;
    void clearSelection() override;
    bool isAnyPatients() const override;
    void setAnyPatients(bool on) override;
    bool isSubSeriesMode() const override;
    void setSubSeriesMode(bool on) override;
    std::string searchServerText() const override;

private:
    // Not owned: the document must outlive this object, and the reference cannot be bound to
    // another one later.
    KyClientDoc& m_document;
};
