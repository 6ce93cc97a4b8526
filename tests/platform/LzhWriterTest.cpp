/*
 * Packs generated files with platform::lzh and lets other archivers read the result: lhasa lists,
 * tests and extracts it, and jlha extracts it too where present. A table of samples, each with a
 * function that makes the file and the compression method expected for it, drives the
 * parameterized test. A derived fixture adds single cases for damaged data, several entries and
 * refused input. The CRC-16 check stands apart and needs no outside program.
 */
#include "platform/lzh/LzhWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "dicom/Uids.h"
#include "platform/lzh/Crc16.h"
#include "platform/os/SafeFile.h"
#include "support/PeerSkip.h"
#include "support/PhantomImage.h"
#include "support/TestSupport.h"

namespace lzhwritertest {
namespace {

namespace fs = std::filesystem;
using platform::lzh::LzhEntryInfo;

constexpr std::size_t kLarge = 100U << 20;

struct Sample {
    std::string name;
    // Writes the sample to path and returns false if that failed. The folder is there for helper
    // files made on the way, such as raw pixels.
    std::function<bool(const kytest::TempDir&, const std::string& path)> make;
    // The method name as LHA headers hold it: "-lh0-" is stored as is, "-lh5-" is compressed.
    std::string method;
    bool checkWithJlha = true;
};

bool writeBytes(const std::string& path, const std::string& bytes) {
    // The stream is a temporary, closed at the end of this statement, so the size read next
    // includes everything that was written.
    std::ofstream(path, std::ios::binary) << bytes;
    return fs::file_size(path) == bytes.size();
}

std::string randomBytes(std::size_t size) {
    // The fixed seed gives the same bytes on every run. Random bytes do not compress, which is why
    // their sample expects "-lh0-".
    std::mt19937 generator(7);
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(generator() & 0xFFU);
    }
    return bytes;
}

std::string textOver64k() {
    std::string text;
    // The loop stops at the first line that reaches 200000 characters. No line is shorter than 30,
    // so there are fewer than 6700 and the product with 7919 stays far below the range of int.
    for (int line = 0; text.size() < 200000; ++line) {
        text += "line " + std::to_string(line) + ": the quick brown fox " +
                std::to_string(line * 7919 % 1000) + "\n";
    }
    return text;
}

// A CT slice as a DICOM file, made by DCMTK's dump2dcm around the phantom's pixels.
bool makeCtFile(const kytest::TempDir& dir, const std::string& path) {
    const std::string pixels = dir.file("pixels.raw");
    if (!writeBytes(pixels, kytest::ctPhantomSlice(3))) {
        return false;
    }
    // The last line of the dump names the pixel file after "=", so dump2dcm takes the pixels from
    // there and the dump itself stays small. The attributes describe 512 by 512 pixels of 12 bits,
    // each held in 16.
    const std::string dump = std::string("(0008,0016) UI [") + uids::kCTImageStorage +
                             "]\n(0008,0018) UI [1.2.3.4.5.6.7]\n"
                             "(0008,0060) CS [CT]\n(0028,0002) US 1\n(0028,0004) CS [MONOCHROME2]\n"
                             "(0028,0010) US 512\n(0028,0011) US 512\n(0028,0100) US 16\n"
                             "(0028,0101) US 12\n(0028,0102) US 11\n(0028,0103) US 0\n"
                             "(7fe0,0010) OW =" +
                             pixels + "\n";
    // The order matters: dump2dcm runs only if the dump was written, and its exit code decides the
    // result.
    return writeBytes(dir.file("ct.dump"), dump) &&
           kytest::run({"dump2dcm", dir.file("ct.dump"), path}).exitCode == 0;
}

// The table is built at the start of every process of the program, whichever cases it runs:
// large contents are made when their case runs.
std::vector<Sample> samples() {
    // The content is held in the returned function, so it exists from the moment the table is
    // built; this suits only tiny samples.
    auto bytes = [](std::string content) {
        return
            [content](const kytest::TempDir&, const std::string& path) { return writeBytes(path, content); };
    };
    // Holds just a function pointer and calls it when the sample is made. The lambdas passed in
    // must capture nothing, or they would not convert to the pointer.
    auto madeBytes = [](std::string (*content)()) {
        return [content](const kytest::TempDir&, const std::string& path) {
            return writeBytes(path, content());
        };
    };
    // Empty, one-byte and random contents gain nothing from packing and are expected stored. The
    // runs, text and slices are expected compressed, and several of them are longer than 64 KiB.
    return {
        {"empty", bytes(""), "-lh0-"},
        {"one byte", bytes("x"), "-lh0-"},
        {"long runs",
         madeBytes([] { return std::string(70000, 'a') + std::string(300, 'b') + std::string(70000, 'a'); }),
         "-lh5-"},
        {"random 1 MiB", madeBytes([] { return randomBytes(1U << 20); }), "-lh0-"},
        {"text over 64 KiB", madeBytes(textOver64k), "-lh5-"},
        {"DICOM CT slice", makeCtFile, "-lh5-"},
        {"100 MB of CT slices",
         [](const kytest::TempDir&, const std::string& path) {
             return kytest::writeCtPhantomStack(path, kLarge);
         },
         "-lh5-", false},
    };
}

class LzhWriterTest : public ::testing::TestWithParam<Sample> {
protected:
    void SetUp() override {
        if (!kytest::haveProgram("lhasa")) {
            KY_SKIP_WITHOUT_PEER("lhasa");
        }
    }
    kytest::TempDir dir;
};

// cmp compares without loading the files into this process, which matters for the 100 MB sample. A
// missing file also gives a non-zero exit code and so counts as different.
bool sameFiles(const std::string& a, const std::string& b) {
    return kytest::run({"cmp", "-s", a, b}).exitCode == 0;
}

TEST_P(LzhWriterTest, LhasaListsTestsAndExtractsWhatWasPacked) {
    const Sample& sample = GetParam();
    const std::string source = dir.file("1.2.392.200036.9116.2.6.1.48.1214245753.1.1");
    ASSERT_TRUE(sample.make(dir, source));
    const std::string archive = dir.file("out.lzh");
    const LzhEntryInfo entry = platform::lzh::packFile(source, archive);
    EXPECT_EQ(entry.method, sample.method);
    EXPECT_EQ(entry.originalSize, fs::file_size(source));

    const std::string bytes = platform::loadFile(archive);
    // The size is asserted first because the next line indexes into the bytes.
    ASSERT_GT(bytes.size(), platform::lzh::kHeaderLevelOffset);
    EXPECT_EQ(bytes[platform::lzh::kHeaderLevelOffset], 2) << "level 2 header";

    const kytest::RunResult list = kytest::run({"lhasa", "l", archive});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    EXPECT_NE(list.out.find(fs::path(source).filename().string()), std::string::npos) << list.out;
    EXPECT_NE(list.out.find(std::to_string(entry.originalSize)), std::string::npos) << list.out;
    const kytest::RunResult verbose = kytest::run({"lhasa", "v", archive});
    // Characters 1 to 3 of "-lh5-" are "lh5", so the check does not depend on the dashes. It
    // confirms from the archive itself the method that packFile reported.
    EXPECT_NE(verbose.out.find(sample.method.substr(1, 3)), std::string::npos) << verbose.out;

    const kytest::RunResult test = kytest::run({"lhasa", "t", archive});
    EXPECT_EQ(test.exitCode, 0) << test.out << test.err;

    // The trailing slash is needed: the path is joined directly with the file name below.
    const std::string out = dir.file("lhasa/");
    fs::create_directory(out);
    ASSERT_EQ(kytest::run({"lhasa", "xfw=" + out, archive}).exitCode, 0);
    EXPECT_TRUE(sameFiles(source, out + fs::path(source).filename().string()));

    if (sample.checkWithJlha && kytest::haveProgram("jlha")) {
        const std::string other = dir.file("jlha/");
        fs::create_directory(other);
        // The exit code is not looked at; comparing the extracted file decides.
        kytest::run({"jlha", "xfw=" + other, archive});
        EXPECT_TRUE(sameFiles(source, other + fs::path(source).filename().string()))
            << "jlha extracts it alike";
    }
}

// Test names may hold only letters, digits and underscores, so a name such as "random 1 MiB" has
// to be converted.
INSTANTIATE_TEST_SUITE_P(Samples, LzhWriterTest, ::testing::ValuesIn(samples()),
                         [](const auto& info) { return kytest::caseName(info.param.name); });

// Takes over the lhasa check and the folder for tests that have no sample; GetParam() must not be
// called in them.
class LzhArchiveTest : public LzhWriterTest {};

TEST_F(LzhArchiveTest, AFlippedPackedByteFailsLhasasTest) {
    const std::string source = dir.file("text.txt");
    ASSERT_TRUE(writeBytes(source, textOver64k()));
    const std::string archive = dir.file("a.lzh");
    platform::lzh::packFile(source, archive);
    std::string bytes = platform::loadFile(archive);
    // With one short header and a long packed text, the middle byte lies in the packed data. The
    // XOR changes a single bit of it.
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x10);
    platform::saveFile(archive, bytes);
    EXPECT_NE(kytest::run({"lhasa", "t", archive}).exitCode, 0);
}

TEST_F(LzhArchiveTest, SeveralEntriesAndAHeaderOf256BytesAreRead) {
    // A 222-character name makes a header of exactly 256 bytes, whose size starts with a zero
    // byte: it is padded to 257, or readers would take it for the end of the archive.
    const std::string longName(222, 'n');
    const std::string first = dir.file("first.txt");
    const std::string second = dir.file(longName);
    ASSERT_TRUE(writeBytes(first, textOver64k()));
    ASSERT_TRUE(writeBytes(second, std::string(5000, 'z')));
    const std::string archive = dir.file("two.lzh");
    platform::lzh::LzhWriter writer(archive);
    writer.addFile(first);
    writer.addFile(second);
    // This has to come last: the next test expects no archive from writers dropped without a
    // commit.
    writer.commit();
    const kytest::RunResult list = kytest::run({"lhasa", "l", archive});
    EXPECT_NE(list.out.find("first.txt"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find(longName), std::string::npos) << list.out;
    EXPECT_EQ(kytest::run({"lhasa", "t", archive}).exitCode, 0);
}

TEST_F(LzhArchiveTest, BadSourcesAndNamesLeaveNoArchive) {
    const std::string archive = dir.file("none.lzh");
    EXPECT_THROW(platform::lzh::packFile(dir.file("missing"), archive), platform::FileError);
    EXPECT_FALSE(fs::exists(archive));
    const std::string source = dir.file("s");
    ASSERT_TRUE(writeBytes(source, "abc"));
    // Both kinds of path separator are refused, and so is a name of 70000 characters, more than a
    // 16-bit header size (at most 65535) can describe.
    for (const std::string& name : std::vector<std::string>{"a/b", "a\\b", std::string(70000, 'n')}) {
        // The writer is local to the loop, so each one is destroyed without a commit before the
        // folder is checked.
        platform::lzh::LzhWriter writer(archive);
        EXPECT_THROW(writer.addFile(source, name), std::invalid_argument) << name.substr(0, 10);
    }
    EXPECT_FALSE(fs::exists(archive));
}

TEST(LzhCrc16, MatchesTheCheckValueOfCrc16Arc) {
    const std::string check = "123456789";
    EXPECT_EQ(platform::lzh::updateCrc16(0, check.data(), check.size()), 0xBB3D);
    // Continuing over pieces gives the same value as one pass.
    const std::uint16_t half = platform::lzh::updateCrc16(0, check.data(), 5);
    EXPECT_EQ(platform::lzh::updateCrc16(half, check.data() + 5, 4), 0xBB3D);
}

} // namespace
} // namespace lzhwritertest
