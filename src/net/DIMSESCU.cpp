/*
 * Runs the requesting side of one DICOM association, from connecting to closing. run() and runOn()
 * get their connection in different ways and share exchange(), which sends the A-ASSOCIATE-RQ and
 * then stays in receive() until the conversation ends. onAssociateAC() keeps the accepted transfer
 * syntaxes in m_contexts and the peer's limit in m_peerMaxPduLength; sendMessage() cuts its data
 * by that limit, so it belongs after the answer. Outgoing lengths not known beforehand are written
 * as zero and patched once the bytes behind them are there.
 */
#include "net/DIMSESCU.h"

#include <chrono>
#include <cstring>

#include "core/files/LogWriter.h"
#include "dicom/Uids.h"
#include "net/DISocket.h"
#include "platform/ipc/Messaging.h"
#include "platform/ipc/WindowMessages.h"

namespace {

// The caller must have checked that two bytes are there. The bytes 01 02 give 258.
std::uint16_t bigEndian16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

// The bytes are widened before the shift, because a byte of 0x80 or more shifted by 24 as a plain
// int would reach the sign bit. 00 00 40 00 gives 16384.
std::uint32_t dimsescuBigEndian32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

/// A text field of a PDU, ending at its first zero byte.
std::string pduText(const std::uint8_t* bytes, std::size_t length) {
    // Without a zero byte the text fills the whole field, so nothing past length is read.
    const void* zero = std::memchr(bytes, 0, length);
    return std::string(reinterpret_cast<const char*>(bytes),
                       zero ? static_cast<const std::uint8_t*>(zero) - bytes : length);
}

/// The A-ASSOCIATE-AC's fixed fields before its first item.
constexpr std::size_t kAssociateAcFixedBytes = 68;

/// Walks the items (or sub-items) of type, reserved byte, 16-bit length and value, handing each
/// to take(type, value, length), which says whether to go on. One that runs past the end of what
/// holds it goes to fail, named "<what> header past its <within>" or "<what> <type> past its
/// <within>".
template <typename Take, typename Fail>
bool walkPduItems(const std::uint8_t* data, std::size_t length, const char* what, const char* within,
                  const Take& take, const Fail& fail) {
    std::size_t offset = 0;
    while (offset < length) {
        // offset never passes length, so this subtraction cannot wrap.
        if (length - offset < 4)
            return fail(std::string(what) + " header past its " + within);
        const std::uint8_t type = data[offset];
        const std::size_t itemLength = bigEndian16(data + offset + 2);
        // Compared by subtraction, so that a large itemLength cannot push a sum past the end
        // unnoticed. With 10 bytes left, 4 go to the header: a length of 6 fits, 7 fails.
        if (itemLength > length - offset - 4)
            return fail(std::string(what) + " " + std::to_string(type) + " past its " + within);
        // A take that refuses has reported its own reason, so fail is not called as well.
        if (!take(type, data + offset + 4, itemLength))
            return false;
        offset += 4 + itemLength;
    }
    // Also reached at once for empty data, which counts as well formed.
    return true;
}

/// Writes an item or sub-item: type, reserved byte, 16-bit length and the text.
void writeTextItem(ExpandBuffer& pdu, std::uint8_t type, const std::string& text) {
    pdu.writeByte(type);
    pdu.writeByte(0);
    pdu.writeUShort(0);
    // Taken behind the length field, since patchLength16 is given the position where the counted
    // bytes begin.
    const std::size_t start = pdu.size();
    pdu.write(text.data(), text.size());
    pdu.patchLength16(start, false);
}

/// Starts an item whose length is filled in later; returns the position behind the length.
std::size_t beginItem(ExpandBuffer& pdu, std::uint8_t type) {
    pdu.writeByte(type);
    pdu.writeByte(0);
    pdu.writeUShort(0);
    return pdu.size();
}

/// Starts a P-DATA-TF PDU; returns the position behind its length, filled in later.
std::size_t beginPDataPdu(ExpandBuffer& pdu) {
    pdu.writeByte(0x04);
    pdu.writeByte(0);
    pdu.writeULong(0);
    return pdu.size();
}

/// Starts a presentation data value of the context with its message control header; returns the
/// position behind its length, filled in later.
std::size_t beginPdv(ExpandBuffer& pdu, std::uint8_t contextId, std::uint8_t control) {
    pdu.writeULong(0);
    // Taken before the context ID and the control byte, because the length of a presentation data
    // value counts both.
    const std::size_t start = pdu.size();
    pdu.writeByte(contextId);
    pdu.writeByte(control);
    return start;
}

/// A 10-byte A-RELEASE-RQ or A-ABORT.
void writeShortPdu(ExpandBuffer& pdu, std::uint8_t type, std::uint8_t source, std::uint8_t reason) {
    pdu.writeByte(type);
    pdu.writeByte(0);
    // The length counts the four bytes that follow it; with the six of the header that makes 10.
    pdu.writeULong(4);
    pdu.writeByte(0);
    pdu.writeByte(0);
    pdu.writeByte(source);
    pdu.writeByte(reason);
}

} // namespace

DIMSESCU::DIMSESCU(LogWriter* logger, const CTagDic* dictionary, const std::string& callingAE,
                   const std::string& calledAE, const std::string& host, int port)
    : DIMSE(logger, dictionary), m_callingAE(callingAE), m_calledAE(calledAE), m_host(host), m_port(port) {}

std::string DIMSESCU::peerText() const {
    return "\n SCP: " + m_calledAE + "(" + m_host + ":" + std::to_string(m_port) + ")";
}

// PS3.5 forbids an AE title of blanks only, which padding an empty title would send.
bool DIMSESCU::hasCallingAE() {
    if (m_callingAE.find_first_not_of(' ') != std::string::npos)
        return true;
    const std::string text = "No calling AE title: the association is not requested." + peerText();
    if (m_logger)
        m_logger->write(LOG_ERROR, text);
    setStatus(kDimseConnectFailed, text);
    return false;
}

bool DIMSESCU::run(platform::ipc::WindowHandle notifyWindow, std::uint32_t maxPduLength, int connectTimeoutMs,
                   int receiveTimeoutMs, bool dump, bool nonBlocking) {
    // Set before the first setStatus(), which would otherwise not reach the window.
    m_notifyWindow = notifyWindow;
    setStatus(kDimseConnecting, std::string());
    bool result = false;
    if (hasCallingAE()) {
        if (dump)
            openDumpLog();
        if (connect(m_host, m_port, connectTimeoutMs, nonBlocking))
            result = exchange(maxPduLength, receiveTimeoutMs);
    }
    // Reached on success and on each failure above. The end is announced after the close, so the
    // window hears of it when the connection is already gone.
    close();
    notifyEnd();
    return result;
}

bool DIMSESCU::runOn(int fd, std::uint32_t maxPduLength, int receiveTimeoutMs) {
    setStatus(kDimseConnecting, std::string());
    // The order matters: without a calling title the descriptor is not attached, and without a
    // connection nothing is sent.
    const bool result = hasCallingAE() && attach(fd) && exchange(maxPduLength, receiveTimeoutMs);
    close();
    return result;
}

bool DIMSESCU::exchange(std::uint32_t maxPduLength, int receiveTimeoutMs) {
    // The whole answer is bounded too: the silence time-out starts again with every byte.
    startAnswerBound();
    if (!sendAssociateRQ(maxPduLength))
        return false;
    // A receive() that succeeds is not enough: the result is true just when the status says
    // completed, which onReleaseRP() sets.
    if (receive(receiveTimeoutMs))
        return getStatus() == kDimseCompleted;
    // The conversation broke off after the request went out, so the peer is told; the result is
    // false whether or not the abort gets through.
    sendAbort(0);
    return false;
}

void DIMSESCU::notifyEnd() {
    if (m_notifyWindow)
        platform::ipc::postMessage(m_notifyWindow, platform::ipc::WM_USER + 37, 0, 0);
}

void DIMSESCU::setStatus(int code, const std::string& text) {
    // The base class goes first, because the message carries neither code nor text: a window that
    // asks for the status on receiving it must find the new one.
    DIMSE::setStatus(code, text);
    if (m_notifyWindow)
        platform::ipc::sendMessage(m_notifyWindow, platform::ipc::WM_USER + 36, 0, 0);
}

bool DIMSESCU::sendAssociateRQ(std::uint32_t maxPduLength) {
    setStatus(kDimseAssociating, std::string());
    m_ownMaxPduLength = maxPduLength;
    ExpandBuffer pdu(true, 4096);
    pdu.writeByte(0x01);
    pdu.writeByte(0);
    pdu.writeULong(0);
    const std::size_t pduStart = pdu.size();
    pdu.writeUShort(0x0001);
    pdu.writeUShort(0);
    pdu.writeFixedString(m_calledAE, 16);
    pdu.writeFixedString(m_callingAE, 16);
    // Reserved bytes. The fixed fields thus take 2 + 2 + 16 + 16 + 32 = 68 bytes, as many as
    // onAssociateAC() skips in the answer.
    pdu.writeFill(32, 0);
    writeTextItem(pdu, 0x10, uids::kDICOMApplicationContext);
    for (const auto& context : m_contexts.contexts()) {
        // Each context is one item with nested sub-items: a single abstract syntax, then its
        // transfer syntaxes. Its length can be patched only after the last of them.
        const std::size_t itemStart = beginItem(pdu, 0x20);
        pdu.writeByte(context->id);
        pdu.writeFill(3, 0);
        writeTextItem(pdu, 0x30, context->abstractSyntax);
        for (const std::string& syntax : context->transferSyntaxes)
            writeTextItem(pdu, 0x40, syntax);
        pdu.patchLength16(itemStart, false);
    }
    const std::size_t userStart = beginItem(pdu, 0x50);
    beginItem(pdu, 0x51);
    pdu.writeULong(maxPduLength);
    // The value just written is four bytes long, so size() - 4 is the position behind the length,
    // and the one beginItem() returned is not needed.
    pdu.patchLength16(pdu.size() - 4, false);
    writeTextItem(pdu, 0x52, m_implementationClassUID);
    // The asynchronous operations window: the number of operations invoked, where DICOM reads 0 as
    // unlimited, then the number performed.
    const std::size_t window = beginItem(pdu, 0x53);
    pdu.writeUShort(0);
    pdu.writeUShort(1);
    pdu.patchLength16(window, false);
    writeTextItem(pdu, 0x55, m_implementationVersionName);
    // The enclosing lengths come last, the item before the PDU, since they count all that was
    // nested in them.
    pdu.patchLength16(userStart, false);
    pdu.patchLength32(pduStart, false);
    return sendLogged(pdu, "Associate sended", "Associate send error.");
}

bool DIMSESCU::sendLogged(const ExpandBuffer& pdu, const char* sentText, const char* failedText) {
    const bool sent = send(pdu);
    if (m_logger) {
        if (sent)
            m_logger->write(LOG_DEBUG, sentText + peerText());
        else
            m_logger->write(LOG_ERROR, failedText + peerText());
    }
    return sent;
}

bool DIMSESCU::onAssociateAC(const std::uint8_t* body, std::size_t length) {
    // Forgets what an earlier answer left. Zero remains if this one has no user information item,
    // and sendMessage() then does not split the data.
    m_peerMaxPduLength = 0;
    m_peerImplementationClassUID.clear();
    m_peerImplementationVersionName.clear();
    std::string rejected;
    const auto badPdu = [this](const std::string& fault) { return failBadPdu(fault); };
    const auto takeItem = [&](std::uint8_t type, const std::uint8_t* value, std::size_t itemLength) {
        if (type == 0x50)
            return parseUserInformation(value, itemLength);
        // Other items, such as the application context, are passed over and do not fail the
        // answer.
        if (type != 0x21)
            return true;
        if (itemLength < 4)
            return failBadPdu("presentation context item too short");
        // The item holds the context ID at 0 and the result at 2; an ID that was not proposed is
        // ignored.
        if (Context* context = m_contexts.findById(value[0])) {
            context->result = value[2];
            context->acceptedTransferSyntax.clear();
            if (value[2] != 0) {
                rejected += (rejected.empty() ? "" : ", ") + context->abstractSyntax;
            } else if (itemLength >= 8) {
                // The transfer syntax sub-item starts at 4, so its length is at 6 and its text at
                // 8. In an item of 25 bytes a text of 17 just fits; 18 would run past it.
                const std::size_t syntaxLength = bigEndian16(value + 6);
                if (syntaxLength > itemLength - 8)
                    return failBadPdu("transfer syntax sub-item past its item");
                context->acceptedTransferSyntax = pduText(value + 8, syntaxLength);
            }
        }
        return true;
    };
    // The length test keeps the subtraction from wrapping on a short body.
    if (length > kAssociateAcFixedBytes &&
        !walkPduItems(body + kAssociateAcFixedBytes, length - kAssociateAcFixedBytes, "association item",
                      "PDU", takeItem, badPdu))
        return false;
    // Checked after the walk, so that the text names all refused classes. One refused context is
    // enough to fail the association, even if others were accepted.
    if (!rejected.empty()) {
        const std::string text = "Associate rejected." + peerText() + "\n Rejected SOP Class: " + rejected;
        if (m_logger)
            m_logger->write(LOG_ERROR, text);
        setStatus(kDimseRejected, text);
        return false;
    }
    if (m_logger)
        m_logger->write(LOG_DEBUG, "Associate accepted." + peerText());
    return true;
}

bool DIMSESCU::parseUserInformation(const std::uint8_t* value, std::size_t length) {
    const auto takeSubItem = [this](std::uint8_t type, const std::uint8_t* sub, std::size_t subLength) {
        // The lowest bit is cleared to keep the limit even: 16383 becomes 16382, and the pieces of
        // 16376 bytes cut from it are even too, as DICOM asks of fragments.
        if (type == 0x51 && subLength >= 4)
            m_peerMaxPduLength = dimsescuBigEndian32(sub) & ~1u;
        else if (type == 0x52)
            m_peerImplementationClassUID = pduText(sub, subLength);
        else if (type == 0x55)
            m_peerImplementationVersionName = pduText(sub, subLength);
        return true;
    };
    if (!walkPduItems(value, length, "user information sub-item", "item", takeSubItem,
                      [this](const std::string& fault) { return failBadPdu(fault); }))
        return false;
    // A peer that states no limit, or 0 for unlimited, is held to 32768 bytes, so large data sets
    // are still split.
    if (m_peerMaxPduLength == 0)
        m_peerMaxPduLength = 0x8000;
    return true;
}

// A requester never grants the peer's release request; the association ends with a status that
// says why instead of the one of the request in progress.
bool DIMSESCU::onReleaseRQ() {
    return failBadPdu("A-RELEASE-RQ from the peer");
}

bool DIMSESCU::onReleaseRP() {
    // The one place here that sets the completed status, on which the result of exchange()
    // depends.
    setStatus(kDimseCompleted, std::string());
    return true;
}

bool DIMSESCU::sendPDataPdu(std::uint8_t contextId, std::uint8_t control, const std::uint8_t* bytes,
                            std::size_t count) {
    ExpandBuffer pdu(true, 4096);
    const std::size_t pduStart = beginPDataPdu(pdu);
    // The two lengths nest: 100 bytes of data give 102 for the data value and 106 for the PDU.
    const std::size_t pdvStart = beginPdv(pdu, contextId, control);
    pdu.write(bytes, count);
    pdu.patchLength32(pdvStart, true);
    pdu.patchLength32(pduStart, true);
    return send(pdu);
}

bool DIMSESCU::sendMessage(std::uint8_t contextId, SFCommand* command, const ExpandBuffer* dataSet) {
    // No command means nothing to send, which counts as success.
    if (!command)
        return true;
    startMessageBound();
    ExpandBuffer pdu(true, 4096);
    const std::size_t pduStart = beginPDataPdu(pdu);
    // In the control byte bit 0 marks a command and bit 1 the last fragment: 0x03 is a whole
    // command, 0x02 the last piece of data, 0x00 a piece with more to come.
    const std::size_t commandStart = beginPdv(pdu, contextId, 0x03);
    command->write(pdu, 0);
    pdu.patchLength32(commandStart, true);
    if (!dataSet) {
        pdu.patchLength32(pduStart, true);
        return send(pdu);
    }
    const std::size_t dataLength = dataSet->size();
    // Small data travel in the command's PDU; the 6 are the second data value's length, context ID
    // and control byte. With a limit of 16384 and 200 bytes written so far, 16177 bytes still fit
    // and 16178 do not.
    if (pdu.size() + dataLength + 6 < m_peerMaxPduLength) {
        const std::size_t dataStart = beginPdv(pdu, contextId, 0x02);
        pdu.write(dataSet->getData(), dataLength);
        pdu.patchLength32(dataStart, true);
        pdu.patchLength32(pduStart, true);
        return send(pdu);
    }
    pdu.patchLength32(pduStart, true);
    if (!send(pdu))
        return false;
    // Without a peer maximum (no user information in the answer) the data go in one PDU.
    const std::size_t piece = m_peerMaxPduLength > 6 ? m_peerMaxPduLength - 6 : dataLength;
    std::size_t offset = 0;
    // The body runs at least once, so an empty data set still sends one data value marked as last.
    do {
        const std::size_t count = std::min(piece, dataLength - offset);
        const bool last = offset + count >= dataLength;
        if (!sendPDataPdu(contextId, last ? 0x02 : 0x00, dataSet->getData() + offset, count))
            return false;
        offset += count;
    } while (offset < dataLength);
    return true;
}

bool DIMSESCU::release() {
    ExpandBuffer pdu(true, 16);
    // This just asks; the association counts as completed once the peer's answer reaches
    // onReleaseRP().
    writeShortPdu(pdu, 0x05, 0, 0);
    return sendLogged(pdu, "Sended release request.", "Failed to send release request.");
}

bool DIMSESCU::sendAbort(std::uint8_t reason) {
    ExpandBuffer pdu(true, 16);
    // Source 0 names the service user, not the protocol layer, as the one that aborts.
    writeShortPdu(pdu, 0x07, 0, reason);
    return send(pdu);
}
