// Reading and writing files: the failures of each step, bare data sets, meta header rules.
#include <gtest/gtest.h>

#include "DicomBytes.h"
#include "core/files/LogWriter.h"
#include "core/i18n/MultibyteCtrl.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFileMap.h"
#include "core/streams/FileZubStream.h"
#include "core/system/SyncDataBuffer.h"
#include "dicom/CTagDic.h"
#include "dicom/ReadContext.h"
#include "dicom/SFDicomFile.h"
#include "dicom/SFElementOBOW.h"
#include "dicom/SFElementSet.h"
#include "dicom/SFError.h"
#include "dicom/SyntaxInfo.h"
#include "dicom/Tags.h"
#include "dicom/VR.h"
#include "support/DicomFixtures.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <thread>

using dicombytes::Builder;

namespace {

// Feeds hand-built DICOM bytes to SFDicomFile and checks the values, positions, faults, log lines
// and error texts that come out, then the bytes it writes back. Most tests assemble a stream from
// the fixture's helpers and parse it from memory; those about opening, saving or logging go
// through files in a temporary directory. The two sample data sets describe the same patient in
// implicit and explicit form, so a test can change the encoding and expect the same name. Error
// texts are compared whole, so a change of wording in the reader breaks these tests.
class DicomFileTest : public ::testing::Test {
protected:
    // The meta elements must be explicit little endian whatever the data set uses. No group length
    // is added, so a test that wants one puts it into meta itself.
    static std::string part10(const std::string& meta, const std::string& dataSet) {
        return std::string(128, '\0') + "DICM" + meta + dataSet;
    }
    // The stream is local and gone when this returns, so a caller can look just at what f keeps,
    // not read further from the bytes.
    bool read(SFDicomFile& f, const std::string& bytes, const char* syntax = "",
              SFErrorList* errors = nullptr) {
        MemZubStream s;
        dicombytes::view(s, bytes);
        return f.read(s, bytes.size(), false, syntax, nullptr, errors);
    }
    // The length 26 is spelled out because the UID has 25 characters and its NUL pad would be lost
    // with a plain C string. The 120-byte patient ID brings the set to 34 + 15 + 16 + 128 = 193
    // bytes: a bare set is the whole stream, and a stream of 127 bytes is refused before parsing.
    static std::string implicitDataSet() {
        return Builder()
            .implicitElement(0x0008, 0x0016, std::string("1.2.840.10008.5.1.4.1.1.7\0", 26))
            .implicitElement(0x0008, 0x0018, "2.25.77")
            .implicitElement(0x0010, 0x0010, "DOE^JANE")
            .implicitElement(0x0010, 0x0020, std::string(120, 'x'))
            .str();
    }
    // A short explicit header takes 8 bytes, like an implicit one, so this set has 34 + 16 + 128 =
    // 178 bytes. Other tests cut it at a byte offset or add up file sizes from it, so a change
    // here moves their numbers.
    static std::string explicitDataSet() {
        return Builder()
            .shortElement(0x0008, 0x0016, "UI", std::string("1.2.840.10008.5.1.4.1.1.7\0", 26))
            .shortElement(0x0010, 0x0010, "PN", "DOE^JANE")
            .shortElement(0x0010, 0x0020, "LO", std::string(120, 'x'))
            .str();
    }
    const CTagDic* dic = dicomfix::dictionary();
};

// Keeps the order in which the faults were recorded, so that a test can check which fault follows
// which, not just whether it occurred.
std::vector<SFFault> codes(const SFErrorList& errors) {
    std::vector<SFFault> out;
    for (std::size_t i = 0; i < errors.size(); ++i) {
        out.push_back(errors[i].code);
    }
    return out;
}

TEST_F(DicomFileTest, StreamFaults) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string error;
    };
    // Each row breaks one step of reading. In "lying meta length" the last eight bytes are tag
    // (0002,0012), UI and the length 0x7FFF, so 32767 bytes are promised and none follow. The
    // wrong marker sits behind 0xFF bytes because a preamble of zeros would parse as empty
    // (0000,0000) elements. The cut at 60 leaves the first two elements (50 bytes), the third
    // header and 2 of its 120 value bytes.
    const Case cases[] = {
        {"short", std::string(127, 'x'), "Streaming abnormality: data size 127 byte"},
        {"empty", "", "Streaming abnormality: data size 0 byte"},
        {"no transfer syntax",
         part10(Builder().shortElement(0x0002, 0x0002, "UI", "1.2 ").str(), explicitDataSet()),
         "Transfer syntax does not exist in the meta header"},
        {"unknown syntax",
         part10(Builder().shortElement(0x0002, 0x0010, "UI", "1.2.3.4 ").str(), explicitDataSet()),
         "Unknown transfer syntax\n1.2.3.4"},
        {"lying meta length",
         part10(Builder()
                    .shortElement(0x0002, 0x0010, "UI", "1.2.840.10008.1.2.1")
                    .raw(std::string("\x02\x00\x12\x00UI\xff\x7f", 8))
                    .str(),
                ""),
         "Incorrect structure of the tag"},
        {"unsupported syntax",
         part10(Builder().shortElement(0x0002, 0x0010, "UI", "1.2.840.10008.1.2.4.57").str(),
                explicitDataSet()),
         "Unsupported transfer syntax\n1.2.840.10008.1.2.4.57\nJPEG 14 lossless, non-hierarchical"},
        {"wrong preamble marker",
         std::string(128, '\xff') + "DICX" +
             Builder().shortElement(0x0002, 0x0010, "UI", "1.2.840.10008.1.2.1").str() + explicitDataSet(),
         "Incorrect structure of the tag"},
        {"truncated data set",
         part10(Builder().shortElement(0x0002, 0x0010, "UI", "1.2.840.10008.1.2.1").str(),
                explicitDataSet().substr(0, 60)),
         "Incorrect structure of the tag"},
    };
    for (const auto& c : cases) {
        // A new object for each row keeps an earlier row's error text from satisfying a later one.
        SFDicomFile f(dic);
        EXPECT_FALSE(read(f, c.bytes)) << c.name;
        EXPECT_EQ(f.getLastError(), c.error) << c.name;
    }
}

TEST_F(DicomFileTest, MetaHeaderTextsAreTrimmed) {
    // The values end in two NULs, one blank and one blank. The syntax UID has to be trimmed before
    // it is looked up, or the blank would make it unknown. The blank inside "KY 1" must survive.
    std::string meta = Builder()
                           .shortElement(0x0002, 0x0003, "UI", std::string("2.25.9\0", 8))
                           .shortElement(0x0002, 0x0010, "UI", "1.2.840.10008.1.2 ")
                           .shortElement(0x0002, 0x0013, "SH", "KY 1 ")
                           .str();
    SFDicomFile f(dic);
    ASSERT_TRUE(read(f, part10(meta, implicitDataSet()))) << f.getLastError();
    EXPECT_EQ(f.getTransferSyntaxUID(), "1.2.840.10008.1.2");
    EXPECT_EQ(f.getMediaStorageSOPInstanceUID(), "2.25.9");
    EXPECT_EQ(f.getImplementationVersionName(), "KY 1");
    // Three elements were written and three are counted: reading does not add a group length of
    // its own.
    EXPECT_EQ(f.getMetaGroup()->getElementCount(), 3u);
    EXPECT_EQ(f.getString(0x0010, 0x0010), "DOE^JANE");
}

// Every meta text the file keeps is taken without the blanks and NULs around it; the meta
// elements it does not keep (the version bytes, a private one) stay in the meta group.
TEST_F(DicomFileTest, KeptMetaTextsAreTrimmedOnBothSides) {
    // Tabs, carriage returns and line feeds count as blanks here, as the version name shows. The
    // length 10 for " 2.25.9 " covers its 8 characters and two NULs, the second being the
    // literal's own terminator. OB takes the long header, the other elements the short one.
    std::string meta = Builder()
                           .longElement(0x0002, 0x0001, "OB", std::string("\0\1", 2))
                           .shortElement(0x0002, 0x0002, "UI", " 1.2.840.10008.5.1.4.1.1.7")
                           .shortElement(0x0002, 0x0003, "UI", std::string(" 2.25.9 \0", 10))
                           .shortElement(0x0002, 0x0010, "UI", "  1.2.840.10008.1.2.1")
                           .shortElement(0x0002, 0x0012, "UI", std::string("2.25.44\0", 8))
                           .shortElement(0x0002, 0x0013, "SH", "\tKY 1\r\n")
                           .shortElement(0x0002, 0x0100, "UI", " 2.25.5 ")
                           .str();
    SFDicomFile f(dic);
    ASSERT_TRUE(read(f, part10(meta, explicitDataSet()))) << f.getLastError();
    EXPECT_EQ(f.getMediaStorageSOPClassUID(), "1.2.840.10008.5.1.4.1.1.7");
    EXPECT_EQ(f.getMediaStorageSOPInstanceUID(), "2.25.9");
    EXPECT_EQ(f.getTransferSyntaxUID(), "1.2.840.10008.1.2.1");
    EXPECT_EQ(f.getImplementationClassUID(), "2.25.44");
    EXPECT_EQ(f.getImplementationVersionName(), "KY 1");
    EXPECT_EQ(f.getMetaGroup()->getElementCount(), 7u);
    EXPECT_EQ(f.getString(0x0010, 0x0010), "DOE^JANE");
}

// The meta texts are kept inside the file up to a UID's 64 bytes and on the heap beyond: each
// length is kept whole, through a copy, and when a short text follows a long one in the same
// file object.
TEST_F(DicomFileTest, MetaTextsOfEveryLengthAreKeptWhole) {
    // The digits follow the position, so length 7 gives "2.25.56". A text that was cut or shifted
    // differs from the expected one, which a run of equal digits could hide.
    auto uidOf = [](std::size_t length) {
        std::string uid = "2.25.";
        while (uid.size() < length) {
            uid += static_cast<char>('0' + uid.size() % 10);
        }
        return uid;
    };
    SFDicomFile f(dic);
    // The order matters because one file object reads all five: 63, 64 and 65 surround the 64-byte
    // limit, 300 is far beyond it, and 7 comes last so that a leftover of the long text would
    // show.
    for (const std::size_t length : {63u, 64u, 65u, 300u, 7u}) {
        const std::string uid = uidOf(length);
        const std::string version = "V" + std::string(length - 1, 'x');
        std::string meta = Builder()
                               .shortElement(0x0002, 0x0003, "UI", uid)
                               .shortElement(0x0002, 0x0010, "UI", "1.2.840.10008.1.2.1")
                               .shortElement(0x0002, 0x0012, "UI", uid)
                               .shortElement(0x0002, 0x0013, "SH", version)
                               .str();
        ASSERT_TRUE(read(f, part10(meta, explicitDataSet()))) << length << f.getLastError();
        EXPECT_EQ(f.getMediaStorageSOPInstanceUID(), uid) << length;
        EXPECT_EQ(f.getImplementationClassUID(), uid) << length;
        EXPECT_EQ(f.getImplementationVersionName(), version) << length;
        EXPECT_EQ(f.getTransferSyntaxUID(), "1.2.840.10008.1.2.1") << length;
        SFDicomFile copy(dic);
        // The copy is made while f holds this round's text, so short and long texts are both
        // copied.
        copy.copyFrom(f, false);
        EXPECT_EQ(copy.getMediaStorageSOPInstanceUID(), uid) << length;
        EXPECT_EQ(copy.getImplementationVersionName(), version) << length;
    }
}

// More groups, and more elements in a group, than the lists first make room for; read on one
// thread and freed on another, whose kept memory then serves the next file.
TEST_F(DicomFileTest, DataSetsBeyondTheUsualRoomReadWholeOnAnyThread) {
    constexpr int kGroups = 70;
    constexpr int kElements = 90;
    Builder set;
    for (int g = 0; g < kGroups; ++g) {
        // Steps of two give the groups 0x0010 to 0x009A in ascending order, below the 0x0199 that
        // follows, since a data set is written in tag order.
        set.shortElement(static_cast<std::uint16_t>(0x0010 + 2 * g), 0x0010, "LO", "G" + std::to_string(g));
    }
    for (int e = 0; e < kElements; ++e) {
        // The trailing blank is part of the stored value; the check expects "E89" without it.
        set.shortElement(0x0199, static_cast<std::uint16_t>(0x1000 + e), "LO", "E" + std::to_string(e) + " ");
    }
    const std::string meta = Builder().shortElement(0x0002, 0x0010, "UI", "1.2.840.10008.1.2.1").str();
    kytest::TempDir dir;
    const std::string path = dir.file("wide.dcm");
    kytest::writeFile(path, part10(meta, set.str()));
    // A failed ASSERT leaves just this lambda, not the test, so the steps after a call still run.
    auto check = [&](const SFDicomFile& f) {
        // 70 groups with one element each and the wide group make 71. The meta group is not in
        // this count.
        ASSERT_EQ(f.getGroupCount(), static_cast<std::size_t>(kGroups + 1));
        EXPECT_EQ(f.getString(static_cast<std::uint16_t>(0x0010 + 2 * (kGroups - 1)), 0x0010),
                  "G" + std::to_string(kGroups - 1));
        EXPECT_EQ(f.findGroup(0x0199)->getElementCount(), static_cast<std::size_t>(kElements));
        EXPECT_EQ(f.getString(0x0199, static_cast<std::uint16_t>(0x1000 + kElements - 1)),
                  "E" + std::to_string(kElements - 1));
    };
    // The lambda returns a value, so it has to use EXPECT: ASSERT needs a function that returns
    // void.
    auto readOne = [&] {
        auto f = std::make_unique<SFDicomFile>(dic);
        EXPECT_TRUE(f->open(path, false, "", nullptr, nullptr)) << f->getLastError();
        return f;
    };
    std::unique_ptr<SFDicomFile> fromWorker;
    // The join comes before the pointer is used, so no two threads touch the file at once. What is
    // exercised is memory that changes threads, not parallel access.
    std::thread([&] { fromWorker = readOne(); }).join();
    check(*fromWorker);
    fromWorker.reset(); // freed here, made there
    auto here = readOne();
    check(*here);
    std::thread([&here] { here.reset(); }).join();
    // The temporary pointer lives until the end of the full expression, so the reference passed to
    // check stays valid throughout the call.
    check(*readOne());
}

TEST_F(DicomFileTest, MetaGroupLengthIsNotTrusted) {
    // The meta group ends at the first tag of another group, whatever its group length claims.
    for (std::uint32_t claimed : {0u, 4u, 0xFFFFFFFFu}) {
        // Copies the number in the host's byte order, which matches the little endian meta header
        // on a little endian machine.
        const std::string length(reinterpret_cast<const char*>(&claimed), 4);
        std::string meta = Builder()
                               .shortElement(0x0002, 0x0000, "UL", length)
                               .shortElement(0x0002, 0x0010, "UI", "1.2.840.10008.1.2.1")
                               .str();
        SFDicomFile f(dic);
        ASSERT_TRUE(read(f, part10(meta, explicitDataSet()))) << claimed << " " << f.getLastError();
        EXPECT_EQ(f.getTransferSyntaxUID(), "1.2.840.10008.1.2.1");
        EXPECT_EQ(f.getMetaGroup()->getElementCount(), 2u);
        EXPECT_EQ(f.getString(0x0010, 0x0010), "DOE^JANE");
    }
}

TEST_F(DicomFileTest, BareDataSets) {
    SFDicomFile implicitFile(dic);
    SFErrorList errors;
    // A missing meta header is recorded as a fault, yet the read succeeds with the implicit
    // syntax.
    ASSERT_TRUE(read(implicitFile, implicitDataSet(), "", &errors));
    EXPECT_EQ(implicitFile.getTransferSyntaxUID(), "1.2.840.10008.1.2");
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0].code, SFFault::NoMetaHeader);

    SFDicomFile explicitFile(dic);
    errors.clear();
    // Read as implicit, the first element's "UI" and length 26 form one 4-byte length, 0x001A4955,
    // or 1722709 bytes in a stream of 178. That pass fails and the reader starts again as
    // explicit.
    ASSERT_TRUE(read(explicitFile, explicitDataSet(), "", &errors)) << explicitFile.getLastError();
    EXPECT_EQ(explicitFile.getTransferSyntaxUID(), "1.2.840.10008.1.2.1");
    std::vector<SFFault> got = codes(errors);
    // The least is the missing header, the retry and the missing header again. Faults of the
    // failed implicit pass may stand between the first two, so the retry is searched for and not
    // indexed.
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got.front(), SFFault::NoMetaHeader);
    auto retried = std::find(got.begin(), got.end(), SFFault::ImplicitReadRetried);
    ASSERT_NE(retried, got.end());
    // Keeps the next line from reading past the end when the retry is the last entry.
    ASSERT_NE(retried + 1, got.end());
    EXPECT_EQ(*(retried + 1), SFFault::NoMetaHeader); // the explicit pass finds no meta header either
    EXPECT_EQ(explicitFile.getString(0x0010, 0x0010), "DOE^JANE");

    SFDicomFile forced(dic);
    // A caller who names the syntax gets no second attempt: the same bytes that were read above
    // now fail as implicit.
    EXPECT_FALSE(read(forced, explicitDataSet(), "1.2.840.10008.1.2"));
    EXPECT_EQ(forced.getLastError(), "Incorrect structure of the tag");
}

TEST_F(DicomFileTest, AFileOfZerosLogsABoundedNumberOfFaults) {
    // Zeros read as a bare data set of one (0000,0000) element every eight bytes, each a duplicate:
    // a line for each filled the disk from one large junk file of a take-in.
    constexpr std::size_t kElements = 20000;
    kytest::TempDir dir;
    kytest::writeFile(dir.file("zeros"), std::string(kElements * 8, '\0'));
    auto log = std::make_unique<LogWriter>(LOG_DEBUG, dir.path().c_str(), "read", 0);
    SFDicomFile f(dic);
    SFErrorList errors;
    // The result is not checked, since the test is about the log and the error list, whether or
    // not junk counts as readable.
    f.open(dir.file("zeros"), true, "", log.get(), &errors);
    // The path is asked for while the writer exists. The writer is then destroyed before the file
    // is read, so that no line is still held back in it.
    const std::string logFile = log->currentFile();
    log.reset();
    const std::string text = kytest::readFile(logFile);
    const auto duplicates = [&text] {
        std::size_t count = 0;
        for (std::size_t at = text.find("has a duplicate"); at != std::string::npos;
             at = text.find("has a duplicate", at + 1)) {
            ++count;
        }
        return count;
    }();
    // Equality, and not just an upper limit, shows that the faults up to the budget are still
    // logged.
    EXPECT_EQ(duplicates, static_cast<std::size_t>(FaultLogBudget::kLines));
    EXPECT_NE(text.find("the further faults of this read are not logged"), std::string::npos);
    const std::vector<SFFault> got = codes(errors);
    // The first of the 20000 elements is no duplicate, which leaves 19999.
    EXPECT_EQ(std::count(got.begin(), got.end(), SFFault::DuplicateElement), static_cast<long>(kElements) - 1)
        << "the error list still records every fault";
}

TEST_F(DicomFileTest, TheFaultsOfSequenceItemsShareTheReadsBudgetOfLogLines) {
    // Every item parses with a context of its own, made from the read's: the duplicates of many
    // items together still get no more lines than one read may write.
    constexpr int kItems = 150;
    Builder items;
    // Each item repeats one tag once and so gives one duplicate. With a separate budget for each
    // item, all 150 would be logged, because none comes near a limit alone.
    for (int i = 0; i < kItems; ++i) {
        const std::string item = Builder()
                                     .shortElement(0x0008, 0x1150, "UI", "1.2")
                                     .shortElement(0x0008, 0x1150, "UI", "1.2")
                                     .str();
        // Every item states its length: 2 * (8 + 3) = 22 bytes of content behind an 8-byte header,
        // so the sequence holds 150 * 30 = 4500 bytes.
        items.tag(0xFFFE, 0xE000).u32(static_cast<std::uint32_t>(item.size())).raw(item);
    }
    const std::string dataSet = Builder()
                                    .tag(0x0008, 0x1140)
                                    .raw("SQ")
                                    .u16(0)
                                    .u32(static_cast<std::uint32_t>(items.size()))
                                    .raw(items.str())
                                    .str();
    const std::string meta =
        Builder().shortElement(0x0002, 0x0010, "UI", std::string("1.2.840.10008.1.2.1\0", 20)).str();
    kytest::TempDir dir;
    kytest::writeFile(dir.file("items"), part10(meta, dataSet));
    auto log = std::make_unique<LogWriter>(LOG_DEBUG, dir.path().c_str(), "read", 0);
    SFDicomFile f(dic);
    SFErrorList errors;
    ASSERT_TRUE(f.open(dir.file("items"), false, "", log.get(), &errors));
    const std::string logFile = log->currentFile();
    log.reset();
    const std::string text = kytest::readFile(logFile);
    std::size_t lines = 0;
    for (std::size_t at = text.find("has a duplicate"); at != std::string::npos;
         at = text.find("has a duplicate", at + 1)) {
        ++lines;
    }
    EXPECT_EQ(lines, static_cast<std::size_t>(FaultLogBudget::kLines));
    EXPECT_NE(text.find("the further faults of this read are not logged"), std::string::npos);
    const std::vector<SFFault> got = codes(errors);
    // The limit applies to the log alone: the list holds one duplicate for each item.
    EXPECT_EQ(std::count(got.begin(), got.end(), SFFault::DuplicateElement), kItems);
}

TEST_F(DicomFileTest, BigEndianRestoresTheStreamsFlag) {
    std::string meta = Builder().shortElement(0x0002, 0x0010, "UI", "1.2.840.10008.1.2.2").str();
    std::string data = Builder(true).shortElement(0x0028, 0x0010, "US", std::string("\x01\x00", 2)).str() +
                       std::string(120, '\0');
    // The builder swaps tags and lengths but writes values as they are given, so the value bytes
    // are big endian by hand: 01 00 is 256 and 00 02 is 2. Read in the wrong order they would be 1
    // and 512.
    data = Builder(true)
               .shortElement(0x0028, 0x0010, "US", std::string("\x01\x00", 2))
               .shortElement(0x0028, 0x0011, "US", std::string("\x00\x02", 2))
               .str();
    SFDicomFile f(dic);
    // This test keeps its own stream, because the fixture's helper hides the one it uses and the
    // swap flag has to be looked at after the read.
    MemZubStream s(false);
    std::string bytes = part10(meta, data);
    dicombytes::view(s, bytes);
    ASSERT_TRUE(f.read(s, bytes.size(), false, "", nullptr, nullptr)) << f.getLastError();
    // The meta header is little endian and the data set is not, so the byte order changes during
    // the read. The stream belongs to the caller and must come back with its flag as before.
    EXPECT_FALSE(s.getSwap());
    EXPECT_EQ(f.getUShort(0x0028, 0x0010), 256);
    EXPECT_EQ(f.getUShort(0x0028, 0x0011), 2);
    MemZubStream out;
    ASSERT_TRUE(f.write(out, false));
    // Two elements of 8 + 2 bytes make the last 20 bytes; what stands before them is the preamble
    // and the meta header.
    EXPECT_EQ(dicombytes::bytesOf(out).substr(out.getLength() - 20), data); // data set big endian again
}

TEST_F(DicomFileTest, SetTransferSyntaxAndSharing) {
    SFDicomFile f(dic);
    // The pair has no syntax, so a file without one stays without: the UID is empty and the record
    // null. Callers must expect a null record.
    EXPECT_FALSE(f.setTransferSyntax(1, 4));
    EXPECT_EQ(f.getTransferSyntaxUID(), "");
    EXPECT_EQ(f.getSyntaxInfo(), nullptr);
    f.setTransferSyntax(2, 0);
    f.setTransferSyntax(5, 0); // keeps the current record's encoding
    EXPECT_EQ(f.getTransferSyntaxUID(), "1.2.840.10008.1.2.2");
    f.setTransferSyntax(1, 8);
    EXPECT_EQ(f.getCompressionType(), 8);

    auto* shared = new SFDicomFile(dic);
    shared->addRef();
    shared->addRef();
    shared->release();
    // A new file starts with a count of 0, so two holds and one release leave 1. Deleting happens
    // in the release that ends the last hold.
    EXPECT_EQ(shared->getReferenceCount(), 1);
    shared->release(); // deletes; the sanitizer build reports a leak or a double free otherwise
}

TEST_F(DicomFileTest, SetTransferSyntaxChoosesTheSyntaxOfEachEncodingAndKind) {
    struct Case {
        int encoding;
        int kind;
        const char* uid; // empty: no syntax is chosen for the pair
    };
    // By their UIDs, encoding 0 is implicit little endian, 1 explicit little endian and 2 explicit
    // big endian. In these rows a compressed kind finds a syntax just with encoding 1, which is
    // why (0, 1) and (2, 6) give nothing, and the kinds 4, 5 and -1 give nothing even there.
    const Case cases[] = {
        {0, 0, "1.2.840.10008.1.2"},
        {1, 0, "1.2.840.10008.1.2.1"},
        {2, 0, "1.2.840.10008.1.2.2"},
        {1, 1, "1.2.840.10008.1.2.4.50"},
        {1, 2, "1.2.840.10008.1.2.4.51"},
        {1, 3, "1.2.840.10008.1.2.4.70"},
        {1, 6, "1.2.840.10008.1.2.4.91"},
        {1, 7, "1.2.840.10008.1.2.4.100"},
        {1, 8, "1.2.840.10008.1.2.5"},
        {1, 4, ""},
        {1, 5, ""},
        {0, 1, ""},
        {2, 6, ""},
        {1, -1, ""},
    };
    for (const auto& c : cases) {
        // A fresh file is needed because a pair that matches nothing can leave an earlier choice
        // standing.
        SFDicomFile f(dic);
        // The call returns false for pairs that choose a syntax and for pairs that do not, so the
        // return value says nothing about success here; the UID and the record do.
        EXPECT_FALSE(f.setTransferSyntax(c.encoding, c.kind));
        EXPECT_EQ(f.getTransferSyntaxUID(), c.uid) << c.encoding << "," << c.kind;
        if (*c.uid) {
            ASSERT_NE(f.getSyntaxInfo(), nullptr) << c.uid;
            EXPECT_EQ(f.getSyntaxInfo()->encoding, c.encoding) << c.uid;
            EXPECT_EQ(f.getCompressionType(), c.kind) << c.uid;
        } else {
            EXPECT_EQ(f.getSyntaxInfo(), nullptr);
        }
    }
}

TEST_F(DicomFileTest, WritingRulesOfTheMetaHeader) {
    SFDicomFile bare(dic);
    ASSERT_TRUE(read(bare, implicitDataSet()));
    MemZubStream out;
    // The source had no meta header, so writing has to make one. Its class and instance UIDs,
    // checked below, come from (0008,0016) and (0008,0018) of the data set.
    ASSERT_TRUE(bare.write(out, false));
    SFDicomFile back(dic);
    std::string bytes = dicombytes::bytesOf(out);
    ASSERT_TRUE(read(back, bytes)) << back.getLastError();
    EXPECT_EQ(back.getMediaStorageSOPClassUID(), "1.2.840.10008.5.1.4.1.1.7");
    EXPECT_EQ(back.getMediaStorageSOPInstanceUID(), "2.25.77");
    EXPECT_NE(bytes.find(std::string("2.25.77\0", 8)), std::string::npos); // odd UID padded with a NUL

    SFDicomFile empty(dic);
    MemZubStream none;
    // A file without syntax and elements is refused before anything is written, so the stream does
    // not end up with half a header.
    EXPECT_FALSE(empty.write(none, false));
    EXPECT_EQ(none.getLength(), 0u);
}

TEST_F(DicomFileTest, DataSetAloneAndEncapsulated) {
    SFDicomFile f(dic);
    f.setTransferSyntax(1, 1); // JPEG baseline
    auto* px = static_cast<SFElementOBOW*>(f.createElement(0x7FE0, 0x0010, "OB"));
    px->addFragment("jpeg", 4);
    MemZubStream out;
    // The 0 asks for implicit encoding although the file's own syntax is explicit, so the expected
    // bytes have no VR between tag and length.
    ASSERT_TRUE(f.writeDataSet(out, 0));
    // Encapsulated pixel data has an undefined length. The first item is the offset table, here
    // empty, then comes one item for each fragment, and the sequence delimiter closes the list.
    EXPECT_EQ(dicombytes::bytesOf(out), Builder()
                                            .tag(0x7FE0, 0x0010)
                                            .u32(0xFFFFFFFF)
                                            .tag(0xFFFE, 0xE000)
                                            .u32(0)
                                            .tag(0xFFFE, 0xE000)
                                            .u32(4)
                                            .raw("jpeg")
                                            .tag(0xFFFE, 0xE0DD)
                                            .u32(0)
                                            .str());
}

// A small file is read with one call and parsed from memory: it gives the texts, faults and
// element positions of a read in place, and a file that ends early still fails.
TEST_F(DicomFileTest, FilesReadWholeAsInPlace) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string error; // empty: the file reads
    };
    const std::string meta = Builder().shortElement(0x0002, 0x0010, "UI", "1.2.840.10008.1.2.1").str();
    const Case cases[] = {
        {"good", part10(meta, explicitDataSet()), ""},
        {"short", std::string(127, 'x'), "Streaming abnormality: data size 127 byte"},
        {"empty", "", "Streaming abnormality: data size 0 byte"},
        {"truncated data set", part10(meta, explicitDataSet().substr(0, 60)),
         "Incorrect structure of the tag"},
    };
    kytest::TempDir dir;
    for (const auto& c : cases) {
        const std::string path = dir.file("case.dcm");
        kytest::writeFile(path, c.bytes);
        SFDicomFile whole(dic);
        SFDicomFile inPlace(dic);
        // The second argument of open chooses the way: false loads the file, true reads it in
        // place. Both must succeed or fail alike and give the same text.
        EXPECT_EQ(whole.open(path, false, "", nullptr, nullptr), c.error.empty()) << c.name;
        EXPECT_EQ(inPlace.open(path, true, "", nullptr, nullptr), c.error.empty()) << c.name;
        EXPECT_EQ(whole.getLastError(), c.error) << c.name;
        EXPECT_EQ(inPlace.getLastError(), c.error) << c.name;
        if (!c.error.empty()) {
            continue;
        }
        EXPECT_EQ(whole.getString(tags::kPatientName), "DOE^JANE");
        for (const DicomTag tag : {tags::kSOPClassUID, tags::kPatientName, tags::kPatientID}) {
            const auto* a = whole.getElement(tag);
            const auto* b = inPlace.getElement(tag);
            ASSERT_TRUE(a && b) << tag.element;
            // Positions count from the start of the file, so a parse from memory must not report
            // offsets into some buffer of its own. Later loading of a fragment depends on them.
            EXPECT_EQ(a->startPosition(), b->startPosition()) << tag.element;
            EXPECT_EQ(a->endPosition(), b->endPosition()) << tag.element;
        }
    }
}

// Reading a file whole starts with one block of 64 KiB and measures only a file that fills it;
// above 4 MiB the file is read through its stream. Files around both sizes read completely.
TEST_F(DicomFileTest, FilesAroundTheReadBlockSizesReadWhole) {
    const std::string meta = Builder().shortElement(0x0002, 0x0010, "UI", "1.2.840.10008.1.2.1").str();
    const std::string head = part10(meta, explicitDataSet());
    // A long explicit header: 4 bytes of tag, 2 of VR, 2 zero bytes and 4 of length.
    constexpr std::size_t kElementHeader = 12;
    kytest::TempDir dir;
    // The sizes lie just below 64 KiB, exactly on it, just above it, and 2 bytes above 4 MiB, so
    // each way of reading is taken and the full block is tested on its edge.
    for (const std::size_t size :
         {std::size_t{65534}, std::size_t{65536}, std::size_t{65538}, std::size_t{(4u << 20) + 2}}) {
        // The pixel value fills what is left to reach the exact size: the head has 132 + 27 + 178
        // = 337 bytes, so a file of 65534 gets 65534 - 337 - 12 = 65185 bytes of value.
        std::string value(size - head.size() - kElementHeader, '\x11');
        // It differs from the filler, so a final byte that was lost or read from elsewhere shows
        // in the comparison.
        value.back() = '\x7F'; // the last byte of the file
        const std::string path = dir.file("big.dcm");
        kytest::writeFile(path, head + Builder().longElement(0x7FE0, 0x0010, "OB", value).str());
        SFDicomFile f(dic);
        ASSERT_TRUE(f.open(path, false, "", nullptr, nullptr)) << size << " " << f.getLastError();
        EXPECT_EQ(f.getString(tags::kPatientName), "DOE^JANE") << size;
        const auto* pixels = f.getElement(tags::kPixelData);
        ASSERT_TRUE(pixels && pixels->getValue(0)) << size;
        // The length has to be right before the next check builds a string of value.size() bytes
        // from the pointer.
        ASSERT_EQ(pixels->getLength(0), value.size()) << size;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(pixels->getValue(0)), value.size()), value)
            << size;
        EXPECT_EQ(pixels->endPosition(), size) << size;
    }
}

TEST_F(DicomFileTest, FailedSaveLeavesTheOldFile) {
    kytest::TempDir dir;
    SFDicomFile f(dic);
    f.setTransferSyntax(1, 0);
    f.setString(0x0008, 0x0018, "UI", "2.25.5");
    f.setString(0x0028, 0x0010, "US", "");
    auto* px = static_cast<SFElementOBOW*>(f.createElement(0x7FE0, 0x0010, "OW"));
    px->setValue("\x01\x02\x03\x04", 4);
    std::string path = dir.file("a.dcm");
    ASSERT_TRUE(f.save(path, false));
    std::string before = kytest::readFile(path);

    // Read in place: the pixel data stays in the file and cannot be written without loading.
    SFDicomFile deferred(dic);
    ASSERT_TRUE(deferred.open(path, true, "", nullptr, nullptr));
    // The target is the very file that holds the deferred pixels. Had saving begun by truncating
    // it, the failure would have destroyed the only copy; the next check compares every byte.
    EXPECT_FALSE(deferred.save(path, false));
    EXPECT_EQ(kytest::readFile(path), before);
    EXPECT_EQ(std::filesystem::directory_iterator(dir.path()) == std::filesystem::directory_iterator(),
              false);
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) {
        ++files;
    }
    EXPECT_EQ(files, 1); // no temporary file left behind

    // Its fragment loads from the recorded position.
    ZubLocalFile file(path, ZubLocalFile::Mode::Read);
    FileZubStream stream(&file, true, false);
    util::SyncDataBuffer buffer;
    ASSERT_TRUE(deferred.loadPixelFragment(buffer, stream, 0));
    // None of the four bytes is zero, so comparing with a plain C string covers the whole value.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.getData()), 4), "\x01\x02\x03\x04");
    // The element has one fragment, so index 1 is past the end and must be refused.
    EXPECT_FALSE(deferred.loadPixelFragment(buffer, stream, 1));

    SFDicomFile missing(dic);
    EXPECT_FALSE(missing.open(dir.file("none.dcm"), false, "", nullptr, nullptr));
    EXPECT_EQ(missing.getLastError(), "Could not open the file");
}

TEST_F(DicomFileTest, PrepareForTransferAppliesTheRules) {
    SFDicomFile f(dic);
    f.setString(0x0008, 0x0016, "UI", "1.2.840.10008.5.1.4.1.1.2"); // CT: Type 2 (0018,0022), (0018,0050)
    f.setString(0x0040, 0x0253, "LO", "STEP");
    ASSERT_TRUE(f.prepareForTransfer(""));
    // Both Type 2 elements were absent from the file. The call adds them, and the one checked
    // below is empty, which Type 2 permits.
    EXPECT_NE(f.getElement(0x0018, 0x0022), nullptr);
    EXPECT_TRUE(f.getElement(0x0018, 0x0050)->isEmpty());
    // The element was set as LO; the call changes its VR to SH.
    EXPECT_EQ(f.getElement(0x0040, 0x0253)->vr(), vr::code('S', 'H'));

    IniFileMap ini;
    ini.setString("CLASS:1.2.3", "TYPE", "image");
    ini.setString("CLASS:1.2.3", "0010,0020", "1");
    // A dictionary of its own takes the extra rules, so the one shared by the other tests stays
    // unchanged. It is declared before the file that points to it and therefore outlives it.
    CTagDic rules;
    rules.loadResource(CTagDic::kBuiltInId);
    rules.loadSupportSettings(ini);
    SFDicomFile g(&rules);
    g.setString(0x0008, 0x0016, "UI", "1.2.3");
    // The setting "1" makes the patient ID required for this class. A missing required value
    // cannot be filled with an empty one, so the call fails and names the tag.
    EXPECT_FALSE(g.prepareForTransfer(""));
    EXPECT_EQ(g.getLastError(), "Patient ID (0010,0020) does not exist. A required tag");
}

TEST_F(DicomFileTest, ItemsThatFailEveryWayAreRetriedWithinABudget) {
    // A media directory a fuzz run made: UN items nested dozens deep that read neither as
    // implicit nor as explicit items, each retry reading again in pieces what the ones around it
    // had read. It took some hundred thousand retries and seconds for these 3.6 kB.
    const std::string bytes =
        kytest::readFile(std::string(KY_SOURCE_DIR) + "/tests/fixtures/dicom-fuzz/dicomdir-32f8e0aaf2ec");
    SFDicomFile f(dic);
    SFErrorList errors;
    // The result is ignored: the damaged directory may read or fail, and just the number of
    // retries is limited.
    read(f, bytes, "", &errors);
    const std::vector<SFFault> got = codes(errors);
    const auto retried =
        static_cast<std::uint64_t>(std::count(got.begin(), got.end(), SFFault::ImplicitReadRetried));
    // Without a retry the upper limit below would hold for any input and prove nothing.
    EXPECT_GT(retried, 0u);
    // Every retry spends at least an item header's bytes of a budget of a few times the file.
    const std::uint64_t budget = ItemRetryBudget::kStreamTimes * bytes.size() + ItemRetryBudget::kSlackBytes;
    // If each retry costs at least kLeastBytes, a budget of B bytes allows at most B / kLeastBytes
    // of them. The limit therefore grows in line with the file's size and not with the depth of
    // nesting.
    EXPECT_LE(retried, budget / ItemRetryBudget::kLeastBytes);
}

} // namespace
