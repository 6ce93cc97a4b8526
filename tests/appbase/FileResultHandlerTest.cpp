// The raw copy of a settings file from the image server: every line ended by CR LF and the
// server's not-found line told apart, whichever way the answer's pieces cut its lines.

#include "appbase/FileResultHandler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace file_result_handler_test {

struct Copy {
    std::string bytes;
    bool succeeded = false;
};

/// The answer handed over in pieces of pieceSize bytes, as the server's answer arrives.
Copy copyInPieces(const std::string& answer, std::size_t pieceSize) {
    char* written = nullptr;
    std::size_t size = 0;
    std::FILE* file = ::open_memstream(&written, &size);
    EXPECT_NE(file, nullptr);
    FileResultHandler handler(file, "i18n.ini");
    for (std::size_t at = 0; at < answer.size(); at += pieceSize)
        handler.take(answer.data() + at, std::min(pieceSize, answer.size() - at));
    handler.finish();
    std::fclose(file);
    Copy copy{std::string(written, size), handler.succeeded()};
    std::free(written);
    return copy;
}

TEST(FileResultHandlerTest, CopiesEveryLineWhereverThePiecesCutIt) {
    const struct {
        std::string answer;
        std::string copy;
        bool succeeds;
    } cases[] = {
        {"[RULE]\nA=1\r\nB=2\n", "[RULE]\r\nA=1\r\nB=2\r\n", true},
        {"no line feed", "no line feed\r\n", true},
        {"a\r\r\nb\rc\r", "a\r\r\nb\rc\r\n", true},
        {"\n\n", "\r\n\r\n", true},
        {"\r", "\r\n", true},
        {"", "", false},
        {"file not found : i18n.ini", "file not found : i18n.ini\r\n", false},
        {"file not found : i18n.ini\r\n", "file not found : i18n.ini\r\n", false},
        {"file not found : i18n.ini\n\n", "file not found : i18n.ini\r\n\r\n", true},
        {"file not found : other.ini\n", "file not found : other.ini\r\n", true},
        {"file not found : i18n.ini\nA=1\n", "file not found : i18n.ini\r\nA=1\r\n", true},
    };
    for (const auto& c : cases) {
        for (std::size_t piece = 1; piece <= c.answer.size() + 1; ++piece) {
            const Copy copy = copyInPieces(c.answer, piece);
            EXPECT_EQ(copy.bytes, c.copy) << c.answer << " in pieces of " << piece;
            EXPECT_EQ(copy.succeeded, c.succeeds) << c.answer << " in pieces of " << piece;
        }
    }
}

TEST(FileResultHandlerTest, ALineLongerThanItKeepsIsCopiedWhole) {
    const std::string line(3 << 20, 'x');
    const Copy copy = copyInPieces(line + "\r\nfile not found : i18n.ini" + line, 4096);
    EXPECT_EQ(copy.bytes, line + "\r\nfile not found : i18n.ini" + line + "\r\n");
    EXPECT_TRUE(copy.succeeded);
}

} // namespace file_result_handler_test
