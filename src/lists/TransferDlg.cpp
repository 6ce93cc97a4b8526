/*
 * Holds the state and rules of the transfer dialog apart from its controls. init collects the
 * peers that accept C-STORE, adds "Others" as the last entry and fills the fields from the
 * remembered peer or the last used values. The handlers then keep the selection and the fields in
 * step: choosing a peer fills the fields, and editing a field moves the selection to "Others".
 * onOK checks the values and only then writes the caller's destination and the settings that the
 * next init reads.
 */
#include "lists/TransferDlg.h"

#include <cstdlib>

#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFile.h"
#include "net/GetZubInformation.h"

namespace {

constexpr int kMaxAeTitle = 16;
constexpr int kMaxPort = 65535;
constexpr const char* kZubServerName = "ZubServer";

/// The number of a digits field; 0 when it is no number.
int transferDlgNumberOf(const std::string& text) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // No leading number leaves end at the start of the text. The limit of 1000000000 keeps the
    // value within int and also catches the extreme values strtol returns on overflow. Text after
    // the digits is ignored: "12x" gives 12.
    if (end == text.c_str() || value > 1000000000L || value < -1000000000L)
        return 0;
    return static_cast<int>(value);
}

std::string trimTrailingBlanks(std::string text) {
    const std::size_t end = text.find_last_not_of(' ');
    // A text of blanks only finds no other character and is erased from 0, leaving it empty; "AE1
    // " is cut from position 3.
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text;
}

} // namespace

TransferDlg::TransferDlg(SCPInfo& destination, Environment environment)
    : m_destination(destination), m_env(std::move(environment)) {}

// An empty text passes, so that the field can be cleared while typing; onOK refuses it. The length
// counts bytes, and the unsigned char keeps bytes from 0x80 up from looking like control
// characters.
bool TransferDlg::isAcceptableAeTitle(const std::string& text) {
    if (static_cast<int>(text.size()) > kMaxAeTitle)
        return false;
    for (unsigned char c : text)
        if (c == '\\' || c < 0x20 || c == 0x7F)
            return false;
    return true;
}

void TransferDlg::init() {
    if (m_env.local)
        m_peers.load(*m_env.local, m_env.logger);
    // A failed request adds nothing and shows no message; a successful one puts the server ahead
    // of the configured peers.
    if (m_env.edition == 0 && m_env.requester) {
        GetZubInformation server;
        if (server.request(m_env.requester, m_env.logger)) {
            auto peer = std::make_unique<SCPInfo>();
            peer->name = kZubServerName;
            peer->aeTitle = server.aeTitle;
            peer->host = server.ipAddress;
            peer->port = server.port;
            peer->connectTimeout = kDefaultConnectTimeout;
            peer->storeTimeout = kDefaultStoreTimeout;
            peer->store = true;
            m_peers.insertFront(std::move(peer));
        }
    }
    const std::string sendTo = m_env.previous ? m_env.previous->getString(kSection, "SENDTO", "") : "";
    entries.clear();
    m_entryPeers.clear();
    int remembered = -1;
    for (std::size_t i = 0; i < m_peers.size(); ++i) {
        SCPInfo* peer = m_peers.at(i);
        // Skipped peers make entry and peer indexes differ, so m_entryPeers grows together with
        // entries: if the first peer does not store and the second does, entry 0 is the second
        // peer.
        if (!peer->store)
            continue;
        if (!sendTo.empty() && peer->name == sendTo)
            remembered = static_cast<int>(entries.size());
        entries.push_back(peer->name);
        m_entryPeers.push_back(peer);
    }
    // "Others" has no peer, so entries is one longer than m_entryPeers.
    entries.push_back(util::getMessage(msg::kOthers));
    m_updating = true;
    // Reached with "Others" remembered, which is stored as an empty name, and also when the
    // remembered peer is no longer offered.
    if (remembered < 0) {
        selected = static_cast<int>(entries.size()) - 1;
        fillFromSettings();
    } else {
        selected = remembered;
        fillFromPeer(*m_entryPeers[static_cast<std::size_t>(remembered)]);
    }
    m_updating = false;
}

// Also works without settings: each field then takes its default.
void TransferDlg::fillFromSettings() {
    const IniFile* ini = m_env.previous;
    auto text = [ini](const char* key, const std::string& fallback) {
        return ini ? ini->getString(kSection, key, fallback) : fallback;
    };
    aeTitle = text("AE", "");
    setIpAddressFields(address, text("IP", "127.0.0.1"));
    port = text("Port", std::to_string(kDefaultPort));
    connectTimeout = text("ConnectionTimeOut", std::to_string(kDefaultConnectTimeout));
    sendTimeout = text("CStoreTimeOut", std::to_string(kDefaultStoreTimeout));
    digits = text("PIDLength", "0");
    // The check box has no key of its own: a PIDLength of 8 checks it, 0 clears it.
    padPatientId = transferDlgNumberOf(digits) != 0;
    removeJapanese = ini && ini->getBool(kSection, "RemoveJapaneese", false);
    digitsEnabled = padPatientId;
}

void TransferDlg::fillFromPeer(const SCPInfo& peer) {
    aeTitle = peer.aeTitle;
    setIpAddressFields(address, peer.host);
    port = std::to_string(peer.port);
    connectTimeout = std::to_string(peer.connectTimeout);
    sendTimeout = std::to_string(peer.storeTimeout);
    padPatientId = peer.patientIdLength != 0;
    digits = std::to_string(peer.patientIdLength);
    removeJapanese = peer.removeJapanese;
    digitsEnabled = padPatientId;
}

void TransferDlg::onDestinationChange() {
    if (m_updating)
        return;
    m_updating = true;
    // "Others" lies past the end of m_entryPeers, so choosing it keeps the current values as a
    // start for editing.
    if (selected >= 0 && selected < static_cast<int>(m_entryPeers.size()))
        fillFromPeer(*m_entryPeers[static_cast<std::size_t>(selected)]);
    m_updating = false;
}

void TransferDlg::selectOthers() {
    m_updating = true;
    selected = static_cast<int>(entries.size()) - 1;
    m_updating = false;
}

void TransferDlg::onEdited() {
    if (!m_updating)
        selectOthers();
}

void TransferDlg::onPadClicked() {
    digitsEnabled = padPatientId;
    if (!m_updating)
        selectOthers();
}

// Returns false, so that onOK can show the message and refuse in one statement.
bool TransferDlg::fail(unsigned messageId) {
    if (m_env.showMessage)
        m_env.showMessage(messageId);
    return false;
}

// All checks come before the first assignment, so a refused OK leaves the destination and the
// settings as they were.
bool TransferDlg::onOK() {
    const std::string name =
        isOthersSelected() || selected < 0 ? std::string() : entries[static_cast<std::size_t>(selected)];
    const std::string ae = trimTrailingBlanks(aeTitle);
    if (ae.empty() || !isAcceptableAeTitle(ae))
        return fail(msg::kNoAeTitle);
    const std::string host = getIpAddressText(address);
    if (host.empty())
        return fail(msg::kNoAddress);
    // Text without a number gives 0 and so fails together with ports outside 1 to 65535.
    const int portNumber = transferDlgNumberOf(port);
    if (portNumber <= 0 || portNumber > kMaxPort)
        return fail(msg::kNoPort);
    int connect = transferDlgNumberOf(connectTimeout);
    int send = transferDlgNumberOf(sendTimeout);
    // A time-out of 0 would wait without end: the defaults stand in.
    if (connect <= 0)
        connect = kDefaultConnectTimeout;
    if (send <= 0)
        send = kDefaultStoreTimeout;
    // Stays 0 without padding; stored as PIDLength, it brings the box back unchecked.
    int digitCount = 0;
    if (padPatientId) {
        digitCount = transferDlgNumberOf(digits);
        if (digitCount <= 0)
            return fail(msg::kNoDigits);
    }
    m_destination.name = name;
    m_destination.aeTitle = ae;
    m_destination.host = host;
    m_destination.port = portNumber;
    m_destination.connectTimeout = connect;
    m_destination.storeTimeout = send;
    // The one send time-out of the dialog serves both store and move.
    m_destination.moveTimeout = send;
    m_destination.patientIdLength = digitCount;
    m_destination.removeJapanese = removeJapanese;
    // The checked values are stored, not the typed ones: a time-out left empty is remembered as
    // its default.
    if (IniFile* ini = m_env.previous) {
        ini->setString(kSection, "SENDTO", name);
        ini->setString(kSection, "AE", ae);
        ini->setString(kSection, "IP", host);
        ini->setInt(kSection, "Port", portNumber);
        ini->setInt(kSection, "ConnectionTimeOut", connect);
        ini->setInt(kSection, "CStoreTimeOut", send);
        ini->setInt(kSection, "PIDLength", digitCount);
        ini->setBool(kSection, "RemoveJapaneese", removeJapanese);
    }
    return true;
}
