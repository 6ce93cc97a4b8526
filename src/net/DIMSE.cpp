/*
 * Runs the wire side of one association. connect() or attach() provides the socket, receive()
 * reads one PDU at a time, and dispatch() hands it to a virtual handler whose false return ends
 * the loop. P-DATA fragments gather in m_message; a finished command waits in m_command for its
 * data set, and both then go to onMessage(). The status carries the outcome: the loop succeeds
 * once it finds kDimseCompleted, and a raised stop signal turns a socket failure into
 * kDimseStopped.
 */
#include "net/DIMSE.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>

#include "core/files/LogWriter.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/system/SystemHelpers.h"
#include "dicom/Tags.h"
#include "dicom/UIDCreator.h"
#include "net/DISocket.h"
#include "platform/net/StopSignal.h"
#include "platform/os/Files.h"

namespace {

// Dump files are numbered per process; a search and a transfer may open theirs at once.
std::atomic<int> g_dumpCounter{0};

std::uint32_t bigEndian32(const std::uint8_t* p) {
    // Lengths arrive high byte first: 00 00 01 02 gives 258. The casts keep the top byte from
    // being shifted into the sign bit of an int.
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

std::string noAnswerWithin(int seconds) {
    char text[256];
    // The message text itself is the printf format, so it must hold exactly one integer
    // conversion, for the seconds.
    std::snprintf(text, sizeof text, util::getMessage(msg::kNoAnswerOneMessage).c_str(), seconds);
    return text;
}

std::string localTimeText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills a local structure, so associations on different threads do not share a
    // result. The text is 14 digits, which also gives dump records a prefix of fixed width.
    localtime_r(&now, &local);
    char text[16] = {};
    std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &local);
    return text;
}

unsigned statusMessageId(int status) {
    switch (status) {
    case kDimseWaiting:
        return 432;
    case kDimseCompleted:
        return 433;
    case kDimseConnecting:
        return 434;
    case kDimseAssociating:
        return 435;
    case kDimseRejected:
        return 436;
    case kDimseAborted:
        return 437;
    case kDimseStopped:
        return 438;
    case kDimseConnectFailed:
        return 439;
    case kDimseSendFailed:
        return 440;
    case 0xF006:
        return 441;
    case 0xF007:
        return 442;
    case kDimseReceiveFailed:
        return 443;
    case kDimseBadResponse:
    case kDimseBadPdu:
        return 444;
    // Statuses without a text of their own land here, kDimseRequesting among them, unless a
    // subclass answers first as CMoveSCU::getStatusText() does.
    default:
        return 445;
    }
}

} // namespace

void DIMSE::ContextList::add(const std::string& abstractSyntax, const std::string& transferSyntax) {
    if (Context* context = find(abstractSyntax)) {
        for (const std::string& known : context->transferSyntaxes)
            if (known == transferSyntax)
                return;
        context->transferSyntaxes.push_back(transferSyntax);
        return;
    }
    auto context = std::make_unique<Context>();
    std::uint8_t highest = 0;
    for (const auto& known : m_contexts)
        highest = std::max(highest, known->id);
    // DICOM requires odd context ids. Stepping from the highest id in use keeps them odd and
    // distinct: after 1 and 3 comes 5.
    context->id = m_contexts.empty() ? 1 : static_cast<std::uint8_t>(highest + 2);
    context->abstractSyntax = abstractSyntax;
    context->transferSyntaxes.push_back(transferSyntax);
    m_contexts.push_back(std::move(context));
}

DIMSE::Context* DIMSE::ContextList::find(const std::string& abstractSyntax) const {
    for (const auto& context : m_contexts)
        if (context->abstractSyntax == abstractSyntax)
            return context.get();
    return nullptr;
}

DIMSE::Context* DIMSE::ContextList::findById(std::uint8_t id) const {
    for (const auto& context : m_contexts)
        if (context->id == id)
            return context.get();
    return nullptr;
}

DIMSE::DIMSE(LogWriter* logger, const CTagDic* dictionary, DISocket* socket)
    : m_socket(socket), m_implementationClassUID(theUIDCreator().getImplementationClassUID()),
      m_implementationVersionName(theUIDCreator().getImplementationVersionName()), m_dictionary(dictionary),
      m_logger(logger), m_stop(std::make_unique<platform::net::StopSignal>()) {
    if (m_socket)
        m_socket->setStopSignal(m_stop.get());
}

DIMSE::~DIMSE() {
    // Members are destroyed in reverse order of declaration, so m_stop would go before m_socket.
    // Closing here ends the socket while the signal it points to still exists, and also releases
    // the dump descriptor, which has no owning object.
    close();
}

bool DIMSE::connect(const std::string& host, int port, int timeoutMs, bool nonBlocking) {
    // One object serves one connection at a time; a second call is refused and leaves the status
    // untouched.
    if (m_socket)
        return false;
    m_socket = std::make_unique<DISocket>();
    // The signal is attached before connecting, so that stop() can also end a connection attempt
    // that is still waiting.
    m_socket->setStopSignal(m_stop.get());
    if (m_socket->connect(host, port, timeoutMs, nonBlocking))
        return true;
    setStatus(failureStatus(kDimseConnectFailed), std::string());
    close();
    return false;
}

bool DIMSE::attach(int fd) {
    if (m_socket)
        return false;
    m_socket = std::make_unique<DISocket>();
    m_socket->setStopSignal(m_stop.get());
    if (m_socket->attach(fd))
        return true;
    setStatus(failureStatus(kDimseConnectFailed), std::string());
    close();
    return false;
}

void DIMSE::openDumpLog() {
    if (m_dumpFd >= 0)
        return;
    // The counter keeps names apart when two dumps open within the same second: number 3 at
    // 10:15:00 on 5 March 2024 gives "202403051015003.log".
    const int number = ++g_dumpCounter;
    const std::string folder = util::getModuleFolder(nullptr, "dump/");
    platform::makeFolders(folder);
    char name[64];
    std::snprintf(name, sizeof name, "%s%d.log", localTimeText().c_str(), number);
    // The PDUs carry patient data: only the user may read the file.
    m_dumpFd = ::open((folder + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (m_dumpFd >= 0)
        m_dumpPath = folder + name;
}

void DIMSE::close() {
    m_socket.reset();
    if (m_dumpFd >= 0)
        ::close(m_dumpFd);
    // Resetting the descriptor makes a second call harmless. m_dumpPath is kept, so getDumpPath()
    // still names the file after the association has ended.
    m_dumpFd = -1;
}

void DIMSE::dumpRecord(char direction, const std::uint8_t* header, const std::uint8_t* body,
                       std::size_t length) {
    if (m_dumpFd < 0)
        return;
    // A record is the 14-digit time, 12 bytes of fields, the 6-byte PDU header and the body. The
    // total counts header and body without the prefix and is stored low byte first: a 100-byte
    // body gives 106, written 6A 00 00 00.
    const std::uint32_t total = static_cast<std::uint32_t>(6 + length);
    std::string record = localTimeText();
    const std::uint8_t fields[12] = {0,
                                     0,
                                     0,
                                     0,
                                     static_cast<std::uint8_t>(direction),
                                     0,
                                     0,
                                     0,
                                     static_cast<std::uint8_t>(total),
                                     static_cast<std::uint8_t>(total >> 8),
                                     static_cast<std::uint8_t>(total >> 16),
                                     static_cast<std::uint8_t>(total >> 24)};
    record.append(reinterpret_cast<const char*>(fields), sizeof fields);
    record.append(reinterpret_cast<const char*>(header), 6);
    if (length > 0)
        record.append(reinterpret_cast<const char*>(body), length);
    // A dump is a diagnostic: a short write must not end the association.
    [[maybe_unused]] const ssize_t written = ::write(m_dumpFd, record.data(), record.size());
}

bool DIMSE::send(const ExpandBuffer& pdu) {
    if (!m_socket)
        return false;
    // The size check keeps the subtraction from wrapping around on a buffer shorter than a PDU
    // header.
    if (pdu.size() >= 6)
        dumpRecord('S', pdu.getData(), pdu.getData() + 6, pdu.size() - 6);
    if (m_socket->send(pdu.getData(), pdu.size()))
        return true;
    const std::string text = "Failed to send stream.\nsocket error.";
    if (m_logger)
        m_logger->write(LOG_ERROR, text);
    close();
    // A stop can break a send as well; it is then reported as stopped, without the error text,
    // although the log entry has been written.
    if (failureStatus(kDimseSendFailed) == kDimseStopped)
        setStatus(kDimseStopped, std::string());
    else
        setStatus(kDimseSendFailed, text);
    return false;
}

void DIMSE::stop() {
    // Touches neither the socket nor the status. The thread running the association notices the
    // signal and sets kDimseStopped itself.
    m_stop->raise();
}

bool DIMSE::isStopRequested() const {
    return m_stop->isRaised();
}

int DIMSE::failureStatus(int status) const {
    return isStopRequested() ? kDimseStopped : status;
}

bool DIMSE::failReceive(const std::string& text) {
    if (failureStatus(kDimseReceiveFailed) == kDimseStopped) {
        setStatus(kDimseStopped, std::string());
        return false;
    }
    std::string why = text;
    // The message bound is named as the cause when it was the sooner of the two and has passed.
    // With 30 s for the message and 60 s for the answer, a failure after 30 s gets the extra line,
    // while a connection lost after 10 s does not. A bound that is off stays at max() and cannot
    // match.
    m_messageTimedOut =
        m_messageDeadline < m_answerDeadline && std::chrono::steady_clock::now() >= m_messageDeadline;
    if (m_messageTimedOut)
        why += "\n" + noAnswerWithin(m_messageTimeoutMs / 1000);
    if (m_logger)
        m_logger->write(LOG_ERROR, why);
    setStatus(kDimseReceiveFailed, why);
    return false;
}

void DIMSE::startAnswerBound() {
    m_answerDeadline = m_answerTimeoutMs > 0
                           ? std::chrono::steady_clock::now() + std::chrono::milliseconds(m_answerTimeoutMs)
                           : TimePoint::max();
    // Forgets the bound of an earlier message, so that a later failure is not blamed on it.
    m_messageDeadline = TimePoint::max();
    if (m_socket)
        m_socket->setDeadline(m_answerDeadline);
}

void DIMSE::startMessageBound() {
    if (m_messageTimeoutMs <= 0 || !m_socket)
        return;
    m_messageDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_messageTimeoutMs);
    // With a message bound of 30 s but 20 s left for the whole answer, the socket gets the 20 s.
    m_socket->setDeadline(std::min(m_messageDeadline, m_answerDeadline));
}

bool DIMSE::failBadPdu(const std::string& fault) {
    const std::string text = "DIMSE Recieve error\nInvalid responce\n" + fault;
    if (m_logger)
        m_logger->write(LOG_ERROR, text);
    setStatus(kDimseBadPdu, text);
    return false;
}

// The body is read in pieces as it arrives, so a length field alone never sizes an allocation.
bool DIMSE::readBody(std::uint32_t length, std::vector<std::uint8_t>& body, int timeoutMs) {
    constexpr std::size_t kPiece = 256 * 1024;
    body.clear();
    while (body.size() < length) {
        // A body of 600 KiB is read as 256, 256 and 88 KiB, so memory grows with what really
        // arrived.
        const std::size_t piece = std::min<std::size_t>(kPiece, length - body.size());
        const std::size_t at = body.size();
        body.resize(at + piece);
        if (!m_socket->receive(body.data() + at, piece, timeoutMs))
            return false;
    }
    return true;
}

bool DIMSE::receive(int timeoutMs) {
    if (!m_socket)
        return false;
    std::vector<std::uint8_t> body;
    for (;;) {
        // Checked before reading: the handler that completes the association returns true, and
        // this pass then ends the loop without waiting for more bytes.
        if (m_status == kDimseCompleted) {
            close();
            return true;
        }
        std::uint8_t header[6];
        // The socket is tested again on each pass because a handler may have closed it, as a
        // failed send() does.
        if (!m_socket || !m_socket->receive(header, 6, timeoutMs))
            return failReceive("DIMSE Recieve error.");
        const std::uint8_t type = header[0];
        const std::uint32_t length = bigEndian32(header + 2);
        body.clear();
        // The body of an abort (type 7) is not waited for, since nothing in it is used and the
        // abort takes effect even if the peer hangs up right after the header.
        if (length != 0 && type != 7) {
            // The limit is tested before the body is read. If this side proposed 16384, a P-DATA
            // length of 16385 is refused; other PDU types have the fixed control limit.
            const std::uint32_t limit =
                type != 4 ? kMaxControlPdu : (m_ownMaxPduLength ? m_ownMaxPduLength : kMaxUnlimitedPdu);
            if (length > limit)
                return failBadPdu("PDU type " + std::to_string(type) + " of " + std::to_string(length) +
                                  " bytes is longer than " + std::to_string(limit));
            if (!readBody(length, body, timeoutMs))
                return failReceive("DIMSE Recieve error.\nInvalid recieve data");
        }
        dumpRecord('R', header, body.data(), body.size());
        bool goOn;
        // Handlers and buffers may throw, for instance when memory runs out. Such an exception
        // becomes a bad-PDU status, so callers see an ordinary failed run.
        try {
            goOn = dispatch(type, body);
        } catch (const std::exception& e) {
            goOn = failBadPdu(std::string("Message cannot be kept: ") + e.what());
        }
        if (!goOn)
            return false;
    }
}

bool DIMSE::dispatch(std::uint8_t type, const std::vector<std::uint8_t>& body) {
    switch (type) {
    case 1:
        return onAssociateRQ(body.data(), body.size());
    case 2:
        return onAssociateAC(body.data(), body.size());
    case 3:
        return onAssociateRJ(body.data(), body.size());
    case 4:
        return onPData(body);
    case 5:
        return onReleaseRQ();
    case 6:
        return onReleaseRP();
    case 7:
        setStatus(kDimseAborted, std::string());
        return false;
    default:
        setStatus(kDimseBadPdu,
                  "DIMSE Recieve error\nInvalid responce\nUnknown command(" + std::to_string(type) + ")");
        return false;
    }
}

// Every PDV of the PDU is handled in order, also those after a fragment that is not the last of
// its message; a continuing fragment must belong to the message it continues.
bool DIMSE::onPData(const std::vector<std::uint8_t>& body) {
    std::size_t offset = 0;
    while (offset < body.size()) {
        // Six bytes are the 4-byte item length, the context id and the control byte.
        if (body.size() - offset < 6)
            return failBadPdu("PDV item header past its PDU");
        const std::uint32_t itemLength = bigEndian32(body.data() + offset);
        // The item length counts the context id and control byte but not itself. In a PDU body of
        // 106 bytes a single item may have length 102, carrying 100 bytes of data; 103 is refused.
        // The check above guarantees that the subtraction does not wrap.
        if (itemLength < 2 || itemLength > body.size() - offset - 4)
            return failBadPdu("PDV length " + std::to_string(itemLength) + " outside its PDU");
        const std::uint8_t contextId = body[offset + 4];
        const std::uint8_t control = body[offset + 5];
        // Bit 0 marks a command fragment and bit 1 the last one: 0x03 is the end of a command,
        // 0x00 a piece of a data set with more to come.
        const bool command = (control & 0x01) != 0;
        if (m_fragmentPending && (contextId != m_pendingContext || command != m_pendingIsCommand))
            return failBadPdu("PDV fragment of another message");
        // Comparing with the room left avoids a sum that could overflow, and holds m_message at or
        // below kMaxMessage.
        if (itemLength - 2 > kMaxMessage - m_message.size())
            return failBadPdu("message longer than " + std::to_string(kMaxMessage) + " bytes");
        m_message.write(body.data() + offset + 6, itemLength - 2);
        offset += 4 + static_cast<std::size_t>(itemLength);
        m_fragmentPending = (control & 0x02) == 0;
        m_pendingContext = contextId;
        m_pendingIsCommand = command;
        if (m_fragmentPending)
            continue;
        if (!onLastFragment(contextId, command))
            return false;
    }
    return true;
}

bool DIMSE::onLastFragment(std::uint8_t contextId, bool command) {
    if (command) {
        // The old command is dropped before parsing, so a failed read cannot leave it paired with
        // a later data set.
        m_command.clear();
        m_haveCommand = false;
        if (!m_command.read(m_dictionary, m_message))
            return failReceive("DIMSE Recieve error.\nCould not analize command");
        // The buffer has to be empty here, because the fragments of the data set are gathered in
        // it next.
        m_message.reset();
        if (m_command.getUShort(tags::kCommandDataSetType) == kNoDataSet)
            return onMessage(contextId, &m_command, nullptr);
        m_haveCommand = true;
        return true;
    }
    // A data set belongs to the command before it; without one the message cannot be served.
    if (!m_haveCommand)
        return failBadPdu("data set without a command");
    // The handler only borrows both pointers. The buffer is reset right after the call and the
    // command is replaced by the next one, so a handler must copy what it wants to keep.
    const bool goOn = onMessage(contextId, &m_command, &m_message);
    m_haveCommand = false;
    m_message.reset();
    return goOn;
}

std::string DIMSE::getStatusText() {
    return util::getMessage(statusMessageId(m_status));
}

bool DIMSE::onReleaseRQ() {
    // Ends the loop without touching the status; a subclass that takes part in a release has to
    // override this.
    return false;
}

bool DIMSE::onReleaseRP() {
    return false;
}

bool DIMSE::onAssociateRQ(const std::uint8_t*, std::size_t) {
    // The base class plays neither role in association setup, so an association PDU counts as
    // malformed unless a subclass handles it.
    setStatus(kDimseBadPdu, std::string());
    return false;
}

bool DIMSE::onAssociateAC(const std::uint8_t*, std::size_t) {
    setStatus(kDimseBadPdu, std::string());
    return false;
}

bool DIMSE::onAssociateRJ(const std::uint8_t*, std::size_t) {
    setStatus(kDimseRejected, std::string());
    return false;
}

bool DIMSE::onMessage(std::uint8_t, SFCommand*, const ExpandBuffer*) {
    return false;
}

void DIMSE::setStatus(int code, const std::string& text) {
    m_status = code;
    // The text is replaced together with the code, so passing an empty string also clears the
    // detail of an earlier status.
    m_statusText = text;
}
