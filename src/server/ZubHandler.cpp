#include "server/ZubHandler.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "core/streams/MemZubStream.h"
#include "platform/os/Cp932Table.h"
#include "server/ServerMessages.h"
#include "server/ServerText.h"
#include "server/internal/ZubRecordReader.h"

namespace {

using zub_records::kEndedEarly;
using zub_records::kTagField;
constexpr std::uint8_t kTagFileNotFound = 0xF2;
constexpr std::uint8_t kTagError = 0xFF;
constexpr const char* kNoErrorText = "the server reported an error without a text";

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
    return textOf(bytes);
}

std::string ZubHandler::textOf(std::string_view bytes) const {
    std::string converted;
    const std::string_view text = textFromCodePage(bytes.substr(0, bytes.find('\0')), converted);
    if (text.data() == converted.data()) {
        converted.resize(text.size()); // the text is the front of the room
        return converted;
    }
    return std::string(text);
}

std::string_view ZubHandler::textFromCodePage(std::string_view bytes, std::string& out) const {
    if (isPlainAscii(bytes))
        return bytes;
    if (!m_converter)
        makeConverter();
    // The table itself, per field: cheaper than a converter call, which would find it too. The
    // text goes into the front of out's room, which only grows (no fill of the room per field).
    if (m_table != nullptr) {
        const std::size_t room = platform::Cp932Table::roomFor(bytes.size());
        if (out.size() < room)
            out.resize(room);
        if (const std::size_t written = m_table->decodeInto(bytes, out.data());
            written != platform::Cp932Table::kRefused)
            return std::string_view(out.data(), written);
    }
    m_converter->convert(bytes, out);
    return out;
}

void ZubHandler::makeConverter() const {
    // As util::ansiToUtf8: no code page means the internal one, an unknown one gives nothing.
    // The converter is dropped when the code page changes, so that a text costs no comparison
    // of code page names.
    static const std::string internal = platform::kInternalCodePage;
    const std::string& from = m_codePage.empty() ? internal : m_codePage;
    m_table = platform::Cp932Table::find(from);
    // Where the table is tried here, the converter is only the way for what it lacks.
    m_converter = std::make_unique<platform::CodePageConverter>(
        from, platform::kInternalCodePage, m_table ? platform::Lookup::SystemOnly : platform::Lookup::Table);
}

std::size_t ZubHandler::decodeByNewTable(std::string_view bytes, char* room, bool beforeZero) const {
    if (!m_converter)
        makeConverter();
    return m_table == nullptr ? kNotByTable : decodeByTable(bytes, room, beforeZero);
}

bool ZubHandler::convertsByTable() const {
    return platform::Cp932Table::find(m_codePage) != nullptr;
}

void ZubHandler::dispatchPayload(std::uint8_t tag, ZubStream& stream, std::uint32_t length) {
    // Lengths travel to the hooks as signed 32-bit values.
    if (length > 0x7FFFFFFFu)
        throwServerMessage(kMsgInvalidTagLength);
    PayloadStream payload(stream, length);
    const auto signedLength = static_cast<std::int32_t>(length);
    switch (tag) {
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

void ZubHandler::onFieldBytes(std::string_view bytes) {
    MemZubStream payload;
    payload.attach(bytes.data(), bytes.size());
    onField(payload, static_cast<std::int32_t>(bytes.size()));
}

void ZubHandler::onEmptyFields(int count) {
    // A view of no bytes that still points somewhere, as a field cut from the read-ahead does:
    // a hook may hand its data to memcpy.
    const std::string_view empty("", 0);
    for (int i = 0; i < count; ++i)
        onFieldBytes(empty);
}

void ZubHandler::dispatchRecord(std::uint8_t tag, std::uint32_t length, RecordReader& reader) {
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
    case kTagField:
        // Lengths travel to the hooks as signed 32-bit values.
        if (length > 0x7FFFFFFFu)
            throwServerMessage(kMsgInvalidTagLength);
        onFieldBytes(reader.bytes(length, m_fieldPieces));
        break;
    case 0x06:
    case 0x07:
    case 0x08:
    case 0x11:
        dispatchPayload(tag, reader, length);
        break;
    case kTagFileNotFound:
        throwServerMessage(kMsgFileNotFound);
    case kTagError:
        if (length > 0x7FFFFFFFu)
            throwServerMessage(kMsgInvalidTagLength);
        throw ZubReadException(textOf(reader.bytes(length, m_fieldPieces)));
    default:
        throw ZubReadException(serverMessage(kMsgUnexpectedTag, tag));
    }
}

void ZubHandler::parse(ZubStream& stream) {
    parseRecords(*this, stream);
}

ExecSQLHandler::~ExecSQLHandler() = default;

// Only the answer's first record is read: an error record leaves its text (a fixed one when the
// server gave none), the missing-template record the base's missing-file text; anything else,
// and an answer without a byte, is success.
void ExecSQLHandler::parse(ZubStream& stream) {
    m_errorText.clear();
    std::uint8_t tag = 0;
    // An answer without a byte is the server's plain success.
    if (stream.read(&tag, 1) == 0)
        return;
    // A missing template ran nothing: report it, not success.
    if (tag == kTagFileNotFound) {
        m_errorText = serverMessage(kMsgFileNotFound);
        return;
    }
    if (tag != kTagError)
        return;
    const std::uint32_t length = readLength(stream);
    if (length > 0x7FFFFFFFu)
        throwServerMessage(kMsgInvalidTagLength);
    m_errorText = readText(stream, static_cast<std::int32_t>(length));
    // An error record is a failure even when the server wrote no words into it.
    if (m_errorText.empty())
        m_errorText = kNoErrorText;
}
