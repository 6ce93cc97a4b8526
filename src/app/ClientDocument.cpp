/*
 * Passes each call of the main window's document interface straight to the KyClientDoc given at
 * construction and returns its answer unchanged. Nothing is cached here, so the getters reflect
 * that document's state at the moment of the call.
 */
#include "app/ClientDocument.h"

#include "mainframe/KyClientDoc.h"

void ClientDocument::loadSearchSettings() {
    m_document.loadSearchSettings();
}

void ClientDocument::saveSearchSettings() {
    m_document.saveSearchSettings();
}

void ClientDocument::clearConditions() {
    m_document.clearConditions();
}

void ClientDocument::setLocalCondition(const std::string& where) {
    m_document.setLocalCondition(where);
}

void ClientDocument::setServerConditionForAll(const std::string& where) {
    m_document.setServerConditionForAll(where);
}

void ClientDocument::setDicomCondition(const QueryCondition& condition) {
    m_document.setDicomCondition(condition);
}

void ClientDocument::setQidoCondition(const QIDOQueryCondition& condition) {
    m_document.setQidoCondition(condition);
}

bool ClientDocument::doSearch() {
    // The search takes no arguments here: conditions travel separately, through the setters above,
    // and have to be handed over before this call.
    return m_document.doSearch();
}

bool ClientDocument::showSeriesByUID(const std::string& seriesUid, const std::string& sopUid) {
    return m_document.showSeriesByUID(seriesUid, sopUid);
}

std::string ClientDocument::sourceOptions() const {
    return m_document.sourceOptions();
}

bool ClientDocument::isSearchDone() const {
    return m_document.isSearchDone();
}

void ClientDocument::clearSelection() {
    // The interface has no parameter for this flag, so a caller that needs another value must go
    // to KyClientDoc directly.
    m_document.clearSelection(true);
}

bool ClientDocument::isAnyPatients() const {
    return m_document.isAnyPatients();
}

void ClientDocument::setAnyPatients(bool on) {
    m_document.setAnyPatients(on);
}

bool ClientDocument::isSubSeriesMode() const {
    return m_document.isSubSeriesMode();
}

void ClientDocument::setSubSeriesMode(bool on) {
    m_document.setSubSeriesMode(on);
}

std::string ClientDocument::searchServerText() const {
    // The one forwarder whose target has a different name: getSearchServerText.
    return m_document.getSearchServerText();
}
