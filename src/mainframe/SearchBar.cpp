/*
 * Reads the search fields, checks that a search is allowed and hands the document one request
 * holding everything the queries are written from. Values pass from the form into fields, from
 * there into SearchKeys, and then, joined by settings, extra conditions and chosen sources, into a
 * SearchRequest. The local and server conditions are written from such a request too. Readers pull
 * from the form before looking in fields, and updateData also refreshes the date kind, so it runs
 * before the keys are filled.
 */
#include "mainframe/SearchBar.h"

#include <algorithm>

#include "appbase/KyApp.h"
#include "core/files/LogWriter.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFile.h"
#include "core/text/DateUtil.h"
#include "core/text/TextUtil.h"
#include "mainframe/ExtraKeyInfo.h"
#include "mainframe/ModalityCheckBoxList.h"
#include "mainframe/SearchBarForm.h"
#include "mainframe/SearchDocument.h"
#include "platform/base/MessageBox.h"
#include "server/ZubRequester.h"

SearchBar::SearchBar() = default;

SearchBar::~SearchBar() {
    // The form's callback is cleared before the delete, so destroying the form cannot call back
    // into a bar that is itself being destroyed.
    onDestroy();
    if (m_form != nullptr) {
        m_form->onDestroyed = nullptr;
        delete m_form;
    }
}

void SearchBar::loadSettings(const IniFile* local, const IniFile* user) {
    // Both values are reset first, so loading again without local settings, or with the HID filter
    // switched off, keeps no old target.
    m_hidTarget.clear();
    m_pidLength = 0;
    if (local != nullptr) {
        if (local->getBool("FILTER", "HID", false))
            m_hidTarget = local->getValue("FILTER", "HID_TARGET", "");
        m_pidLength = local->getInt("RECV_REQUEST", "PIDLENGTH", 0, 0, 0);
    }
    m_seriesSearch = user != nullptr && user->getBool("SEARCH", "SERIES_SEARCH", false);
    m_findAll = user != nullptr && user->getBool("SEARCH", "FINDALL", false);
}

void SearchBar::setModalityBoxes(std::unique_ptr<ModalityCheckBoxList> boxes, QWidget* parent) {
    m_modalityBoxes = std::move(boxes);
    m_boxParent = parent;
}

// The date kind is held twice, as the form's selection and as m_dateKind; this copies the
// selection over the member.
void SearchBar::updateData() {
    pullFromForm();
    m_dateKind = fields.dateKindSelection;
}

// ---- readers ---------------------------------------------------------------------------------

std::string SearchBar::getItemText(int id) const {
    pullFromForm();
    const auto it = fields.texts.find(id);
    return it != fields.texts.end() ? it->second : std::string();
}

std::string SearchBar::dateText(int id, bool withSlashes) const {
    if (!fields.exists(id))
        return std::string();
    // Slashes are removed after parsing and put back only on request and only for exactly eight
    // characters, so a shorter or longer date comes back without them.
    std::string date = util::parseDisplayDateTime(getItemText(id));
    date.erase(std::remove(date.begin(), date.end(), '/'), date.end());
    if (withSlashes && date.size() == 8)
        date = date.substr(0, 4) + "/" + date.substr(4, 2) + "/" + date.substr(6, 2);
    return date;
}

std::string SearchBar::getFromDate(bool withSlashes) const {
    return dateText(kDateFrom, withSlashes);
}
std::string SearchBar::getToDate(bool withSlashes) const {
    return dateText(kDateTo, withSlashes);
}
std::string SearchBar::getPatientIdText() const {
    return getItemText(kPatientId);
}

std::string SearchBar::getExtraValue(int index) const {
    pullFromForm();
    const int list = index == 0 ? kExtraList1 : kExtraList2;
    const int edit = index == 0 ? kExtraValue1 : kExtraValue2;
    // The list wins when both controls are visible; with neither visible the value is empty. Index
    // 0 means the first pair and any other index the second.
    if (fields.isVisible(list))
        return getItemText(list);
    if (fields.isVisible(edit))
        return getItemText(edit);
    return std::string();
}

std::string SearchBar::getExtraKeyName(int index) const {
    pullFromForm();
    const ExtraKeyInfo* row = fields.extraKeys.at(static_cast<std::size_t>(index));
    const int list = index == 0 ? kExtraKey1 : kExtraKey2;
    return fields.exists(list) && row != nullptr ? row->name : std::string();
}

bool SearchBar::isExtraKeyBlocked() const {
    if (m_document == nullptr)
        return false;
    // One chosen target that takes no extra keys is enough to block them for the whole search.
    // Without a document, or with no target chosen, nothing is blocked.
    const std::vector<const QueryTarget*> chosen =
        m_sources.chosenTargets(m_document->getDicomServerNames(), m_document->getQidoServerNames());
    return std::any_of(chosen.begin(), chosen.end(),
                       [](const QueryTarget* target) { return !target->takesExtraKeys(); });
}

// ---- small helpers ---------------------------------------------------------------------------

void SearchBar::setDateKind(const std::string& name) {
    pullFromForm();
    m_dateKind = name == "UPDATE_DATE" ? 1 : 0;
    // The selection must change along with the member, or the next updateData would bring the old
    // kind back.
    fields.dateKindSelection = m_dateKind;
    pushToForm();
}

void SearchBar::onSelChangeDateKind() {
    updateData();
}

bool SearchBar::setControlText(int id, const std::string& text, bool barsToBlanks) {
    std::string value = text;
    if (barsToBlanks)
        std::replace(value.begin(), value.end(), '|', ' ');
    return setItemText(id, value);
}

// Stretches the modality area to the new width, lays out its boxes, then lines up the visible
// buttons from the right edge. It changes only the rectangles in fields; the form gets them in one
// go at the end.
void SearchBar::layoutControls(int clientWidth) {
    pullFromForm();
    const auto place = fields.rects.find(kModalityPlace);
    if (m_modalityBoxes && fields.exists(kModalityPlace) && place != fields.rects.end()) {
        place->second.right = clientWidth - 5;
        m_modalityBoxes->layoutCheckBoxes(m_boxParent, place->second);
    }
    int x = clientWidth - 1;
    for (const int id : kRightAlignedButtons) {
        const auto button = fields.rects.find(id);
        if (!fields.isVisible(id) || button == fields.rects.end())
            continue;
        platform::gfx::RECT& rect = button->second;
        const int width = rect.right - rect.left;
        // At client width 500 a first button 60 wide spans 435 to 495 and a second one of that
        // width 371 to 431, leaving 4 between them. Hidden buttons are skipped before x moves, so
        // they leave no gap.
        rect.left = x - width - 4;
        rect.right = rect.left + width;
        x = rect.left;
    }
    if (m_form != nullptr)
        m_form->placeFrom(fields);
}

void SearchBar::clearExtraConditions() {
    m_localExtraCondition.clear();
    m_serverExtraCondition.clear();
}

void SearchBar::setExtraConditions(const std::string& local, const std::string& server) {
    m_localExtraCondition = local;
    m_serverExtraCondition = server;
}

// ---- validation ------------------------------------------------------------------------------

bool SearchBar::validateConditions() {
    updateData();
    if (m_findAll)
        return true;
    if (!getFromDate(false).empty() || !getToDate(false).empty() || !getPatientIdText().empty() ||
        !getItemText(kPatientName).empty() || !getItemText(kAccessionNo).empty())
        return true;
    platform::messageBox(util::getMessage(msg::kSearchConditionNotSpecified1346), {}, platform::kMbOk);
    return false;
}

// ---- the search keys and the conditions written from them --------------------------------------

SearchKeys SearchBar::readKeys() {
    updateData();
    SearchKeys keys;
    keys.dateKind = m_dateKind;
    keys.fromDate = getFromDate(false);
    keys.toDate = getToDate(false);
    keys.patientIds = getPatientIdText();
    keys.patientName = getItemText(kPatientName);
    keys.accessionNumber = getItemText(kAccessionNo);
    for (int index = 0; index < 2; ++index) {
        // A hidden key list offers no key.
        const int list = index == 0 ? kExtraKey1 : kExtraKey2;
        SearchKeys::ExtraKey& key = keys.extraKeys.at(static_cast<std::size_t>(index));
        // A null row marks the key as not offered, though its value is still read below.
        key.row = fields.isVisible(list) ? fields.extraKeys.at(static_cast<std::size_t>(index)) : nullptr;
        key.value = getExtraValue(index);
    }
    if (m_modalityBoxes)
        keys.modalities = m_modalityBoxes->getCheckedEntries();
    keys.seriesSearch = m_seriesSearch;
    keys.keyImageNote = fields.exists(kKeyImageNote) && fields.keyImageNoteChecked;
    keys.keyImageCode = getItemText(kKeyImageCode);
    keys.keyImageName = getItemText(kKeyImageName);
    return keys;
}

SearchRequest SearchBar::makeRequest() {
    SearchRequest request;
    // The keys come first because reading them refreshes the fields and the date kind. The other
    // members are copied from the bar as they stand, including the extra conditions last set.
    request.keys = readKeys();
    request.extraKeysBlocked = isExtraKeyBlocked();
    request.hidTarget = m_hidTarget;
    request.localExtra = m_localExtraCondition;
    request.serverExtra = m_serverExtraCondition;
    request.app = m_app;
    request.sources = m_sources;
    return request;
}

bool SearchBar::makeLocalCondition(std::string& where) {
    return makeRequest().writeLocal(where);
}

bool SearchBar::makeServerCondition(ZubRequester* requester, std::string& where, int variant) {
    // Only variant 0 passes true to the writer; every other number passes false.
    return makeRequest().writeServer(requester, variant == 0, where);
}

const IniFile* SearchBar::commonSettings() const {
    return m_app != nullptr ? m_app->getIniFile(0) : nullptr;
}

LogWriter* SearchBar::logger() const {
    return m_app != nullptr ? m_app->getLogger() : nullptr;
}

// ---- the search --------------------------------------------------------------------------------

bool SearchBar::search() {
    // The document is tested first, so a bar without one returns false without showing a message
    // box.
    if (m_document == nullptr || !validateConditions())
        return false;
    // The fields are read once: every source's query is written from the same request.
    const SearchRequest request = makeRequest();
    const SearchKeys& keys = request.keys;
    // A date under no known date kind would leave the local database and the image servers
    // without any condition: refuse the search before anything is cleared.
    if ((keys.dateKind != 0 && keys.dateKind != 1) && (!keys.fromDate.empty() || !keys.toDate.empty())) {
        if (LogWriter* log = logger())
            log->writeFormat(2, "search refused: a date is given without a date kind (%d)", keys.dateKind);
        return false;
    }
    return m_document->search(request);
}
