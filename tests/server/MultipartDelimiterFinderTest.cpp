/*
 * Checks the finder that reports where a multipart delimiter, CR LF, two dashes and the boundary,
 * starts in an answer arriving in pieces. The expected places come from a plain string search over
 * the whole body, so the finder must give the same offsets however the body is cut. A finder is
 * used in the order start, feed for each piece, then covers and offsets, and it can be started
 * again for another answer. The last test sends packed inputs through the fuzz harness instead.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "harness/MultipartHarness.h"
#include "server/MultipartDelimiterFinder.h"

namespace multipart_delimiter_finder_test {

/// Every offset where needle starts in body, overlaps included: what the finder must report.
std::vector<std::size_t> everyPlace(const std::string& body, const std::string& needle) {
    std::vector<std::size_t> places;
    // The search resumes one byte on, not after the match, so overlaps count: the boundary CR LF
    // and two dashes, in a body repeating those four bytes three times, is found at 0 and 4.
    for (std::size_t at = body.find(needle); at != std::string::npos; at = body.find(needle, at + 1))
        places.push_back(at);
    return places;
}

/// The offsets found with the body fed in pieces; copied alongside when copy is set, and then
/// the copy must be the body.
std::vector<std::size_t> fedInPieces(const std::string& body, const std::string& boundary, std::size_t piece,
                                     bool copy) {
    MultipartDelimiterFinder finder;
    finder.start(boundary);
    std::string copied(body.size(), '\0');
    // The last piece may be shorter: 10 bytes in pieces of 4 are fed as 4, 4 and 2. The copy
    // target moves along with the source, and piece must be at least 1 or the loop would not end.
    for (std::size_t at = 0; at < body.size(); at += piece)
        finder.feed(body.data() + at, std::min(piece, body.size() - at), copy ? copied.data() + at : nullptr);
    EXPECT_TRUE(finder.covers(boundary, body.size()));
    if (copy) {
        EXPECT_EQ(copied, body) << "pieces of " << piece;
    }
    return finder.offsets();
}

/// Binary part data with every byte value, long enough for the sixteen-at-a-time scan.
std::string pixels(std::size_t count) {
    std::string bytes(count, '\0');
    // As 31 is odd, the values (7, 38, 69 and so on) repeat only after 256 bytes. Shorter runs
    // hold each value at most once.
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<char>((i * 31 + 7) & 0xFF);
    return bytes;
}

TEST(MultipartDelimiterFinder, FindsEveryDelimiterWhereverThePiecesAreCut) {
    struct Case {
        const char* name;
        std::string boundary;
        std::string body;
    };
    // A body that opens with the dashes and boundary has no CR LF before them, so that place does
    // not count. The near misses hold just two real delimiters, at offset 8 and near the end; the
    // others lack a byte or differ in case.
    const Case cases[] = {
        {"two parts", "abcXYZ",
         "--abcXYZ\r\nContent-Type: a\r\n\r\n" + pixels(700) + "\r\n--abcXYZ\r\n\r\n" + pixels(45) +
             "\r\n--abcXYZ--\r\n"},
        {"near misses", "b1",
         "preamble\r\n--b1\r\n\r\n\r\n--b\r\n-b1\r--b1\r\n--B1\n--b1" + pixels(100) + "\r\n--b\r\n--b1--"},
        {"delimiters back to back", "q", "\r\n--q\r\n--q\r\n--q\r\n--q--" + pixels(40) + "\r\n--q"},
        {"overlapping delimiters", "\r\n--", "\r\n--\r\n--\r\n--x\r\n--\r\n--" + pixels(33)},
        {"no delimiter", "zz", pixels(300)},
        {"body shorter than the delimiter", "long-boundary", "\r\n--long"},
    };
    for (const Case& c : cases) {
        const std::vector<std::size_t> expected = everyPlace(c.body, "\r\n--" + c.boundary);
        // Sizes run from single bytes, which cut every delimiter at each position, to the whole
        // body in one piece. The assertion ends the test at the first mismatch, so one fault does
        // not report thousands of times.
        for (std::size_t piece = 1; piece <= c.body.size(); ++piece)
            for (bool copy : {false, true})
                ASSERT_EQ(fedInPieces(c.body, c.boundary, piece, copy), expected)
                    << c.name << ", pieces of " << piece << (copy ? ", copied" : "");
    }
}

TEST(MultipartDelimiterFinder, CoversOnlyTheWholeAnswerOfItsBoundary) {
    MultipartDelimiterFinder finder;
    const std::string body = "--b\r\n\r\nx\r\n--b--";
    finder.start("b");
    // Only 5 of the 15 bytes, so the finder must not yet claim the whole body.
    finder.feed(body.data(), 5);
    EXPECT_FALSE(finder.covers("b", body.size())) << "part of the answer";
    finder.feed(body.data() + 5, body.size() - 5);
    EXPECT_TRUE(finder.covers("b", body.size()));
    EXPECT_FALSE(finder.covers("c", body.size())) << "another boundary";
    // The opening dashes at 0 have no CR LF before them. The one delimiter follows the eight bytes
    // up to and including the x.
    EXPECT_EQ(finder.offsets(), std::vector<std::size_t>{8});

    // Started again without a reset, the finder must drop offset 8 from the previous answer.
    finder.start("");
    std::string copied(body.size(), '\0');
    finder.feed(body.data(), body.size(), copied.data());
    EXPECT_FALSE(finder.covers("", body.size())) << "no boundary finds nothing";
    EXPECT_TRUE(finder.offsets().empty());
    EXPECT_EQ(copied, body) << "a piece is copied even when nothing is looked for";

    finder.start("b");
    finder.feed(body.data(), body.size());
    finder.reset();
    EXPECT_FALSE(finder.covers("b", body.size()));
    EXPECT_TRUE(finder.offsets().empty()) << "a new answer forgets the last one's places";
}

// The fuzz target's checks, on answers whose delimiters are cut across pieces, overlap, or lie
// in the wide scan's blocks and at their edges, with the longest boundary and none.
TEST(MultipartFuzzChecks, HoldOnCutOverlappingAndLongDelimiters) {
    const std::string longest(70, 'x');
    struct Case {
        std::string boundary;
        // In the case with boundary q the first delimiter starts at offset 61, so pieces of 63
        // bytes part it right after its CR LF.
        std::uint8_t piece;
        std::string body;
    } const cases[] = {
        {"abcXYZ", 7,
         "--abcXYZ\r\n\r\n" + pixels(700) + "\r\n--abcXYZ\r\n\r\n" + pixels(45) + "\r\n--abcXYZ--"},
        {"\r\n--", 1, "\r\n--\r\n--\r\n--x\r\n--\r\n--" + pixels(33)},
        {"q", 63, pixels(61) + "\r\n--q" + pixels(120) + "\r\n--q\r\n--q"},
        {longest, 0, pixels(10) + "\r\n--" + longest + pixels(200) + "\r\n--" + longest},
        {"", 5, "\r\n--\r\n--" + pixels(90)},
    };
    for (const Case& c : cases) {
        // The input is one byte of boundary length, one byte of piece size, the boundary, then the
        // body. The length goes first because a boundary may itself hold CR LF and dashes; 70, the
        // longest here, fits the byte.
        std::string input(1, static_cast<char>(c.boundary.size()));
        input += static_cast<char>(c.piece);
        input += c.boundary + c.body;
        EXPECT_EQ(
            fuzzharness::runMultipartInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size()),
            0)
            << c.boundary << " in pieces of " << int{c.piece};
    }
}

} // namespace multipart_delimiter_finder_test
