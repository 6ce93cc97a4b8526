#pragma once

// The record stream's reader and parse loop, for the handlers whose field hooks the loop calls
// as their own (ZubHandler::parseRecords).

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "core/streams/ZubStream.h"
#include "server/ServerMessages.h"
#include "server/ZubHandler.h"

namespace zub_records {

inline constexpr std::uint8_t kTagField = 0x05;
inline constexpr std::uint8_t kTagEnd = 0x02;
inline constexpr const char* kEndedEarly = "the answer of the server ended before its end record";

} // namespace zub_records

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
        return n;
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
            throw ZubReadException(zub_records::kEndedEarly);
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
    template <typename Handler> void passFields(Handler& handler) {
        const std::uint8_t* at = m_at;
        const std::uint8_t* const end = m_end;
        while (end - at >= 2 && at[0] == zub_records::kTagField && (at[1] & 0x80) == 0) {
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
        static constexpr std::uint8_t kFourEmpty[] = {zub_records::kTagField, 0, zub_records::kTagField, 0,
                                                      zub_records::kTagField, 0, zub_records::kTagField, 0};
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

template <typename Handler> void ZubHandler::parseRecords(Handler& handler, ZubStream& stream) {
    {
        auto reader = std::make_unique<RecordReader>(stream);
        for (;;) {
            reader->passFields(handler);
            const std::uint8_t tag = reader->nextByte();
            if (tag == zub_records::kTagEnd)
                break;
            const std::uint32_t length = reader->length();
            // A field the read-ahead held in part, or behind a longer length, goes to its hook
            // here when it is whole now; empty ones go in runs.
            if (tag == zub_records::kTagField && length == 0)
                handler.onEmptyFields(1 + reader->skipEmptyFields());
            else if (tag == zub_records::kTagField && reader->holds(length))
                handler.onFieldBytes(reader->take(length));
            else
                handler.ZubHandler::dispatchRecord(tag, length, *reader);
        }
    }
    handler.onResultEnd();
}
