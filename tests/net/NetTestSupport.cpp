/*
 * Runs a scripted DICOM peer as a Python child process and cuts the bytes it recorded into PDUs
 * and their bodies into PDVs. The process writes to a record file in the peer's own folder, and
 * received() reads it after waiting for the process to end.
 */
#include "net/NetTestSupport.h"

#include <chrono>

namespace nettest {

namespace {

std::uint32_t bigEndian32(const std::string& bytes, std::size_t at) {
    return (std::uint32_t(std::uint8_t(bytes[at])) << 24) |
           (std::uint32_t(std::uint8_t(bytes[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(bytes[at + 2])) << 8) | std::uint8_t(bytes[at + 3]);
}

} // namespace

std::vector<Pdu> splitPdus(const std::string& bytes) {
    std::vector<Pdu> pdus;
    std::size_t at = 0;
    while (bytes.size() - at >= 6) {
        const std::uint32_t length = bigEndian32(bytes, at + 2);
        // Subtracting keeps the comparison from overflowing on a huge length, and at never passes
        // the end.
        if (bytes.size() - at - 6 < length)
            break;
        pdus.push_back({static_cast<std::uint8_t>(bytes[at]), bytes.substr(at + 6, length)});
        at += 6 + length;
    }
    return pdus;
}

std::vector<Pdv> splitPdvs(const std::string& body) {
    std::vector<Pdv> pdvs;
    std::size_t at = 0;
    while (body.size() - at >= 6) {
        const std::uint32_t length = bigEndian32(body, at);
        // The length counts the context and control bytes: 10 means 8 bytes of data and a step of
        // 14.
        pdvs.push_back({static_cast<std::uint8_t>(body[at + 4]), static_cast<std::uint8_t>(body[at + 5]),
                        body.substr(at + 6, length - 2)});
        at += 4 + length;
    }
    return pdvs;
}

ScriptedPeer::ScriptedPeer(const std::string& scenario)
    : m_port(kytest::freeLoopbackPort()), m_record(m_dir.file("record")) {
    m_process = std::make_unique<kytest::ChildProcess>(
        std::vector<std::string>{"/usr/bin/python3", std::string(KY_SOURCE_DIR) + "/tests/net/dicom_peer.py",
                                 std::to_string(m_port), scenario, m_record},
        m_dir.file("peer.log"));
    // The file's mode tells that it exists, even while it is still empty.
    kytest::waitUntil(
        [this] { return !kytest::readFile(m_record).empty() || kytest::fileMode(m_record) != 0; });
}

std::vector<Pdu> ScriptedPeer::received() {
    // After 15 seconds without an end, ended() stays false and the record so far is returned.
    m_ended = m_process->waitForExit(std::chrono::seconds(15)).has_value();
    return splitPdus(kytest::readFile(m_record));
}

} // namespace nettest
