/*
 * Turns the numbered entries of three settings sections into SCPInfo objects and appends them to
 * one owned list. Each section runs through readSection, which fetches the entries in number
 * order, hands each one to the section's own reader and then lets usable decide whether the result
 * is kept. Fields are split at "/" and read by position, so their order within an entry is fixed.
 * The answer time-out is one setting for all peers and is therefore applied last, to the filled
 * list. Searches get raw pointers into the list, which stays the owner.
 */
#include "net/SCPInfoList.h"

#include <cstdlib>
#include <functional>

#include "core/files/LogWriter.h"
#include "core/settings/IniFile.h"
#include "core/text/TextUtil.h"
#include "net/DicomNetSettings.h"
#include "platform/net/TcpSocket.h"

namespace {

std::vector<std::string> fieldsOf(const std::string& entry) {
    std::vector<std::string> fields;
    util::split(fields, entry, "/");
    return fields;
}

void warn(LogWriter* logger, const std::string& text) {
    if (logger)
        logger->write(LOG_WARNING, text);
}

/// Checks what can never work and cuts a long AE title; false skips the entry.
bool usable(SCPInfo& peer, const std::string& key, LogWriter* logger) {
    std::uint32_t address = 0;
    // Text that is not a number became port 0 in takeAddress, so the lower bound catches it as
    // well.
    if (peer.port < 1 || peer.port > 65535) {
        warn(logger, "DICOM peer " + key + " skipped: port " + std::to_string(peer.port) + " out of range");
        return false;
    }
    // The parsed address is only a test result; the peer keeps its host as text.
    if (!platform::net::parseDottedIPv4(peer.host, address)) {
        warn(logger,
             "DICOM peer " + key + " skipped: host \"" + peer.host + "\" is not a dotted IPv4 address");
        return false;
    }
    // The unsigned type matters: as a signed char, a byte above 0x7F would be negative and fail
    // the control character test.
    for (unsigned char c : peer.aeTitle) {
        if (c == '\\' || c < 0x20 || c == 0x7F) {
            warn(logger,
                 "DICOM peer " + key + " skipped: the AE title holds a backslash or control character");
            return false;
        }
    }
    // DICOM limits an AE title to 16 characters. The cut comes after the character check, so a bad
    // character beyond the 16th still skips the entry.
    if (peer.aeTitle.size() > 16) {
        warn(logger, "DICOM peer " + key + ": AE title \"" + peer.aeTitle + "\" cut to 16 characters");
        peer.aeTitle.resize(16);
    }
    return true;
}

/// A time-out field; one that is not a positive number keeps the default.
void applyTimeout(const std::string& field, int& first, int& second, int& third) {
    // atoi gives 0 for empty or non-numeric text, which then counts as no value.
    const int value = std::atoi(field.c_str());
    if (value <= 0)
        return;
    first = second = third = value;
}

// Reads fields 0 to 3 unchecked, so the caller must have made sure that there are at least four.
void takeAddress(SCPInfo& peer, const std::vector<std::string>& fields) {
    peer.name = fields[0];
    peer.aeTitle = fields[1];
    peer.host = fields[2];
    peer.port = std::atoi(fields[3].c_str());
}

using EntryReader = std::function<std::unique_ptr<SCPInfo>(const std::string& entry, int number)>;

/// Reads "SCP1", "SCP2" ... of a section until the first empty value.
void readSection(const IniFile& ini, const std::string& section, const EntryReader& reader, LogWriter* logger,
                 std::vector<std::unique_ptr<SCPInfo>>& out) {
    // A gap ends the section: with SCP1 and SCP3 set but SCP2 empty, SCP3 is not read. An entry
    // that is skipped does not end it.
    for (int number = 1;; ++number) {
        const std::string key = "SCP" + std::to_string(number);
        const std::string entry = ini.getValue(section, key, std::string());
        if (entry.empty())
            return;
        // The number goes along so that a reader can look up companion keys such as
        // "SCP2_CHARSET".
        std::unique_ptr<SCPInfo> peer = reader(entry, number);
        // A null from the reader drops the entry without a warning; usable logs its own reason.
        if (peer && usable(*peer, section + " " + key, logger))
            out.push_back(std::move(peer));
    }
}

} // namespace

// Peers already in the list stay, and they alone can make the result true. A peer named in two
// sections becomes two separate objects, one for each.
bool SCPInfoList::load(const IniFile& ini, LogWriter* logger) {
    readSection(
        ini, "FINDSCP",
        [&ini](const std::string& entry, int number) -> std::unique_ptr<SCPInfo> {
            const std::vector<std::string> fields = fieldsOf(entry);
            // entry[0] exists because readSection stops at an empty value. A leading "!" switches
            // an entry off while its number still counts, so later entries are reached.
            if (entry[0] == '!' || fields.size() < 4)
                return nullptr;
            auto peer = std::make_unique<SCPInfo>();
            peer->query = true;
            takeAddress(*peer, fields);
            if (fields.size() > 4 && fields[4] == "study")
                peer->modalityKeyMode = 1;
            // As an example, "name/AE/host/port/study/image/30000" gives modalityKeyMode 1,
            // queryLevel 2 and 30000 for the connect, find and store time-outs; moveTimeout keeps
            // its default.
            if (fields.size() > 5)
                peer->queryLevel = fields[5] == "series" ? 1 : fields[5] == "image" ? 2 : 0;
            if (fields.size() > 6)
                applyTimeout(fields[6], peer->connectTimeout, peer->findTimeout, peer->storeTimeout);
            peer->characterSet = ini.getValue("FINDSCP", "SCP" + std::to_string(number) + "_CHARSET",
                                              SCPInfo::kDefaultCharacterSet);
            return peer;
        },
        logger, m_peers);
    const int zeroPadding = ini.getInt("DICOM", "ZeroPadding", 0);
    const bool removeJapanese = ini.getBool("DICOM", "RemoveJapaneese", false);
    readSection(
        ini, "STORESCP",
        [&](const std::string& entry, int) -> std::unique_ptr<SCPInfo> {
            const std::vector<std::string> fields = fieldsOf(entry);
            if (entry[0] == '!' || fields.size() < 4)
                return nullptr;
            auto peer = std::make_unique<SCPInfo>();
            peer->store = true;
            takeAddress(*peer, fields);
            // The time-out is field 4 here, not field 6, as a store entry has no search fields
            // before it.
            if (fields.size() > 4)
                applyTimeout(fields[4], peer->connectTimeout, peer->findTimeout, peer->storeTimeout);
            peer->patientIdLength = zeroPadding;
            peer->removeJapanese = removeJapanese;
            return peer;
        },
        logger, m_peers);
    readSection(
        ini, "DIMSE_SCP",
        [&ini](const std::string& entry, int number) -> std::unique_ptr<SCPInfo> {
            auto peer = std::make_unique<SCPInfo>();
            if (!peer->parse(entry))
                return nullptr;
            const std::string key = "SCP" + std::to_string(number);
            peer->characterSet = ini.getValue("DIMSE_SCP", key + "_CHARSET", SCPInfo::kDefaultCharacterSet);
            peer->hospitalUse = ini.getBool("DIMSE_SCP", key + "_HOSPITAL_USE", false);
            peer->hospital = ini.getValue("DIMSE_SCP", key + "_HOSPITAL", std::string());
            peer->sendCharacterSet = ini.getValue("DIMSE_SCP", key + "_SEND_CHARSET", std::string());
            return peer;
        },
        logger, m_peers);
    const int answerTimeout = DicomNetSettings::readAnswerTimeoutMs(ini);
    // Covers the whole list, including peers that were added before this call.
    for (const auto& peer : m_peers)
        peer->answerTimeout = answerTimeout;
    return !m_peers.empty();
}

// The pointers stay good while the list keeps the peers; adding more peers moves the owning
// pointers, not the objects.
std::vector<SCPInfo*> SCPInfoList::searchPeers() const {
    std::vector<SCPInfo*> peers;
    for (const auto& peer : m_peers)
        if (peer->query)
            peers.push_back(peer.get());
    return peers;
}

// The field count selects one of two layouts. With 13 or more fields, fields 4 to 7 are four
// separate time-outs and the capability is field 8; with fewer, field 4 is one shared time-out and
// the capability is field 5. The options after the capability have the same order in both.
bool SCPInfo::parse(const std::string& entry) {
    const std::vector<std::string> fields = fieldsOf(entry);
    if (fields.size() < 6)
        return false;
    takeAddress(*this, fields);
    std::size_t next;
    if (fields.size() >= 13) {
        int ignored = 0;
        // The spare variable takes the two targets that are not wanted, so each field sets one
        // time-out. Note the order: connect, find, move, store.
        applyTimeout(fields[4], connectTimeout, ignored, ignored);
        applyTimeout(fields[5], findTimeout, ignored, ignored);
        applyTimeout(fields[6], moveTimeout, ignored, ignored);
        applyTimeout(fields[7], storeTimeout, ignored, ignored);
        next = 8;
    } else {
        // The short layout has no connect field, so a fixed value replaces the default, and field
        // 4 sets the other three.
        connectTimeout = 20000;
        applyTimeout(fields[4], findTimeout, storeTimeout, moveTimeout);
        next = 5;
    }
    // Always in range: index 5 with at least 6 fields, or index 8 with at least 13.
    const std::string& capability = fields[next++];
    // Any other word leaves both flags false, and searchPeers then passes the peer over.
    query = capability == "almighty" || capability == "query";
    store = capability == "almighty" || capability == "store";
    if (next < fields.size() && fields[next] == "study")
        modalityKeyMode = 1;
    // The index moves on whether or not the field before it matched, so an unknown word leaves its
    // own option alone and does not shift the rest. Options beyond the end of the entry keep their
    // values.
    if (++next < fields.size())
        queryLevel = fields[next] == "series" ? 1 : fields[next] == "image" ? 2 : queryLevel;
    if (++next < fields.size())
        patientIdLength = std::atoi(fields[next].c_str());
    if (++next < fields.size() && fields[next] == "removeJpn")
        removeJapanese = true;
    if (++next < fields.size() && fields[next] == "patientIDName")
        patientKeys = true;
    return true;
}
