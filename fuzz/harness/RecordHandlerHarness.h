#pragma once

// The checks an image server's answer goes through in the record handlers that live above the
// server library: the operation log's rows, the keys of the annotated images, the user list,
// the stored password form, and the raw copy of a settings file. Only the reader's own refusal
// may come out, and what a handler kept must be whole.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "appbase/EncryptionHandler.h"
#include "appbase/FileResultHandler.h"
#include "appbase/LoginInfo.h"
#include "appbase/UserInfoResultHandler.h"
#include "core/streams/MemZubStream.h"
#include "dialogs/LogData.h"
#include "server/AnalysisResultHandlers.h"
#include "server/ServerText.h"

namespace fuzzharness {

/// The record handlers the first byte chooses from (bits 2 and up).
enum class KeptHandler { Log, AnnotatedImages, Users, Encryption, FileCopy, Count };

/// The name of the settings file the copy is asked for.
inline constexpr const char* kCopiedFileName = "i18n.ini";

/// What the raw copy must write and whether it succeeds, as the line-by-line copy of a text
/// file gives it: every line, a final one without a line feed too, without the one CR before
/// its line feed and ended by CR LF; success for an answer with a byte whose last line is not
/// the server's not-found line.
struct ExpectedCopy {
    std::string bytes;
    bool succeeds = false;
};
inline ExpectedCopy expectedCopy(std::string_view answer, const std::string& codePage) {
    ExpectedCopy copy;
    std::string last;
    for (std::size_t start = 0; start < answer.size();) {
        const std::size_t feed = answer.find('\n', start);
        std::string line(answer.substr(start, feed == std::string_view::npos ? feed : feed - start));
        start = feed == std::string_view::npos ? answer.size() : feed + 1;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        copy.bytes += line + "\r\n";
        last = line;
    }
    copy.succeeds = !answer.empty() &&
                    textFromServer(last, codePage) != std::string("file not found : ") + kCopiedFileName;
    return copy;
}

/// The raw copy of the answer given in pieces of pieceSize bytes: 0 when it wrote and decided
/// what the line-by-line copy does, else the number of the broken invariant.
inline int copyAnswer(std::string_view answer, std::size_t pieceSize, const std::string& codePage) {
    char* written = nullptr;
    std::size_t writtenSize = 0;
    std::FILE* file = ::open_memstream(&written, &writtenSize);
    if (file == nullptr) {
        std::abort(); // no memory for the copy: nothing to check
    }
    FileResultHandler handler(file, kCopiedFileName);
    handler.setServerCodePage(codePage);
    for (std::size_t at = 0; at < answer.size(); at += pieceSize) {
        const std::string_view piece = answer.substr(at, pieceSize);
        handler.take(piece.data(), piece.size());
    }
    handler.finish();
    std::fclose(file);
    const std::string bytes(written, writtenSize);
    std::free(written);
    const ExpectedCopy expected = expectedCopy(answer, codePage);
    if (bytes != expected.bytes) {
        return 4; // the copy holds every line, each ended by CR LF, whatever the pieces
    }
    return handler.succeeded() == expected.succeeds ? 0 : 5;
}

/// 0 when every invariant held; otherwise the number of the one broken. The first byte chooses
/// the handler (bits 2 and up) and the server's code page (bits 0 and 1); the rest is the answer.
inline int runRecordHandlerInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    static const char* const kCodePages[] = {"UTF-8", "CP932", "ISO-8859-1", "TIS-620"};
    const std::string codePage = kCodePages[data[0] % 4];
    const auto kind = static_cast<KeptHandler>((data[0] >> 2) % static_cast<int>(KeptHandler::Count));
    const std::size_t length = size - 1;
    if (kind == KeptHandler::FileCopy) {
        // The whole answer at once, and in pieces that cut lines and CR LF pairs anywhere.
        const std::string_view answer(reinterpret_cast<const char*>(data + 1), length);
        const std::size_t pieceSize = 1 + length % 7;
        if (const int broken = copyAnswer(answer, answer.size() + 1, codePage)) {
            return broken;
        }
        return copyAnswer(answer, pieceSize, codePage);
    }
    MemZubStream stream;
    stream.attach(data + 1, length);
    std::vector<dialogs::LogData*> rows;
    std::vector<std::string> keys;
    std::vector<LoginInfo*> users;
    dialogs::LogDataHandler log(rows, nullptr);
    AnnotationVaridResultHandler annotated(keys);
    UserInfoResultHandler userList(users);
    EncryptionHandler encryption;
    ZubHandler* const handlers[] = {&log, &annotated, &userList, &encryption};
    ZubHandler& handler = *handlers[static_cast<int>(kind)];
    handler.setServerCodePage(codePage);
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
    for (LoginInfo* user : users) {
        delete user;
    }
    return broken;
}

} // namespace fuzzharness
