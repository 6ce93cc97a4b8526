#pragma once

// The scripted DICOM peer of dicom_peer.py and small readers of the PDUs it recorded.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace nettest {

/// One PDU as recorded: its type and body.
struct Pdu {
    std::uint8_t type = 0;
    std::string body;
};

/// Splits a byte stream into PDUs (a cut-off tail is dropped).
std::vector<Pdu> splitPdus(const std::string& bytes);

/// One PDV of a P-DATA-TF body.
struct Pdv {
    std::uint8_t context = 0;
    std::uint8_t control = 0;
    std::string data;
};
std::vector<Pdv> splitPdvs(const std::string& body);

/// The scripted peer playing one scenario on a free loopback port.
class ScriptedPeer {
public:
    explicit ScriptedPeer(const std::string& scenario);
    int port() const { return m_port; }
    /// Waits for the peer to end (it ends when the client closed) and returns what it received.
    std::vector<Pdu> received();
    /// True when the peer ended by itself: the client closed the connection.
    bool ended() const { return m_ended; }

private:
    kytest::TempDir m_dir;
    int m_port;
    std::string m_record;
    std::unique_ptr<kytest::ChildProcess> m_process;
    bool m_ended = false;
};

} // namespace nettest
