#pragma once

#include <cstdint>
#include <string>

#include "core/streams/ExpandBuffer.h"
#include "net/DIMSESCU.h"

/// Sends instances to a peer with C-STORE over one association, one message after the other,
/// each answer starting the next, and releases the association after the last. What is sent
/// comes from the subclass: the next instance's SOP class and instance UIDs and its data set,
/// encoded for the context the peer accepted.
class CStoreSCU : public DIMSESCU {
public:
    CStoreSCU(LogWriter* logger, const CTagDic* dictionary, const std::string& callingAE,
              const std::string& calledAE, const std::string& host, int port);
    ~CStoreSCU() override = default;

    std::string getStatusText() override;
    bool onAssociateAC(const std::uint8_t* body, std::size_t length) override;
    bool onMessage(std::uint8_t contextId, SFCommand* command, const ExpandBuffer* dataSet) override;

    /// Sends the next instance, or releases the association after the last one; false stops
    /// the exchange.
    bool sendNext();

    const std::string& getDetailText() const { return m_detail; }

protected:
    /// The SOP class and instance UIDs of one instance to send.
    struct Instance {
        std::string sopClass;
        std::string sopInstance;
    };

    /// Moves to the next instance; false after the last one.
    virtual bool nextInstance(Instance& instance) = 0;
    /// Encodes the current instance's data set into the buffer; false (with failLocally) stops
    /// the exchange.
    virtual bool encodeDataSet(ExpandBuffer& dataSet) = 0;
    /// Called after each request went out; false stops the exchange.
    virtual bool onSent() { return true; }

    /// A failure of this side: the message becomes the detail text and is logged; false.
    bool failLocally(unsigned messageId);

private:
    ExpandBuffer m_buffer{false, 4096};
    std::string m_detail;
};
