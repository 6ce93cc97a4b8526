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

namespace {

constexpr std::uint8_t kTagField = 0x05;
constexpr std::uint8_t kTagFileNotFound = 0xF2;
constexpr std::uint8_t kTagError = 0xFF;
constexpr const char* kEndedEarly = "the answer of the server ended before its end record";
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

/// The answer read ahead a block at a time, so that tags, lengths and fields are cut from memory
/// instead of a stream call each; the blocks of an answer that lends them (one in memory, the
/// read-ahead of a file or download) are cut where they lie. A payload hook reads through it as
/// through the answer; when the parse ends, a seekable answer gets back what was read ahead.
class ZubHandler::RecordReader : public ZubStream {
public:
    explicit RecordReader(ZubStream& source) : ZubStream(source.getSwap()), m_source(source) {}
    ~RecordReader() override {
        const std::size_t held = this->held();
        if (held > 0 && m_source.isSeekable())
            m_source.seek(-static_cast<std::int64_t>(held), 1);
    }

    bool isSeekable() const override { return false; }
    bool isReadOnly() const override { return true; }
    std::size_t read(void* buffer, std::size_t count) override {
        if (held() == 0)
            return m_source.read(buffer, count);
        const std::size_t n = std::min(count, held());
        std::memcpy(buffer, m_at, n);
        m_at += n;
        // The rest from the answer behind the read-ahead: a hook that reads a payload at once
        // gets all of it, not only the part that the read-ahead happened to hold.
        return n == count ? n : n + m_source.read(static_cast<char*>(buffer) + n, count - n);
    }
    void write(const void*, std::size_t) override {
        throw ZubReadException("an answer of the server is read-only");
    }
    std::uint64_t getLength() override { return m_source.getLength(); }
    bool seek(std::int64_t, int) override { return false; }
    std::uint64_t getPosition() override { return m_source.getPosition() - held(); }
    void setPosition(std::uint64_t) override {}

    std::uint8_t nextByte() {
        if (m_at == m_end && !fill())
            throw ZubReadException(kEndedEarly);
        return *m_at++;
    }

    /// The length of a record, as readLength reads it.
    std::uint32_t length() {
        // Most lengths are one byte that lies in the read-ahead.
        if (m_at != m_end && (*m_at & 0x80) == 0)
            return *m_at++;
        std::uint32_t value = 0;
        for (int i = 0; i < kMaxLengthBytes; ++i) {
            const std::uint8_t byte = nextByte();
            value = value * 128 + (byte & 0x7Fu);
            if ((byte & 0x80) == 0)
                return value;
        }
        throwServerMessage(kMsgInvalidTagLength);
    }

    /// The next count bytes: a view of the read-ahead when they lie in it, else put together in
    /// pieces (which grow only as bytes arrive, whatever the length claims).
    std::string_view bytes(std::uint32_t count, std::string& pieces) {
        return holds(count) ? take(count) : gathered(count, pieces);
    }
    bool holds(std::uint32_t count) const { return held() >= count; }
    /// Steps over the empty field records (tag, zero length) that follow in the read-ahead;
    /// how many.
    int skipEmptyFields() {
        const std::uint8_t* const at = afterEmptyFields(m_at, m_end);
        const int count = static_cast<int>((at - m_at) / 2);
        m_at = at;
        return count;
    }
    /// Hands the field records that lie whole in the read-ahead behind a one-byte length to
    /// the handler's field hooks (a run of empty ones at once), up to the first other record.
    /// Nearly every record of an answer is one: the place stays in registers across the hooks,
    /// which see their bytes alone (it is noted before each, for a hook that throws).
    void passFields(ZubHandler& handler) {
        const std::uint8_t* at = m_at;
        const std::uint8_t* const end = m_end;
        while (end - at >= 2 && at[0] == kTagField && (at[1] & 0x80) == 0) {
            const std::uint8_t length = at[1];
            if (length == 0) {
                const std::uint8_t* const run = at;
                at = afterEmptyFields(at + 2, end);
                m_at = at;
                handler.onEmptyFields(static_cast<int>((at - run) / 2));
                continue;
            }
            if (end - (at + 2) < length)
                break;
            const std::string_view field(reinterpret_cast<const char*>(at + 2), length);
            at += 2 + length;
            m_at = at;
            handler.onFieldBytes(field);
        }
        m_at = at;
    }
    /// The next count bytes, which the read-ahead holds.
    std::string_view take(std::uint32_t count) {
        const std::string_view view(reinterpret_cast<const char*>(m_at), count);
        m_at += count;
        return view;
    }

private:
    static constexpr int kMaxLengthBytes = 5;
    /// Below the block a buffered file stream reads at once, so that a read returns what one
    /// arrival brought instead of waiting for a whole block.
    static constexpr std::size_t kReadAhead = 32768;

    std::size_t held() const { return static_cast<std::size_t>(m_end - m_at); }

    /// Where the empty field records (tag, zero length) from at end, within the bytes to end.
    static const std::uint8_t* afterEmptyFields(const std::uint8_t* at, const std::uint8_t* end) {
        // Runs are long (most fields of a search answer are empty): four at a time, compared as
        // one word; in the word that ends the run, the records before the first that differs
        // are the zero pairs of bytes below its lowest set bit.
        static constexpr std::uint8_t kFourEmpty[] = {kTagField, 0, kTagField, 0, kTagField, 0, kTagField, 0};
        static_assert(std::endian::native == std::endian::little, "the first byte is the lowest");
        std::uint64_t fourEmpty = 0;
        std::memcpy(&fourEmpty, kFourEmpty, sizeof fourEmpty);
        while (end - at >= 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, at, sizeof word);
            if (const std::uint64_t differs = word ^ fourEmpty; differs != 0)
                return at + std::countr_zero(differs) / 16 * 2;
            at += 8;
        }
        while (end - at >= 2 && std::memcmp(at, kFourEmpty, 2) == 0)
            at += 2;
        return at;
    }

    /// bytes for a field that runs past the read-ahead.
    std::string_view gathered(std::uint32_t count, std::string& pieces) {
        pieces.assign(reinterpret_cast<const char*>(m_at), held());
        m_at = m_end;
        char buffer[8192];
        for (std::size_t left = count - pieces.size(); left > 0;) {
            const std::size_t piece = std::min(left, sizeof buffer);
            readBytes(m_source, buffer, piece);
            pieces.append(buffer, piece);
            left -= piece;
        }
        return pieces;
    }

    bool fill() {
        // Bytes the answer lends are parsed where they lie, without a copy into the read-ahead.
        if (const std::string_view lent = m_source.lendBytes(); !lent.empty()) {
            m_at = reinterpret_cast<const std::uint8_t*>(lent.data());
            m_end = m_at + lent.size();
            return true;
        }
        const std::size_t n = m_source.read(m_buffer, sizeof m_buffer);
        m_at = m_buffer;
        m_end = m_buffer + n;
        return n > 0;
    }

    ZubStream& m_source;
    std::uint8_t m_buffer[kReadAhead];
    const std::uint8_t* m_at = m_buffer;
    const std::uint8_t* m_end = m_buffer;
};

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
    {
        auto reader = std::make_unique<RecordReader>(stream);
        for (;;) {
            reader->passFields(*this);
            const std::uint8_t tag = reader->nextByte();
            if (tag == 0x02)
                break;
            const std::uint32_t length = reader->length();
            // A field the read-ahead held in part, or behind a longer length, goes to its hook
            // here when it is whole now; empty ones go in runs.
            if (tag == kTagField && length == 0)
                onEmptyFields(1 + reader->skipEmptyFields());
            else if (tag == kTagField && reader->holds(length))
                onFieldBytes(reader->take(length));
            else
                dispatchRecord(tag, length, *reader);
        }
    }
    onResultEnd();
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
