#pragma once

// The checks a record stream from an untrusted server goes through: the tagged records are read
// as a result handler reads them, and only the reader's own failure may come out.

#include <algorithm>
#include <cstdint>
#include <string>

#include "core/streams/MemZubStream.h"
#include "server/ZubHandler.h"

namespace fuzzharness {

/// Takes every record as the result handlers do: fields and texts as text, a part of each binary
/// payload as bytes (the reader skips what a hook leaves).
class RecordingHandler : public ZubHandler {
public:
    void onRowBegin() override { ++m_rows; }
    void onField(ZubStream& stream, std::int32_t length) override { m_text = readText(stream, length); }
    void onHeaderData(ZubStream& stream, std::int32_t length) override { m_text = readText(stream, length); }
    void onLutData(ZubStream& stream, std::int32_t length) override { readSome(stream, length, 4); }
    void onAnnotationData(ZubStream& stream, std::int32_t length) override {
        m_text = readText(stream, length);
    }
    void onPixelData(ZubStream& stream, std::int32_t length) override { readSome(stream, length, 2); }

private:
    void readSome(ZubStream& stream, std::int32_t length, std::int32_t divisor) {
        std::uint8_t buffer[256];
        const std::int32_t wanted = std::min<std::int32_t>(length / divisor, sizeof buffer);
        if (wanted > 0) {
            readBytes(stream, buffer, static_cast<std::size_t>(wanted));
        }
    }

    int m_rows = 0;
    std::string m_text;
};

/// 0 when every invariant held; otherwise the number of the one broken. The first byte chooses
/// the server's code page; the rest is the answer.
inline int runRecordStreamInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    static const char* const kCodePages[] = {"UTF-8", "CP932", "ISO-8859-1", "TIS-620"};
    const std::size_t length = size - 1;
    for (int pass = 0; pass < 2; ++pass) {
        MemZubStream stream;
        stream.attach(data + 1, length);
        RecordingHandler records;
        ExecSQLHandler statement;
        ZubHandler& handler = pass == 0 ? static_cast<ZubHandler&>(records) : statement;
        handler.setServerCodePage(kCodePages[data[0] % 4]);
        try {
            handler.parse(stream);
        } catch (const ZubReadException&) {
            // a refused answer: the one failure the reader gives
        }
        if (stream.getPosition() > length) {
            return 1; // a reader never claims bytes that do not exist
        }
    }
    return 0;
}

} // namespace fuzzharness
