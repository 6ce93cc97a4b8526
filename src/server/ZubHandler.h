#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/streams/ZubStream.h"
#include "platform/os/CodePage.h"
#include "platform/os/Cp932Table.h"
#include "server/ServerText.h"

namespace platform::net {
class HttpResponse;
}

/// Receives one answer of the image server. The base class reads the tagged record stream
/// (result begin 0x01, end 0x02, row begin 0x03, row end 0x04, field 0x05, header 0x06, look-up
/// table 0x07, annotations 0x08, pixels 0x11, file not found 0xF2, error 0xFF; each record but
/// the end one carries a length of 1 to 5 bytes) and calls one hook per record. A payload hook
/// sees a view of exactly its payload; what it leaves unread is skipped.
class ZubHandler {
public:
    virtual ~ZubHandler();

    /// Reads the stream to its end record. Throws ZubReadException for an error record, a
    /// missing file, an unknown tag, a bad length, an answer that ends early or a hook's failure.
    virtual void parse(ZubStream& stream);
    virtual void onResultBegin() {}
    virtual void onRowBegin() {}
    virtual void onField(ZubStream& stream, std::int32_t length) {}
    /// A field record's whole payload, valid during the call. The default hands it to onField
    /// as a stream of its own; a handler that takes the bytes as they are overrides this.
    virtual void onFieldBytes(std::string_view bytes);
    /// A run of count empty field records, one after another (most fields of a search answer
    /// are empty). The default hands each to onFieldBytes.
    virtual void onEmptyFields(int count);
    virtual void onHeaderData(ZubStream& stream, std::int32_t length) {}
    virtual void onLutData(ZubStream& stream, std::int32_t length) {}
    virtual void onAnnotationData(ZubStream& stream, std::int32_t length) {}
    virtual void onPixelData(ZubStream& stream, std::int32_t length) {}
    virtual void onRowEnd() {}
    virtual void onResultEnd() {}
    /// Gets the open answer instead of a parse (raw files).
    virtual void onRawResponse(platform::net::HttpResponse& response) {}
    /// The most bytes the answer may bring (0: no bound): handlers that keep rows as records
    /// bound it, those of files and pixels take what comes.
    virtual std::uint64_t answerByteLimit() const { return 0; }

    /// The length of a record: 7 bits per byte, most significant first, 0x80 on every byte but
    /// the last; a fifth byte with 0x80 is refused.
    static std::uint32_t readLength(ZubStream& stream);
    /// length bytes as text up to the first zero byte, converted from the server's code page.
    std::string readText(ZubStream& stream, std::int32_t length) const;
    /// The same for bytes in hand: up to the first zero byte, converted from the code page.
    std::string textOf(std::string_view bytes) const;
    /// The bytes (cut at a zero byte by the caller) as UTF-8: ASCII as it is, other texts
    /// converted from the code page into out, whose room is reused (the text may be its front
    /// part only). The view stays valid until the next call.
    std::string_view textFromCodePage(std::string_view bytes, std::string& out) const;
    /// True when textFromCodePage converts the code page by a lookup table, one pass a text
    /// without a call into the system conversion.
    bool convertsByTable() const;
    /// textFromCodePage straight into room of roomByTable(bytes.size()) bytes where the code
    /// page converts by a lookup table: the bytes written, or kNotByTable when there is no table
    /// or the table refuses the bytes (the room then holds part of the text).
    /// With beforeZero, of the bytes before their first zero byte (all when there is none).
    /// Inline once the table is found: a search answer converts several fields of every row.
    std::size_t decodeByTable(std::string_view bytes, char* room, bool beforeZero = false) const {
        if (m_table == nullptr)
            return decodeByNewTable(bytes, room, beforeZero);
        const std::size_t written =
            beforeZero ? m_table->decodeBeforeZeroInto(bytes, room) : m_table->decodeInto(bytes, room);
        return written == platform::Cp932Table::kRefused ? kNotByTable : written;
    }
    static constexpr std::size_t roomByTable(std::size_t byteCount) {
        return platform::Cp932Table::roomFor(byteCount);
    }
    static constexpr std::size_t kNotByTable = static_cast<std::size_t>(-1);

    /// A failure the handler noted instead of throwing; the requester raises it after parsing.
    const std::string& getErrorText() const { return m_errorText; }
    void setErrorText(const std::string& text) { m_errorText = text; }
    /// The code page of the server's texts (iconv name); the requester sets it.
    /// Another code page drops the converter of the former one (made again at the next text).
    void setServerCodePage(const std::string& codePage) {
        if (codePage != m_codePage) {
            m_converter.reset();
            m_table = nullptr;
        }
        m_codePage = codePage;
    }
    const std::string& getServerCodePage() const { return m_codePage; }

    /// Reads exactly count bytes or throws ZubReadException (the answer ended early).
    static void readBytes(ZubStream& stream, void* buffer, std::size_t count);

protected:
    /// parse's loop, calling the field hooks as Handler's own: a handler that marks them final
    /// has them called directly, inline where the compiler sees fit, instead of through its
    /// table at every field (server/internal/ZubRecordReader.h).
    template <typename Handler> static void parseRecords(Handler& handler, ZubStream& stream);

    std::string m_errorText;

private:
    class RecordReader;
    /// Makes the converter of m_codePage (and finds its table) when a text first needs it.
    void makeConverter() const;
    /// decodeByTable before the table of the code page is looked for (or where it has none).
    std::size_t decodeByNewTable(std::string_view bytes, char* room, bool beforeZero) const;
    void dispatchPayload(std::uint8_t tag, ZubStream& stream, std::uint32_t length);
    void dispatchRecord(std::uint8_t tag, std::uint32_t length, RecordReader& reader);

    /// A field longer than the read-ahead, put together before its hook sees it.
    std::string m_fieldPieces;

    std::string m_codePage = kDefaultServerCodePage;
    /// The converter from m_codePage, made when a text first needs it: a lookup per field costs
    /// more than converting the field.
    mutable std::unique_ptr<platform::CodePageConverter> m_converter;
    /// The lookup table of m_codePage, where there is one (found with the converter).
    mutable const platform::Cp932Table* m_table = nullptr;
};

/// Handler of SQL statements that change data: an answer that begins with an error record
/// leaves its text as the error text; nothing else is read.
class ExecSQLHandler : public ZubHandler {
public:
    ~ExecSQLHandler() override;
    void parse(ZubStream& stream) override;
};
