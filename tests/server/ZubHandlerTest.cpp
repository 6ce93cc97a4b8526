/*
 * Feeds handwritten byte records to ZubHandler::parse and compares the hooks it calls, or the
 * exception text it throws, with the expected ones. A record parsed here is a tag byte, a length
 * in seven-bit groups and that many payload bytes; a lone 02 ends the answer. RecordingHandler
 * joins the hook calls into one string, so order and payload are checked together. The
 * parameterised cases run from memory and through a buffered file stream, while the later tests
 * cover stream positions, code pages and ExecSQLHandler.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "core/messages/Messages.h"
#include "core/streams/FileZubStream.h"
#include "core/streams/MemZubStream.h"
#include "harness/TrickleFile.h"
#include "server/ZubHandler.h"
#include "server/ZubRequester.h"

namespace {

/// Writes down every hook call; fields are read as text.
class RecordingHandler : public ZubHandler {
public:
    void onResultBegin() override { events += "begin "; }
    void onRowBegin() override { events += "row "; }
    // The length counts payload bytes, not recorded characters: readText converts from the server
    // code page and stops at a zero byte, so four bytes can come out as "ab".
    void onField(ZubStream& stream, std::int32_t length) override {
        events += "field(" + readText(stream, length) + ") ";
    }
    void onHeaderData(ZubStream& stream, std::int32_t length) override {
        events += "header " + skip(stream, length);
    }
    void onPixelData(ZubStream& stream, std::int32_t length) override {
        events += "pixels " + skip(stream, length);
    }
    void onRowEnd() override { events += "rowend "; }
    void onResultEnd() override { events += "end"; }

    // Nothing clears this between parses, so a test needs a new handler for each answer it
    // compares.
    std::string events;

private:
    // Takes the payload off the stream but records its size alone. The length must not be
    // negative, as the cast would turn it into a huge size.
    static std::string skip(ZubStream& stream, std::int32_t length) {
        std::string bytes(static_cast<std::size_t>(length), '\0');
        readBytes(stream, bytes.data(), bytes.size());
        return std::to_string(length) + " ";
    }
};

using fuzzharness::TrickleFile;

// An empty error marks a case that must parse, and events is then compared. Otherwise the whole
// exception text must match and events is ignored.
struct StreamCase {
    const char* name;
    // May hold zero bytes, so the literals carry the s suffix, which keeps their full size. They
    // are split where a hex digit follows an escape, since "\x03abc" would be read as one escape.
    std::string bytes;
    std::string events; ///< the hooks called, when the stream parses
    std::string error;  ///< the exception text, when it does not
};

class RecordStream : public ::testing::TestWithParam<StreamCase> {
protected:
    // The expected exception texts are the English ones, so the table has to be loaded before a
    // case parses.
    void SetUp() override { util::loadMessageTable("en"); }
};

TEST_P(RecordStream, ParsesOrFailsWithTheMessage) {
    const StreamCase& c = GetParam();
    // Whole in memory, and trickling in by one and by five bytes through a buffered stream.
    for (std::size_t step : {std::size_t{0}, std::size_t{1}, std::size_t{5}}) {
        SCOPED_TRACE(step == 0 ? "in memory" : "trickling by " + std::to_string(step));
        MemZubStream memory;
        memory.attach(c.bytes.data(), c.bytes.size());
        TrickleFile file(c.bytes, step);
        // Declared after the file it reads from, so it is destroyed first and never outlives it.
        FileZubStream trickling(&file, false, false);
        // The two stream classes have no common type the conditional operator could find by
        // itself; the cast to the base supplies it.
        ZubStream& stream = step == 0 ? static_cast<ZubStream&>(memory) : trickling;
        RecordingHandler handler;
        if (c.error.empty()) {
            ASSERT_NO_THROW(handler.parse(stream));
            EXPECT_EQ(handler.events, c.events);
            EXPECT_EQ(stream.getPosition(), c.bytes.size());
            continue;
        }
        try {
            handler.parse(stream);
            ADD_FAILURE() << "parsed: " << handler.events;
        } catch (const ZubReadException& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
        // A failed parse may stop anywhere up to the end, but a declared length must not carry the
        // position beyond the bytes that exist.
        EXPECT_LE(stream.getPosition(), c.bytes.size());
    }
}

using namespace std::string_literals;
// Expected wherever the input stops short: before a tag, inside a length or inside a payload.
const std::string kEarly = "the answer of the server ended before its end record";

// Lengths put the highest group first: 81 00 is 1 * 128 + 0 = 128. HugeLengthPastTheEnd declares
// 2147483647, the largest signed value, and fails only because three bytes follow;
// LengthBeyondSigned declares one more and is refused as a length. A fifth length byte with its
// high bit set is refused too. In ErrorRecord the payload itself becomes the exception text, even
// after a result has begun.
INSTANTIATE_TEST_SUITE_P(
    Golden, RecordStream,
    ::testing::Values(
        StreamCase{"EndAlone", "\x02"s, "end", ""},
        StreamCase{"OneRow",
                   "\x01\x00\x03\x00\x05\x03"
                   "abc\x04\x00\x02"s,
                   "begin row field(abc) rowend end", ""},
        StreamCase{"EmptyFieldAndTwoRows", "\x01\x00\x03\x00\x05\x00\x04\x00\x03\x00\x05\x01z\x04\x00\x02"s,
                   "begin row field() rowend row field(z) rowend end", ""},
        StreamCase{"RunsOfEmptyFields",
                   "\x03\x00\x05\x00\x05\x00\x05\x00\x05\x01"
                   "a\x05\x00\x05\x80\x00\x05\x00\x04\x00\x02"s,
                   "row field() field() field() field(a) field() field() field() rowend end", ""},
        StreamCase{"TwoByteLength", "\x05\x81\x00"s + std::string(128, 'x') + "\x02"s,
                   "field(" + std::string(128, 'x') + ") end", ""},
        StreamCase{"FieldCutAtZeroByte",
                   "\x05\x04"
                   "ab\x00"
                   "c\x02"s,
                   "field(ab) end", ""},
        StreamCase{"BlocksOfAnImage", "\x06\x02hh\x07\x01l\x08\x00\x11\x03ppp\x02"s, "header 2 pixels 3 end",
                   ""},
        StreamCase{"ZeroLengthWithNeedlessContinuation", "\x05\x80\x00\x02"s, "field() end", ""},
        StreamCase{"FifthLengthByteContinues", "\x05\x80\x80\x80\x80\x80"s, "", "invalid length of tag"},
        StreamCase{"LengthPastTheEnd",
                   "\x01\x00\x05\x05"
                   "ab"s,
                   "", kEarly},
        StreamCase{"HugeLengthPastTheEnd",
                   "\x05\x87\xFF\xFF\xFF\x7F"
                   "abc"s,
                   "", kEarly},
        StreamCase{"LengthBeyondSigned", "\x05\x88\x80\x80\x80\x00"s, "", "invalid length of tag"},
        StreamCase{"CutBeforeEndTag", "\x01\x00\x03\x00\x05\x01x\x04\x00"s, "", kEarly},
        StreamCase{"CutInsideLength", "\x01\x83"s, "", kEarly}, StreamCase{"Empty", ""s, "", kEarly},
        StreamCase{"UnknownTag", "\x01\x00\x2A\x00\x02"s, "", "unexpected tag(0x2A)"},
        StreamCase{"FileNotFound", "\xF2\x05"s, "", "not found file"},
        StreamCase{"ErrorRecord",
                   "\x01\x00\xFF\x05"
                   "boom!\x02"s,
                   "", "boom!"},
        StreamCase{"ErrorRecordCut",
                   "\xFF\x05"
                   "bo"s,
                   "", kEarly}),
    [](const ::testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

/// Runs of one to eleven empty fields (passed over four at a time where they lie in memory)
/// before each kind of record that may follow one: a field, an empty one with a two-byte length,
/// a header with a zero length, a row end.
std::vector<StreamCase> emptyFieldRuns() {
    const struct {
        const char* name;
        std::string bytes;
        const char* events;
    } after[] = {{"Field",
                  "\x05\x01"
                  "a"s,
                  "field(a) "},
                 {"LongEmptyField", "\x05\x80\x00"s, "field() "},
                 {"Header", "\x06\x00"s, "header 0 "},
                 {"RowEnd", "\x04\x00"s, "rowend "}};
    // StreamCase keeps a bare pointer, so these strings must outlive the function. A deque leaves
    // its elements in place on push_back; a growing vector would move short strings and leave
    // earlier pointers dangling.
    static std::deque<std::string> names; // the cases name themselves by these
    std::vector<StreamCase> cases;
    // Eleven runs reach past two groups of four with each remainder: 8 is two full groups, 11 is
    // two and three left over. Two fields before RowEnd give "row field() field() rowend end".
    for (int run = 1; run <= 11; ++run) {
        for (const auto& next : after) {
            std::string bytes = "\x03\x00"s;
            std::string events = "row ";
            for (int i = 0; i < run; ++i) {
                bytes += "\x05\x00"s;
                events += "field() ";
            }
            names.push_back(std::to_string(run) + "Before" + next.name);
            cases.push_back(
                {names.back().c_str(), bytes + next.bytes + "\x02"s, events + next.events + "end", ""});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EmptyRuns, RecordStream, ::testing::ValuesIn(emptyFieldRuns()),
                         [](const ::testing::TestParamInfo<StreamCase>& info) {
                             return std::string(info.param.name);
                         });

// The parse reads the answer where it lies and leaves what follows its end record unread.
TEST(RecordStream, LeavesTheBytesAfterTheEndRecord) {
    const std::string bytes = "\x05\x01"
                              "a\x02rest"s;
    MemZubStream stream;
    stream.attach(bytes.data(), bytes.size());
    RecordingHandler handler;
    handler.parse(stream);
    EXPECT_EQ(handler.events, "field(a) end");
    // Tag, length, one letter and the end tag make four bytes.
    EXPECT_EQ(stream.getPosition(), 4u);
    EXPECT_EQ(stream.lendBytes(), "rest");
}

TEST(RecordStreamLength, DecodesSevenBitGroups) {
    struct Case {
        std::string bytes;
        std::uint32_t value;
    };
    // Worked through, 83 FF 7F is 3 * 16384 + 127 * 128 + 127 = 65535. The last case fills all 32
    // bits, which readLength returns although parse refuses lengths above the signed range. Values
    // with a zero byte need the explicit count, or the string would end there.
    for (const Case& c :
         {Case{"\x7F", 127}, Case{std::string("\x81\x00", 2), 128}, Case{"\x83\xFF\x7F", 65535},
          Case{std::string("\x00", 1), 0}, Case{"\x8F\xFF\xFF\xFF\x7F", 0xFFFFFFFFu}}) {
        MemZubStream stream;
        stream.attach(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(ZubHandler::readLength(stream), c.value);
        EXPECT_EQ(stream.getPosition(), c.bytes.size());
    }
}

TEST(RecordStream, HooksSeeOnlyTheirPayloadAndUnreadPayloadIsSkipped) {
    struct Greedy : ZubHandler {
        void onField(ZubStream& stream, std::int32_t) override {
            char buffer[100];
            // Asks for 100 bytes, yet must get just the 3 or 2 of the current field. The read
            // finishes before the string copies the buffer, and its result limits the copy to the
            // bytes filled.
            got += std::string(buffer, stream.read(buffer, sizeof buffer));
        }
        std::string got;
    };
    const std::string bytes = "\x05\x03"
                              "abc\x05\x02"
                              "de\x02";
    MemZubStream stream;
    stream.attach(bytes.data(), bytes.size());
    Greedy greedy;
    greedy.parse(stream);
    EXPECT_EQ(greedy.got, "abcde");
    // The base hooks read nothing; the parser still finds the next record.
    MemZubStream again;
    // The first stream already stands at its end, so the second parse needs its own.
    again.attach(bytes.data(), bytes.size());
    ZubHandler plain;
    EXPECT_NO_THROW(plain.parse(again));
}

TEST(RecordStream, FieldTextsComeFromTheServerCodePage) {
    // A handler nobody configured reads the server's default code page, as a requester does.
    struct Case {
        const char* codePage;
        std::string bytes;
    };
    // A null code page means the setter is not called. That case has the same bytes as the CP932
    // one, so it passes only if the default decodes them alike.
    const Case cases[] = {
        {nullptr, "\x05\x06\x83\x65\x83\x58\x83\x67\x02"}, // テスト in CP932
        {"CP932", "\x05\x06\x83\x65\x83\x58\x83\x67\x02"},
        {"UTF-8", "\x05\x09\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88\x02"},
    };
    for (const Case& c : cases) {
        MemZubStream stream;
        stream.attach(c.bytes.data(), c.bytes.size());
        RecordingHandler handler;
        if (c.codePage)
            handler.setServerCodePage(c.codePage);
        handler.parse(stream);
        EXPECT_EQ(handler.events, "field(テスト) end") << (c.codePage ? c.codePage : "default");
    }
    EXPECT_EQ(RecordingHandler().getServerCodePage(), ZubRequester(nullptr).getServerCodePage());
}

// Converted texts share one room that only grows: a shorter text after a longer one is the
// shorter text alone, as a view and as a text of its own.
TEST(RecordStream, AShorterConvertedTextAfterALongerOneIsItselfAlone) {
    const std::string longer = "\x83\x65\x83\x58\x83\x67\x83\x65\x83\x58\x83\x67"; // テストテスト
    const std::string shorter = "\x83\x65";                                        // テ
    const std::string mixed = std::string("a") + "\x83\x58" + "bc";                // aスbc
    std::string bytes;
    // One length byte is enough because the fields have 12, 2 and 5 bytes, all below 128. The
    // short field comes after the long one and again after the mixed one.
    for (const std::string* field : {&longer, &shorter, &mixed, &shorter})
        bytes += "\x05" + std::string(1, static_cast<char>(field->size())) + *field;
    bytes += "\x02";
    MemZubStream stream;
    stream.attach(bytes.data(), bytes.size());
    RecordingHandler handler;
    handler.setServerCodePage("CP932");
    handler.parse(stream);
    EXPECT_EQ(handler.events, "field(テストテスト) field(テ) field(aスbc) field(テ) end");

    // Shared by all the calls below, so leftovers of a longer text would show up in a shorter one.
    std::string room;
    EXPECT_EQ(handler.textFromCodePage(longer, room), "テストテスト");
    EXPECT_EQ(handler.textFromCodePage(shorter, room), "テ");
    EXPECT_EQ(handler.textFromCodePage("plain", room), "plain");
    EXPECT_EQ(handler.textFromCodePage(mixed, room), "aスbc");
    // Another code page converts the next text from that one.
    handler.setServerCodePage("UTF-8");
    EXPECT_EQ(handler.textFromCodePage("\xE3\x83\x86", room), "テ");
    handler.setServerCodePage("CP932");
    EXPECT_EQ(handler.textFromCodePage(shorter, room), "テ");
}

// The table of one code page converts no text once the handler reads another.
TEST(RecordStream, AnotherCodePageLeavesTheTableOfTheFormerOne) {
    const std::string te = "\x83\x65"; // テ in CP932
    char room[ZubHandler::roomByTable(2)];
    RecordingHandler handler;
    handler.setServerCodePage("CP932");
    // Two bytes of CP932 become three of UTF-8. The assertion stops the test here otherwise, since
    // the next line reads exactly three bytes from the room.
    ASSERT_EQ(handler.decodeByTable(te, room), 3u);
    EXPECT_EQ(std::string_view(room, 3), "テ");
    handler.setServerCodePage("UTF-8");
    // The same bytes decoded a moment ago; the refusal shows that the choice follows the current
    // code page and not the table used last.
    EXPECT_EQ(handler.decodeByTable(te, room), ZubHandler::kNotByTable);
    handler.setServerCodePage("CP932");
    EXPECT_EQ(handler.decodeByTable(te, room, true), 3u);
}

TEST(ExecSQLHandler, KeepsTheErrorTextAndReadsNothingElse) {
    const std::string ok = "\x01\x00\x02";
    MemZubStream okStream;
    okStream.attach(ok.data(), ok.size());
    ExecSQLHandler handler;
    // A leftover text, so the empty result below proves that parse clears it even when the answer
    // has no error.
    handler.setErrorText("old");
    handler.parse(okStream);
    EXPECT_EQ(handler.getErrorText(), "");
    EXPECT_EQ(okStream.getPosition(), 1u);
    const std::string failed = "\xFF\x03"
                               "bad\x02";
    MemZubStream failedStream;
    failedStream.attach(failed.data(), failed.size());
    // Unlike the plain handler, which throws on an FF record, this one returns normally and keeps
    // the payload as its error text.
    handler.parse(failedStream);
    EXPECT_EQ(handler.getErrorText(), "bad");
    // Nothing is attached, so the stream has no bytes. The plain handler throws on such an answer;
    // here it must also remove the "bad" kept from the parse before.
    MemZubStream empty;
    handler.parse(empty);
    EXPECT_EQ(handler.getErrorText(), "") << "an answer without a byte is success";
}

} // namespace
