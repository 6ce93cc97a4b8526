// Data sets made at test time by DCMTK's tools in every encoding, read by our parser and checked
// element by element against dcmdump.
#include <gtest/gtest.h>

#include <memory>

#include "core/streams/MemZubStream.h"
#include "dicom/CTagDic.h"
#include "dicom/ReadContext.h"
#include "dicom/SFElementSet.h"
#include "dicom/SFError.h"
#include "support/DcmDump.h"
#include "support/DicomFixtures.h"
#include "support/TestSupport.h"

namespace {

// Compares our parser with dcmdump on data sets that DCMTK's own tools produce. Each test runs a
// tool on a fixture file, writes the bare data set, parses it into an SFElementSet and compares
// that with the parsed dump. One suite varies the transfer encoding and the length style, the
// other varies the encoder of the pixel data. Both use the shared fixture corpus, and neither can
// run unless it was made.
struct Variant;
// GoogleTest finds PrintTo through the parameter's type. It is declared ahead of the suites so
// that a failure shows the variant's name and not its raw bytes.
void PrintTo(const Variant& v, std::ostream* os);
struct Codec;
void PrintTo(const Codec& c, std::ostream* os);

// The fields of one variant must agree: the dcmdump options, the encoding and swap all describe
// what the dcmconv options produce, and swap is true just for big endian.
struct Variant {
    const char* name;
    std::vector<std::string> dcmconv; // output options
    std::vector<std::string> dcmdump; // how dcmdump reads the bare data set
    int encoding;
    bool swap;
};

class DcmtkAgreementTest : public ::testing::TestWithParam<Variant> {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(dicomfix::corpus().made) << "DCMTK could not make the fixtures";
    }
    static const CTagDic* dictionary() { return dicomfix::dictionary(); }
    static const kytest::TempDir* dir() { return &dicomfix::corpus().dir; }
};

TEST_P(DcmtkAgreementTest, EveryElementAgreesWithDcmdump) {
    const Variant& v = GetParam();
    // The variant's name is part of the file name, so variants do not overwrite each other's
    // output in the shared directory.
    std::string bare = dir()->file(std::string(v.name) + ".ds");
    std::vector<std::string> conv = {"dcmconv"};
    conv.insert(conv.end(), v.dcmconv.begin(), v.dcmconv.end());
    // With -F the output has no meta header. Nothing in it names the transfer syntax, so dcmdump
    // and parse must each be told the encoding.
    conv.insert(conv.end(), {"-F", dir()->file("rich.dcm"), bare});
    ASSERT_EQ(kytest::run(conv).exitCode, 0);

    std::vector<std::string> dumpArgs = {"-f"};
    dumpArgs.insert(dumpArgs.end(), v.dcmdump.begin(), v.dcmdump.end());
    auto dump = dcmdump::parse(dcmdump::run(bare, dumpArgs));
    // An empty or broken dump would leave little to compare, so a minimum number of lines is
    // required first.
    ASSERT_GT(dump.size(), 40u);

    std::string bytes = kytest::readFile(bare);
    MemZubStream stream(v.swap);
    stream.attach(bytes.data(), bytes.size());
    SFElementSet set;
    SFErrorList errors;
    ASSERT_TRUE(set.parse(stream, {.dictionary = dictionary(), .encoding = v.encoding, .errors = &errors},
                          bytes.size()));
    EXPECT_EQ(stream.getPosition(), bytes.size());
    // Parse can succeed and still record errors, so a clean read has to be checked apart from its
    // result.
    EXPECT_EQ(errors.size(), 0u) << (errors.empty() ? "" : errors[0].message);
    EXPECT_EQ(dcmdump::compare(set, dump, v.encoding == kImplicitLittle), "");
}

void PrintTo(const Variant& v, std::ostream* os) {
    *os << v.name;
}

const Variant kVariants[] = {
    {"implicit", {"+ti"}, {"-ti"}, kImplicitLittle, false},
    {"explicit", {"+te"}, {"-te"}, kExplicitLittle, false},
    {"big", {"+tb"}, {"-tb"}, kExplicitBig, true},
    {"implicit_undefined", {"+ti", "-e"}, {"-ti"}, kImplicitLittle, false},
    {"explicit_undefined", {"+te", "-e"}, {"-te"}, kExplicitLittle, false},
    {"big_undefined", {"+tb", "-e"}, {"-tb"}, kExplicitBig, true},
    {"explicit_group_lengths", {"+te", "+g"}, {"-te"}, kExplicitLittle, false},
    {"implicit_group_lengths", {"+ti", "+g", "-e"}, {"-ti"}, kImplicitLittle, false},
};

// GoogleTest accepts only letters, digits and underscores in these names, which binds the name
// field of each new variant.
INSTANTIATE_TEST_SUITE_P(Encodings, DcmtkAgreementTest, ::testing::ValuesIn(kVariants),
                         [](const auto& info) { return std::string(info.param.name); });

// Encapsulated pixel data from DCMTK's encoders: every fragment must agree.
struct Codec {
    const char* name;
    std::vector<std::string> command; // input and output file names appended
};

class DcmtkEncapsulatedTest : public ::testing::TestWithParam<Codec> {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(dicomfix::corpus().made) << "DCMTK could not make the fixtures";
    }
    static const CTagDic* dictionary() { return dicomfix::dictionary(); }
    static const kytest::TempDir* dir() { return &dicomfix::corpus().dir; }
};

TEST_P(DcmtkEncapsulatedTest, FragmentsAgreeWithDcmdump) {
    const Codec& c = GetParam();
    for (const char* input : {"sc.dcm", "mf.dcm"}) {
        std::string out = dir()->file(std::string(c.name) + "_" + input);
        std::vector<std::string> cmd = c.command;
        cmd.insert(cmd.end(), {dir()->file(input), out});
        kytest::RunResult r = kytest::run(cmd);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::string bare = out + ".ds";
        ASSERT_EQ(kytest::run({"dcmconv", "-F", out, bare}).exitCode, 0);
        // The dump is taken from the complete file, whose header names the compressed syntax,
        // while our parser reads the bare copy. They still match because dcmdump::parse leaves out
        // the meta group.
        auto dump = dcmdump::parse(dcmdump::run(out, {}));
        ASSERT_FALSE(dump.empty());

        std::string bytes = kytest::readFile(bare);
        MemZubStream stream;
        stream.attach(bytes.data(), bytes.size());
        SFElementSet set;
        ASSERT_TRUE(
            set.parse(stream, {.dictionary = dictionary(), .encoding = kExplicitLittle}, bytes.size()));
        EXPECT_EQ(dcmdump::compare(set, dump, false), "") << input;
    }
}

void PrintTo(const Codec& c, std::ostream* os) {
    *os << c.name;
}

const Codec kCodecs[] = {
    {"jpeg_baseline", {"dcmcjpeg", "+eb", "+un"}},
    {"jpeg_lossless", {"dcmcjpeg", "+el"}},
    {"rle", {"dcmcrle"}},
    {"jpegls", {"dcmcjpls"}},
};

INSTANTIATE_TEST_SUITE_P(Codecs, DcmtkEncapsulatedTest, ::testing::ValuesIn(kCodecs),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
