/*
 * Sets out the contract of the byte streams: reading, seeking, writing, byte order, and the
 * position that ties them together. MemZubStream works on a buffer of its own or on an attached
 * view, and FileZubStream works through a ZubLocalFile that must stay open while it is used. The
 * two differ on purpose in places: memory writes append without moving the position, while file
 * writes go to the position, and seeks from the end count in opposite directions. Short block
 * reads return a count, but fixed-width reads throw.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/streams/FileZubStream.h"
#include "core/streams/MemZubStream.h"
#include "support/TestSupport.h"

namespace {

// Shows the whole content wherever the read position stands, and does not move it.
std::string bytesOf(MemZubStream& s) {
    return std::string(reinterpret_cast<const char*>(s.getData()), s.getLength());
}

// Appends and leaves the position alone, so a test can read from the start right after filling.
void fill(MemZubStream& s, const std::string& text) {
    s.write(text.data(), text.size());
}

TEST(MemZubStreamTest, ReadAtEndGivesNothingAndAnEmptyLine) {
    MemZubStream s;
    fill(s, "abc");
    s.setPosition(3);
    char c;
    EXPECT_EQ(s.read(&c, 1), 0u);
    EXPECT_EQ(s.readLine(), "");
}

// One byte is too little for two or four. The position is reset between attempts, so each begins
// at the same byte whatever the failed read did to it.
TEST(MemZubStreamTest, FixedWidthReadsPastTheEndThrowInsteadOfReturningGarbage) {
    MemZubStream s;
    fill(s, "\x01");
    EXPECT_THROW(s.readUShort(), ZubReadException);
    s.setPosition(0);
    EXPECT_THROW(s.readULong(), ZubReadException);
    s.setPosition(0);
    EXPECT_EQ(s.readByte(), 1);
    EXPECT_THROW(s.readByte(), ZubReadException);
    EXPECT_THROW(s.readVR(), ZubReadException);
}

struct SeekCase {
    std::uint64_t start;
    std::int64_t offset;
    // 0 counts from the start, 1 from the position and 2 backwards from the end. Other values are
    // refused.
    int origin;
    bool accepted;
    std::uint64_t end; // position afterwards
};

TEST(MemZubStreamTest, SeekRules) {
    // With 10 bytes, {0, 4, 2} lands on 10 - 4 = 6. The end itself is a valid target: {3, 7, 1}
    // gives 10, and {3, 8, 1} would give 11 and is refused. A refused seek leaves the position at
    // its start value.
    const SeekCase cases[] = {
        {0, 0, 2, true, 10},  {0, 4, 2, true, 6},   {5, -1, 2, false, 5}, {3, -5, 1, false, 3},
        {3, -3, 1, true, 0},  {3, 7, 1, true, 10},  {3, 8, 1, false, 3},  {3, 10, 0, true, 10},
        {3, 11, 0, false, 3}, {3, -1, 0, false, 3}, {3, 1, 3, false, 3},  {3, 11, 2, false, 3},
    };
    for (const auto& c : cases) {
        MemZubStream s;
        fill(s, "0123456789");
        s.setPosition(c.start);
        EXPECT_EQ(s.seek(c.offset, c.origin), c.accepted) << c.start << " " << c.offset << " " << c.origin;
        EXPECT_EQ(s.getPosition(), c.end) << c.start << " " << c.offset << " " << c.origin;
    }
}

TEST(MemZubStreamTest, WriteAppendsWhateverThePosition) {
    MemZubStream s;
    fill(s, "0123456789");
    s.setPosition(0);
    s.write("X", 1);
    EXPECT_EQ(bytesOf(s), "0123456789X");
    EXPECT_EQ(s.getPosition(), 0u);
}

TEST(MemZubStreamTest, AttachedViewIsReadAndDetachShowsTheBufferAgain) {
    MemZubStream s;
    fill(s, "own");
    const char view[] = "viewed";
    // Six bytes leave out the literal's closing zero.
    s.attach(view, 6);
    EXPECT_EQ(s.getLength(), 6u);
    char buf[8] = {};
    // Asks for 8 and gets the 6 there are. The zeroed buffer supplies the terminator that the
    // string comparison needs.
    EXPECT_EQ(s.read(buf, 8), 6u);
    EXPECT_STREQ(buf, "viewed");
    s.write("!", 1); // writes go to the owned buffer even with a view
    s.detach();
    // The position stood at 6 after the view was read, past the 4 bytes of the stream's own
    // buffer.
    s.setPosition(0);
    EXPECT_EQ(s.getLength(), 4u);
    EXPECT_EQ(bytesOf(s), "own!");
}

// The fixed-width readers take bytes straight from the memory: the position must follow them
// through writes that move the buffer, a view, and a position past the end.
TEST(MemZubStreamTest, PositionHoldsAcrossGrowthViewsAndThePastTheEnd) {
    MemZubStream s;
    fill(s, "ab");
    // The first byte is the low one: 'a' is 61 and 'b' is 62, which gives 0x6261.
    EXPECT_EQ(s.readVR(), 0x6261);
    EXPECT_EQ(s.getRemaining(), 0u);
    std::string more(1000, '\0');
    // Each byte is its index modulo 256, so the values read later tell where they came from.
    for (std::size_t i = 0; i < more.size(); ++i) {
        more[i] = static_cast<char>(i);
    }
    fill(s, more);
    // The stream now holds 2 + 1000 = 1002 bytes, and the position has stayed behind the two
    // already read.
    EXPECT_EQ(s.getPosition(), 2u);
    EXPECT_EQ(s.getRemaining(), 1000u);
    EXPECT_EQ(s.readULong(), 0x03020100u);
    char c;
    EXPECT_EQ(s.read(&c, 1), 1u);
    EXPECT_EQ(c, 4);
    EXPECT_EQ(s.readByte(), 5);

    // A position past the 1002 bytes is kept as given. Nothing remains there, and the count stays
    // at 0 instead of wrapping below it.
    s.setPosition(1500);
    EXPECT_EQ(s.getPosition(), 1500u);
    EXPECT_EQ(s.getRemaining(), 0u);
    EXPECT_THROW(s.readByte(), ZubReadException);
    fill(s, more); // the stream grows past the position, which then reads again
    EXPECT_EQ(s.getPosition(), 1500u);
    // 2002 bytes less 1500 leaves 502. The second batch starts at 1002, so the byte at 1500 is its
    // index 498, stored as 242.
    EXPECT_EQ(s.getRemaining(), 502u);
    EXPECT_EQ(s.readByte(), static_cast<std::uint8_t>(1500 - 1002));

    s.setPosition(3);
    const char view[] = "0123456789";
    s.attach(view, 10);
    // The position belongs to the stream and not to the buffer, so it stays at 3 through the
    // attach and at 4 through the detach.
    EXPECT_EQ(s.getPosition(), 3u);
    EXPECT_EQ(s.readByte(), '3');
    EXPECT_EQ(s.getRemaining(), 6u);
    s.detach();
    EXPECT_EQ(s.getPosition(), 4u);
    // Index 4 of the own buffer: 'a', 'b', 0, 1, then 2.
    EXPECT_EQ(s.readByte(), 2);
    EXPECT_TRUE(s.seek(2, 2));
    EXPECT_EQ(s.getPosition(), 2000u);
    // Position 2000 is index 998 of the second batch. Bytes E6 and E7 are read low byte first and
    // give 0xE7E6.
    EXPECT_EQ(s.readUShort(), static_cast<std::uint16_t>((999 & 0xFF) << 8 | (998 & 0xFF)));
}

// The parsers ask position(), which reads the window without a virtual call: it must agree with
// getPosition wherever the window stands, is replaced (growth, views) or is gone (past the end).
TEST(MemZubStreamTest, InlinePositionAgreesWithGetPosition) {
    MemZubStream s;
    // Asks both functions at every step. The step's name in the message tells which change of
    // buffer or view broke the agreement.
    auto agree = [&s](std::uint64_t expected, const char* step) {
        EXPECT_EQ(s.getPosition(), expected) << step;
        EXPECT_EQ(s.position(), expected) << step;
    };
    agree(0, "empty");
    fill(s, "abcd");
    s.readUShort();
    agree(2, "read");
    fill(s, std::string(100, 'x')); // the buffer grows and moves
    agree(2, "grown");
    s.readULong();
    agree(6, "read after growth");
    s.setPosition(500);
    agree(500, "past the end");
    const char view[] = "0123456789";
    s.attach(view, 10);
    // The view has 10 bytes and the position is 500: it is neither cut to the view nor reset.
    agree(500, "view shorter than the position");
    s.setPosition(3);
    s.readByte();
    agree(4, "in the view");
    // One back from the end of 10 is 9. The own buffer has 104 bytes, so 9 is still inside it
    // after the detach.
    EXPECT_TRUE(s.seek(1, 2));
    agree(9, "from the end of the view");
    s.detach();
    agree(9, "the buffer again");
}

TEST(MemZubStreamTest, LoadFromStreamReportsShortSources) {
    MemZubStream source;
    fill(source, "abc");
    MemZubStream copy;
    // Three of the five bytes are there. The copy still gets the full length asked for, with zeros
    // in the missing places, and only the result tells that the source was short.
    EXPECT_FALSE(copy.loadFromStream(source, 5));
    EXPECT_EQ(copy.getLength(), 5u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(copy.getData()), 5), std::string("abc\0\0", 5));
    // The first load used the source up. The second one replaces the earlier content and does not
    // append to it.
    source.setPosition(0);
    EXPECT_TRUE(copy.loadFromStream(source, 3));
    EXPECT_EQ(bytesOf(copy), "abc");
}

TEST(ZubStreamTest, ByteOrderOfTheFixedWidthHelpers) {
    for (bool swap : {false, true}) {
        // Without swapping, numbers are stored low byte first, and with it high byte first.
        MemZubStream s(swap);
        s.writeULong(0x01020304);
        s.writeUShort(0x0506);
        s.writeVR(0x5153); // "SQ" stays as stored either way
        // A tag is two separate 16-bit numbers, each swapped by itself: 28 00 10 00 or 00 28 00
        // 10. Swapping it as one 32-bit number would exchange the halves.
        s.writeTag(0x0028, 0x0010);
        s.writeDouble(1.0);
        // The lengths are given because the bytes include zeros. 1.0 is stored as 3FF0 followed by
        // six zero bytes, in one order or the other.
        std::string want = swap ? std::string("\x01\x02\x03\x04\x05\x06SQ\x00\x28\x00\x10", 12) +
                                      std::string("\x3f\xf0\0\0\0\0\0\0", 8)
                                : std::string("\x04\x03\x02\x01\x06\x05SQ\x28\x00\x10\x00", 12) +
                                      std::string("\0\0\0\0\0\0\xf0\x3f", 8);
        EXPECT_EQ(bytesOf(s), want) << swap;
        // Writing did not move the position, so reading back starts at the first byte.
        EXPECT_EQ(s.readULong(), 0x01020304u);
        EXPECT_EQ(s.readUShort(), 0x0506);
        EXPECT_EQ(s.readVR(), 0x5153);
        EXPECT_EQ(s.readUShort(), 0x0028);
        EXPECT_EQ(s.readUShort(), 0x0010);
    }
}

TEST(ZubStreamTest, WriteStringAndFixedString) {
    struct Case {
        std::string text;
        bool padEven;
        std::string want;
    };
    // A two-byte length goes first and counts the padding: "abc" padded to even has length 4 and a
    // trailing space. The literals are split because a hex escape would otherwise swallow the
    // letters a, b and c as further digits.
    const Case cases[] = {
        {"abc", true,
         std::string("\x04\x00"
                     "abc ",
                     6)},
        {"abc", false,
         std::string("\x03\x00"
                     "abc",
                     5)},
        {"", true, std::string("\x00\x00", 2)},
        {"ab", true,
         std::string("\x02\x00"
                     "ab",
                     4)},
    };
    for (const auto& c : cases) {
        MemZubStream s;
        s.writeString(c.text, c.padEven);
        EXPECT_EQ(bytesOf(s), c.want) << c.text;
    }
    MemZubStream s;
    // A short text is filled up with spaces to 16, and 20 characters are cut to 16.
    s.writeFixedString("ab", 16);
    s.writeFixedString(std::string(20, 'x'), 16);
    EXPECT_EQ(bytesOf(s), "ab" + std::string(14, ' ') + std::string(16, 'x'));
}

TEST(ZubStreamTest, ReadLineEndsOnlyAtCrLfAndCutsTheTrailingRun) {
    MemZubStream s;
    // The first line ends at the CR LF pair, and the extra CR before it is cut as well. A lone LF
    // or CR inside a line is kept, and the last line needs no ending.
    fill(s, "abc\r\r\nx\ny\rz\r\nlast");
    EXPECT_EQ(s.readLine(), "abc");
    EXPECT_EQ(s.readLine(), "x\ny\rz");
    EXPECT_EQ(s.readLine(), "last");
    EXPECT_EQ(s.readLine(), "");
}

TEST(ZubStreamTest, CanReadFileInPlace) {
    // A network share path is refused by its form, without any such server. The local folder is
    // accepted.
    EXPECT_FALSE(canReadFileInPlace("\\\\server\\share\\a.dcm"));
    kytest::TempDir dir;
    EXPECT_TRUE(canReadFileInPlace(dir.path()));
}

class FileZubStreamTest : public ::testing::Test {
protected:
    kytest::TempDir dir;
};

TEST_F(FileZubStreamTest, ReadsSeeksAndKeepsTheLogicalPositionAcrossItsBuffer) {
    std::string content;
    // The pattern repeats after 256 bytes, but neighbours always differ, so a position that is off
    // by one is noticed.
    for (int i = 0; i < 200000; ++i) {
        content.push_back(static_cast<char>(i * 7));
    }
    kytest::writeFile(dir.file("f.bin"), content);
    ZubLocalFile file(dir.file("f.bin"), ZubLocalFile::Mode::Read);
    // The stream gets a pointer to the file, so the file is declared first and destroyed last.
    FileZubStream s(&file, true, false);
    EXPECT_TRUE(s.isSeekable());
    EXPECT_FALSE(s.isReadOnly());
    EXPECT_EQ(s.getLength(), content.size());
    EXPECT_EQ(s.readByte(), static_cast<std::uint8_t>(content[0]));
    EXPECT_EQ(s.getPosition(), 1u);
    ASSERT_TRUE(s.seek(70000, 0));
    EXPECT_EQ(s.readByte(), static_cast<std::uint8_t>(content[70000]));
    // Reading the byte at 70000 left the position at 70001, and two back is 69999. Counting from
    // where the file's read-ahead has got to would land elsewhere.
    ASSERT_TRUE(s.seek(-2, 1));
    EXPECT_EQ(s.getPosition(), 69999u);
    EXPECT_EQ(s.readByte(), static_cast<std::uint8_t>(content[69999]));
    std::vector<char> big(150000);
    ASSERT_TRUE(s.seek(10, 0));
    // One read of 150000 bytes must come back complete, whatever the stream has buffered. It ends
    // at 150010 with 49990 left.
    EXPECT_EQ(s.read(big.data(), big.size()), big.size());
    EXPECT_EQ(std::memcmp(big.data(), content.data() + 10, big.size()), 0);
    EXPECT_EQ(s.getPosition(), 150010u);
    EXPECT_EQ(s.getRemaining(), content.size() - 150010);
    // Memory streams reach the same place with +4, because they subtract the offset.
    ASSERT_TRUE(s.seek(-4, 2)); // the file stream adds the offset to the end
    EXPECT_EQ(s.getPosition(), content.size() - 4);
    EXPECT_FALSE(s.seek(0, 7));
    // Four bytes are left, so the block read returns 4 and the fixed-width read after it throws.
    EXPECT_EQ(s.read(big.data(), 10), 4u);
    EXPECT_THROW(s.readByte(), ZubReadException);
}

// Lent bytes are taken as a read takes them: the position moves past them, the next read or
// lend goes on after them, and the end lends nothing. A file lends its read-ahead, one fill at
// a time; memory all that is left.
TEST_F(FileZubStreamTest, LentBytesAreTakenAsReadBytesAre) {
    std::string content;
    for (int i = 0; i < 100000; ++i)
        content.push_back(static_cast<char>(i * 13));
    kytest::writeFile(dir.file("l.bin"), content);
    ZubLocalFile file(dir.file("l.bin"), ZubLocalFile::Mode::Read);
    FileZubStream fromFile(&file, true, false);
    MemZubStream memory;
    memory.attach(content.data(), content.size());
    // The casts give both pointers the common base type that the braced list needs.
    for (ZubStream* s : {static_cast<ZubStream*>(&fromFile), static_cast<ZubStream*>(&memory)}) {
        // One byte is read first so that lending starts in the middle. This is the 1 added to the
        // expected position below.
        EXPECT_EQ(s->readByte(), static_cast<std::uint8_t>(content[0]));
        std::string taken;
        for (std::string_view lent = s->lendBytes(); !lent.empty(); lent = s->lendBytes()) {
            // The bytes are copied out before the stream is asked for anything else.
            taken += lent;
            EXPECT_EQ(s->getPosition(), 1 + taken.size());
            // Mixes ordinary reads between the lends to show that each goes on where the other
            // stopped. Fewer than 5 bytes left would make the short read fail the assertion.
            if (s->getRemaining() >= 5) {
                char next[5];
                ASSERT_EQ(s->read(next, sizeof next), sizeof next);
                taken.append(next, sizeof next);
            }
        }
        EXPECT_EQ(taken, content.substr(1));
        EXPECT_EQ(s->getPosition(), content.size());
        // The end is not final: after stepping back three bytes, exactly those three are lent.
        ASSERT_TRUE(s->seek(-3, 1));
        EXPECT_EQ(s->lendBytes(), content.substr(content.size() - 3));
    }
}

TEST_F(FileZubStreamTest, WritesAtTheLogicalPositionAfterReading) {
    kytest::writeFile(dir.file("w.bin"), "0123456789");
    {
        ZubLocalFile file(dir.file("w.bin"), ZubLocalFile::Mode::Read);
        FileZubStream s(&file, true, false);
        s.readByte();
        EXPECT_THROW(s.write("x", 1), ZubFileException); // opened read-only
    }
    ZubLocalFile file(dir.file("n.bin"), ZubLocalFile::Mode::Create);
    FileZubStream s(&file, true, true);
    // The stream was made with its last flag set, and here the high byte comes first: 01 02, as
    // the final comparison shows.
    s.writeUShort(0x0102);
    s.writeFill(3, 0xAA);
    EXPECT_EQ(s.getLength(), 5u);
    s.setPosition(0);
    EXPECT_EQ(s.readUShort(), 0x0102);
    // After the read the position is 2, so Z replaces the first AA and the length stays 5: 01 02 Z
    // AA AA. A memory stream would have appended it.
    s.write("Z", 1);
    // Closed before the file is read back by name, so the check sees what was really written.
    file.close();
    EXPECT_EQ(kytest::readFile(dir.file("n.bin")), std::string("\x01\x02Z\xAA\xAA", 5));
}

// A file read keeps its own position: seeks from each origin, reads after them, and a seek
// before the start refused with the position left where it was.
TEST_F(FileZubStreamTest, AReadFileSeeksAndReadsWhereItsPositionSays) {
    kytest::writeFile(dir.file("p.bin"), "0123456789");
    ZubLocalFile file(dir.file("p.bin"), ZubLocalFile::Mode::Read);
    EXPECT_EQ(file.getLength(), 10u);
    char bytes[4] = {};
    // A seek returns the new position: 10 - 3 = 7. Like the file stream, and unlike memory, the
    // file adds the offset to the end.
    EXPECT_EQ(file.seek(-3, 2), 7u);
    // Four bytes are asked for and three are left. A short count is no error, and at the end the
    // count is 0.
    EXPECT_EQ(file.readOnce(bytes, sizeof bytes), 3u);
    EXPECT_EQ(std::string(bytes, 3), "789");
    EXPECT_EQ(file.getPosition(), 10u);
    EXPECT_EQ(file.readOnce(bytes, sizeof bytes), 0u);
    EXPECT_EQ(file.seek(2, 0), 2u);
    EXPECT_EQ(file.seek(1, 1), 3u);
    EXPECT_EQ(file.read(bytes, 2), 2u);
    EXPECT_EQ(std::string(bytes, 2), "34");
    // Six back from 5 would be -1. The exception must leave the position at 5.
    EXPECT_THROW(file.seek(-6, 1), ZubFileException);
    EXPECT_EQ(file.getPosition(), 5u);
    EXPECT_EQ(file.seek(20, 0), 20u); // past the end reads nothing
    EXPECT_EQ(file.read(bytes, 2), 0u);
}

TEST_F(FileZubStreamTest, MissingFileThrows) {
    EXPECT_THROW(ZubLocalFile(dir.file("none"), ZubLocalFile::Mode::Read), ZubFileException);
}

TEST_F(FileZubStreamTest, AFailureNamesThePathAsGivenShortOrLong) {
    // Opening a pipe for reading normally waits for a writer, and there is none here. The file has
    // to refuse it without blocking, or the test would hang.
    ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
    // The same names reached through many "./": longer than the file keeps inside itself.
    std::string detour;
    // Two hundred "./" steps lead to the same folder. This relies on dir.path() ending in a slash.
    while (detour.size() < 400) {
        detour += "./";
    }
    struct Case {
        std::string path;
        std::string says;
    };
    const Case cases[] = {
        {dir.file("none"), ": No such file or directory"},
        {dir.path() + detour + "none", ": No such file or directory"},
        {dir.file("pipe"), ": not a regular file"},
        {dir.path() + detour + "pipe", ": not a regular file"},
    };
    for (const Case& c : cases) {
        // Notes the length instead of the path itself, which is enough to tell the short cases
        // from the long ones.
        SCOPED_TRACE(c.path.size());
        try {
            ZubLocalFile file(c.path, ZubLocalFile::Mode::Read);
            // Reached only if the constructor did not throw.
            ADD_FAILURE() << "opened";
        } catch (const ZubFileException& e) {
            // The message must carry the path exactly as the caller gave it, with every "./" in
            // place and nothing cut.
            EXPECT_EQ(std::string(e.what()), "open " + c.path + c.says);
        }
    }
}

} // namespace
