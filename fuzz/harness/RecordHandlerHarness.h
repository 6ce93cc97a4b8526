#pragma once

// The checks an image server's answer goes through in the handlers that keep its rows as records:
// the operation log's rows and the keys of the annotated images. Only the reader's own refusal
// may come out, and what a handler kept must be whole.

#include <cstdint>
#include <string>
#include <vector>

#include "core/streams/MemZubStream.h"
#include "dialogs/LogData.h"
#include "server/AnalysisResultHandlers.h"

namespace fuzzharness {

/// 0 when every invariant held; otherwise the number of the one broken. The first byte chooses
/// the handler (bit 2) and the server's code page (bits 0 and 1); the rest is the answer.
inline int runRecordHandlerInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    static const char* const kCodePages[] = {"UTF-8", "CP932", "ISO-8859-1", "TIS-620"};
    const std::size_t length = size - 1;
    MemZubStream stream;
    stream.attach(data + 1, length);
    std::vector<dialogs::LogData*> rows;
    std::vector<std::string> keys;
    dialogs::LogDataHandler log(rows, nullptr);
    AnnotationVaridResultHandler annotated(keys);
    ZubHandler& handler = (data[0] & 4) == 0 ? static_cast<ZubHandler&>(log) : annotated;
    handler.setServerCodePage(kCodePages[data[0] % 4]);
    try {
        handler.parse(stream);
    } catch (const ZubReadException&) {
        // a refused answer: the one failure the reader gives
    }
    int broken = stream.getPosition() > length ? 1 : 0; // a reader never claims missing bytes
    for (dialogs::LogData* row : rows) {
        if (row == nullptr) {
            broken = 2; // the log list shows every row it holds
            continue;
        }
        std::string text;
        for (unsigned column = 0; column < dialogs::LogData::kColumns; ++column) {
            text += row->getValue(static_cast<int>(column)).str();
        }
        text += row->detail;
        delete row;
    }
    for (const std::string& key : keys) {
        if (key.find(',') == std::string::npos) {
            broken = 3; // a key is "<SOP Instance UID>,<frame>"
        }
    }
    return broken;
}

} // namespace fuzzharness
