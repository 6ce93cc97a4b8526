#include "server/ZubHandler.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "server/ServerMessages.h"
#include "server/ServerText.h"

namespace {

constexpr const char* kEndedEarly = "the answer of the server ended before its end record";

/// The payload of one record as a stream of its own: a hook can read no further than its
/// length, and the parser skips what the hook leaves.
class PayloadStream : public ZubStream {
public:
    PayloadStream(ZubStream& source, std::uint32_t length)
        : ZubStream(source.getSwap()), m_source(source), m_length(length) {}

    bool isSeekable() const override { return false; }
    bool isReadOnly() const override { return true; }
    std::size_t read(void* buffer, std::size_t count) override {
        const std::size_t wanted = std::min<std::uint64_t>(count, m_length - m_read);
        if (wanted == 0)
            return 0;
        const std::size_t got = m_source.read(buffer, wanted);
        m_read += got;
        return got;
    }
    void write(const void*, std::size_t) override {
        throw ZubReadException("an answer of the server is read-only");
    }
    std::uint64_t getLength() override { return m_length; }
    bool seek(std::int64_t, int) override { return false; }
    std::uint64_t getPosition() override { return m_read; }
    void setPosition(std::uint64_t) override {}

    /// Reads and drops what the hook left; throws when the answer ends first.
    void skipRest() {
        char buffer[4096];
        while (m_read < m_length) {
            if (read(buffer, sizeof buffer) == 0)
                throw ZubReadException(kEndedEarly);
        }
    }

private:
    ZubStream& m_source;
    std::uint64_t m_length;
    std::uint64_t m_read = 0;
};

std::uint8_t readTag(ZubStream& stream) {
    std::uint8_t tag = 0;
    ZubHandler::readBytes(stream, &tag, 1);
    return tag;
}

} // namespace

ZubHandler::~ZubHandler() = default;

void ZubHandler::readBytes(ZubStream& stream, void* buffer, std::size_t count) {
    auto* out = static_cast<char*>(buffer);
    while (count > 0) {
        const std::size_t got = stream.read(out, count);
        if (got == 0)
            throw ZubReadException(kEndedEarly);
        out += got;
        count -= got;
    }
}

std::uint32_t ZubHandler::readLength(ZubStream& stream) {
    std::uint32_t value = 0;
    for (int i = 0; i < 5; ++i) {
        std::uint8_t byte = 0;
        readBytes(stream, &byte, 1);
        value = value * 128 + (byte & 0x7F);
        if ((byte & 0x80) == 0)
            return value;
    }
    throwServerMessage(kMsgInvalidTagLength);
}

std::string ZubHandler::readText(ZubStream& stream, std::int32_t length) const {
    if (length < 0)
        throw ZubReadException(serverMessage(kMsgInvalidTagLength));
    // Read in pieces, so that a length larger than the answer fails when the bytes run out
    // instead of reserving it all first.
    std::string bytes;
    char buffer[8192];
    std::size_t left = static_cast<std::size_t>(length);
    while (left > 0) {
        const std::size_t piece = std::min(left, sizeof buffer);
        readBytes(stream, buffer, piece);
        bytes.append(buffer, piece);
        left -= piece;
    }
    const auto zero = bytes.find('\0');
    if (zero != std::string::npos)
        bytes.resize(zero);
    return textFromServer(bytes, m_codePage);
}

void ZubHandler::dispatchPayload(std::uint8_t tag, ZubStream& stream, std::uint32_t length) {
    // Lengths travel to the hooks as signed 32-bit values.
    if (length > 0x7FFFFFFFu)
        throwServerMessage(kMsgInvalidTagLength);
    PayloadStream payload(stream, length);
    const auto signedLength = static_cast<std::int32_t>(length);
    switch (tag) {
    case 0x05:
        onField(payload, signedLength);
        break;
    case 0x06:
        onHeaderData(payload, signedLength);
        break;
    case 0x07:
        onLutData(payload, signedLength);
        break;
    case 0x08:
        onAnnotationData(payload, signedLength);
        break;
    default:
        onPixelData(payload, signedLength);
        break;
    }
    payload.skipRest();
}

void ZubHandler::parse(ZubStream& stream) {
    for (std::uint8_t tag = readTag(stream); tag != 0x02; tag = readTag(stream)) {
        const std::uint32_t length = readLength(stream);
        switch (tag) {
        case 0x01:
            onResultBegin();
            break;
        case 0x03:
            onRowBegin();
            break;
        case 0x04:
            onRowEnd();
            break;
        case 0x05:
        case 0x06:
        case 0x07:
        case 0x08:
        case 0x11:
            dispatchPayload(tag, stream, length);
            break;
        case 0xF2:
            throwServerMessage(kMsgFileNotFound);
        case 0xFF: {
            if (length > 0x7FFFFFFFu)
                throwServerMessage(kMsgInvalidTagLength);
            throw ZubReadException(readText(stream, static_cast<std::int32_t>(length)));
        }
        default:
            throw ZubReadException(serverMessage(kMsgUnexpectedTag, tag));
        }
    }
    onResultEnd();
}

ExecSQLHandler::~ExecSQLHandler() = default;

void ExecSQLHandler::parse(ZubStream& stream) {
    m_errorText.clear();
    if (readTag(stream) != 0xFF)
        return;
    const std::uint32_t length = readLength(stream);
    if (length > 0x7FFFFFFFu)
        throwServerMessage(kMsgInvalidTagLength);
    m_errorText = readText(stream, static_cast<std::int32_t>(length));
}
