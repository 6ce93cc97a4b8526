#pragma once

#include <cstdint>
#include <string>

#include "net/DIMSE.h"
#include "platform/ipc/Window.h"

/// The association requester: connects to one peer, proposes the contexts its service user put
/// into the list, reads the A-ASSOCIATE-AC, sends messages as P-DATA-TF PDUs and releases or
/// aborts. run() drives one whole association on the calling thread.
class DIMSESCU : public DIMSE {
public:
    DIMSESCU(LogWriter* logger, const CTagDic* dictionary, const std::string& callingAE,
             const std::string& calledAE, const std::string& host, int port);
    ~DIMSESCU() override = default;

    /// One whole association; true when it ended with status 0xF000. maxPduLength is what this
    /// side proposes (0 unlimited). A calling AE title that is empty or all blank is never sent
    /// (status 0xF004, nothing connects).
    bool run(platform::ipc::WindowHandle notifyWindow, std::uint32_t maxPduLength, int connectTimeoutMs,
             int receiveTimeoutMs, bool dump, bool nonBlocking);
    /// The same over a connected descriptor instead of a connect (tests and fuzzing).
    bool runOn(int fd, std::uint32_t maxPduLength, int receiveTimeoutMs);
    /// Sends one message: the command in its own PDV, the data set fragmented to the peer's
    /// maximum PDU length.
    bool sendMessage(std::uint8_t contextId, SFCommand* command, const ExpandBuffer* dataSet);
    bool release();
    bool sendAbort(std::uint8_t reason);

    bool onReleaseRQ() override;
    bool onReleaseRP() override;
    bool onAssociateAC(const std::uint8_t* body, std::size_t length) override;
    void setStatus(int code, const std::string& text) override;

    DIMSE::ContextList& getContexts() { return m_contexts; }
    const std::string& getCalledAE() const { return m_calledAE; }

protected:
    bool sendAssociateRQ(std::uint32_t maxPduLength);
    /// Sends a PDU and logs the one text or the other, with the peer.
    bool sendLogged(const ExpandBuffer& pdu, const char* sentText, const char* failedText);
    /// Reads the user information sub-items; false when one runs past the item.
    bool parseUserInformation(const std::uint8_t* value, std::size_t length);
    std::string peerText() const;

    platform::ipc::WindowHandle m_notifyWindow = 0;
    std::string m_callingAE;
    std::string m_calledAE;
    std::string m_host;
    int m_port;
    DIMSE::ContextList m_contexts;

private:
    bool hasCallingAE();
    bool exchange(std::uint32_t maxPduLength, int receiveTimeoutMs);
    bool sendPDataPdu(std::uint8_t contextId, std::uint8_t control, const std::uint8_t* bytes,
                      std::size_t count);
    void notifyEnd();
};
