#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/streams/ExpandBuffer.h"
#include "net/DicomNetSettings.h"
#include "net/SFCommand.h"

namespace platform::net {
class StopSignal;
}

class CTagDic;
class DISocket;
class LogWriter;

/// Status codes of an association (the engine's and its service users').
enum DimseStatus : int {
    kDimseWaiting = 0x0000,
    kDimseConnecting = 0x1000,
    kDimseAssociating = 0x1001,
    kDimseRequesting = 0x1002,
    kDimseCompleted = 0xF000,
    kDimseRejected = 0xF001,
    kDimseAborted = 0xF002,
    kDimseStopped = 0xF003,
    kDimseConnectFailed = 0xF004,
    kDimseSendFailed = 0xF005,
    kDimseReceiveFailed = 0xF008,
    kDimseBadResponse = 0xF009,
    kDimseBadPdu = 0xF00A,
    kDimseBadData = 0xF00B,
    kDimseFailureStatus = 0xF00C,
};

/// Command Field values of the messages the service users exchange.
enum DimseCommand : std::uint16_t {
    kCStoreRequest = 0x0001,
    kCFindRequest = 0x0020,
    kCMoveRequest = 0x0021,
    kCStoreResponse = 0x8001,
    kCFindResponse = 0x8020,
    kCMoveResponse = 0x8021,
};

/// Command Data Set Type: whether a data set follows the command.
enum DimseDataSetType : std::uint16_t {
    kNoDataSet = 0x0101,
    kDataSetPresent = 0x0102,
};

/// One association's upper layer and DIMSE message exchange: the connection, the receive loop
/// that dispatches each PDU kind to a virtual operation, reassembly of P-DATA fragments into
/// command and data sets, the status with its detail text and the optional PDU dump. It never
/// accepts associations; the requester side comes with DIMSESCU. Used by one thread.
class DIMSE {
public:
    /// One presentation context.
    struct Context {
        virtual ~Context() = default;
        std::uint8_t id = 0;
        std::uint8_t result = 0xFF; ///< from the A-ASSOCIATE-AC; 0xFF until it names the context
        std::string abstractSyntax;
        std::vector<std::string> transferSyntaxes;
        std::string acceptedTransferSyntax;
    };

    /// The presentation contexts to propose, with ids 1, 3, 5 ...
    class ContextList {
    public:
        virtual ~ContextList() = default;
        /// Adds a transfer syntax to the context of the abstract syntax (no repeats), or a new
        /// context with the next id.
        void add(const std::string& abstractSyntax, const std::string& transferSyntax);
        Context* find(const std::string& abstractSyntax) const;
        Context* findById(std::uint8_t id) const;
        const std::vector<std::unique_ptr<Context>>& contexts() const { return m_contexts; }

    private:
        std::vector<std::unique_ptr<Context>> m_contexts;
    };

    DIMSE(LogWriter* logger, const CTagDic* dictionary, DISocket* socket = nullptr);
    virtual ~DIMSE();
    DIMSE(const DIMSE&) = delete;
    DIMSE& operator=(const DIMSE&) = delete;

    bool connect(const std::string& host, int port, int timeoutMs, bool nonBlocking);
    /// Runs the association over an already connected descriptor (tests and fuzzing).
    bool attach(int fd);
    /// Opens this association's PDU dump file in "dump/" of the program folder, once.
    void openDumpLog();
    /// Closes the connection and the dump file; safe to call twice.
    void close();
    /// The receive loop of a whole association; true only when the status reached 0xF000.
    bool receive(int timeoutMs);
    /// The longest the answer of an association may take as a whole (0: no bound beyond the
    /// silence time-out of each receive); past it the receive fails as a time-out does.
    void setAnswerTimeoutMs(int ms) { m_answerTimeoutMs = ms; }
    int getAnswerTimeoutMs() const { return m_answerTimeoutMs; }
    /// The longest one message may take from its sending to the end of its answer (0: only the
    /// bound of the whole answer). Each arrival of bytes starts the silence time-out again, so
    /// a peer that answers a byte at a time is ended by this bound, not by that one.
    void setMessageTimeoutMs(int ms) { m_messageTimeoutMs = ms; }
    /// Whether the last failed wait ended because one message's bound had passed.
    bool messageTimedOut() const { return m_messageTimedOut; }
    /// Sends one complete PDU.
    bool send(const ExpandBuffer& pdu);
    /// From another thread: ends the association's current and every later wait at once; the
    /// run then fails with status 0xF003 (stopped by the service user).
    void stop();
    bool isStopRequested() const;

    virtual std::string getStatusText();
    virtual bool onReleaseRQ();
    virtual bool onReleaseRP();
    virtual bool onAssociateRQ(const std::uint8_t* body, std::size_t length);
    virtual bool onAssociateAC(const std::uint8_t* body, std::size_t length);
    virtual bool onAssociateRJ(const std::uint8_t* body, std::size_t length);
    /// One received message: its command set and its data set bytes (null without one).
    virtual bool onMessage(std::uint8_t contextId, SFCommand* command, const ExpandBuffer* dataSet);
    virtual void setStatus(int code, const std::string& text);

    int getStatus() const { return m_status; }
    const std::string& getStatusDetail() const { return m_statusText; }
    const std::string& getPeerImplementationClassUID() const { return m_peerImplementationClassUID; }
    const std::string& getPeerImplementationVersionName() const { return m_peerImplementationVersionName; }
    std::uint32_t getPeerMaxPduLength() const { return m_peerMaxPduLength; }
    /// The dump file of this association, empty without one.
    const std::string& getDumpPath() const { return m_dumpPath; }

    /// The largest PDU other than P-DATA accepted from a peer.
    static constexpr std::uint32_t kMaxControlPdu = 64 * 1024;
    /// The largest P-DATA PDU accepted when the proposed maximum was 0 (unlimited).
    static constexpr std::uint32_t kMaxUnlimitedPdu = 64 * 1024 * 1024;
    /// The largest message (command or data set, all its fragments) accepted from a peer: the
    /// answers a service user reads are small, and a peer that sends fragments without end
    /// would otherwise fill memory.
    static constexpr std::size_t kMaxMessage = kMaxUnlimitedPdu;

protected:
    /// Ends the receive loop on a malformed PDU: logs the fault, status 0xF00A.
    bool failBadPdu(const std::string& fault);

    std::unique_ptr<DISocket> m_socket;
    std::uint32_t m_peerMaxPduLength = 0;
    /// The maximum P-DATA length this side proposed; bounds what it accepts.
    std::uint32_t m_ownMaxPduLength = 0;
    std::string m_implementationClassUID;
    std::string m_implementationVersionName;
    std::uint16_t m_messageId = 1;
    const CTagDic* m_dictionary;
    LogWriter* m_logger;
    std::string m_peerImplementationClassUID;
    std::string m_peerImplementationVersionName;
    int m_answerTimeoutMs = DicomNetSettings::kDefaultAnswerTimeoutMs;

    /// Starts the bound of the whole answer (setAnswerTimeoutMs) on the connected socket.
    void startAnswerBound();
    /// Starts the bound of one message's exchange: the sooner of its own end and the whole
    /// answer's.
    void startMessageBound();

private:
    bool failReceive(const std::string& text);
    /// The status of a failed wait: 0xF003 once stop() was called, else the given one.
    int failureStatus(int status) const;
    bool readBody(std::uint32_t length, std::vector<std::uint8_t>& body, int timeoutMs);
    bool dispatch(std::uint8_t type, const std::vector<std::uint8_t>& body);
    bool onPData(const std::vector<std::uint8_t>& body);
    bool onLastFragment(std::uint8_t contextId, bool command);
    void dumpRecord(char direction, const std::uint8_t* header, const std::uint8_t* body, std::size_t length);

    using TimePoint = std::chrono::steady_clock::time_point;
    TimePoint m_answerDeadline = TimePoint::max();
    TimePoint m_messageDeadline = TimePoint::max();
    int m_messageTimeoutMs = 0;
    bool m_messageTimedOut = false;
    int m_status = kDimseWaiting;
    std::string m_statusText;
    std::unique_ptr<platform::net::StopSignal> m_stop;
    int m_dumpFd = -1;
    std::string m_dumpPath;
    // Receive state of one association.
    SFCommand m_command;
    bool m_haveCommand = false;
    ExpandBuffer m_message{false, 4096};
    bool m_fragmentPending = false;
    std::uint8_t m_pendingContext = 0;
    bool m_pendingIsCommand = false;
};
