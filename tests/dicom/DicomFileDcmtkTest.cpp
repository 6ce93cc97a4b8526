// DICOM files (preamble, DICM, meta header) in every transfer syntax DCMTK writes: read, compared with
// dcmdump, saved, and the saved file read by dcmdump again without a warning; DICOM JSON from dcm2json.
#include <gtest/gtest.h>

#include "core/messages/Messages.h"
#include "dicom/CTagDic.h"
#include "dicom/SFDicomFile.h"
#include "dicom/SFElementSQ.h"
#include "dicom/SFError.h"
#include "dicom/SyntaxInfo.h"
#include "dicom/VR.h"
#include "support/DcmDump.h"
#include "support/DicomFixtures.h"
#include "support/TestSupport.h"

namespace {

// Has DCMTK tools rewrite shared fixture files and holds this program's reader and writer to what
// those tools report. Each row of the syntax table gives one conversion command; the parameterized
// test runs it, opens the result, compares it with dcmdump's listing, saves it, and checks the
// saved copy with dcmdump and with a second open. Rows marked unsupported stop after the refusal
// is checked. The two plain tests use the same fixture class without a parameter: one compares
// elements read from dcm2json output with those of the file, the other expects a refusal.
struct Syntax {
    const char* name;
    const char* source;               // fixture made by DicomFixtures
    // Program and options come first because the test appends the two paths at the end:
    // {"dcmconv", "+te"} runs as dcmconv +te rich.dcm explicit.dcm, each path inside the corpus
    // directory.
    std::vector<std::string> command; // input and output appended
    const char* uid;
    // False means that open must fail with the unsupported message, while the file object must
    // still report the row's UID.
    bool supported;
};
// GoogleTest finds this by argument-dependent lookup and prints the row's name in place of a dump
// of the struct's bytes.
void PrintTo(const Syntax& s, std::ostream* os) {
    *os << s.name;
}

class DicomFileDcmtkTest : public ::testing::TestWithParam<Syntax> {
protected:
    // Runs once before the tests of a suite, so an absent tool shows up as this message and not as
    // a row of unrelated read failures.
    static void SetUpTestSuite() {
        ASSERT_TRUE(dicomfix::corpus().made) << "DCMTK could not make the fixtures";
    }
    static const CTagDic* dictionary() { return dicomfix::dictionary(); }
    static const kytest::TempDir* dir() { return &dicomfix::corpus().dir; }
};

TEST_P(DicomFileDcmtkTest, ReadsAgreesAndSavesCleanly) {
    const Syntax& s = GetParam();
    // The output lands in the shared corpus directory, so a row's name must differ from the other
    // rows and from the fixture names, or it would overwrite a file that other tests read.
    std::string path = dir()->file(std::string(s.name) + ".dcm");
    std::vector<std::string> cmd = s.command;
    cmd.insert(cmd.end(), {dir()->file(s.source), path});
    kytest::RunResult made = kytest::run(cmd);
    ASSERT_EQ(made.exitCode, 0) << made.err;

    SFDicomFile file(dictionary());
    SFErrorList errors;
    // The result is kept and not asserted at once, because the UID check that follows applies to
    // refused files too.
    bool ok = file.open(path, false, "", nullptr, &errors);
    EXPECT_EQ(file.getTransferSyntaxUID(), s.uid);
    if (!s.supported) {
        EXPECT_FALSE(ok);
        // rfind with position 0 is a prefix test: the rest of the message varies with the syntax.
        EXPECT_EQ(file.getLastError().rfind("Unsupported transfer syntax", 0), 0u) << file.getLastError();
        return;
    }
    ASSERT_TRUE(ok) << file.getLastError();
    // A successful open can still leave faults in the list. These three mean broken lengths or
    // nesting, which valid DCMTK output must not cause; other faults are tolerated.
    for (SFFault structural : {SFFault::LengthPastEnd, SFFault::IrregularItem, SFFault::SequenceUnclosed}) {
        EXPECT_FALSE(errors.hasCode(structural)) << static_cast<int>(structural);
    }
    const bool implicitVR = file.getSyntaxInfo()->encoding == kImplicitLittle;
    EXPECT_EQ(dcmdump::compare(file, dcmdump::parse(dcmdump::run(path, {})), implicitVR), "");
    EXPECT_FALSE(file.getMediaStorageSOPInstanceUID().empty());

    std::string saved = dir()->file(std::string(s.name) + "_saved.dcm");
    ASSERT_TRUE(file.save(saved, false)) << file.getLastError();
    // +L prints long values in full, -Un keeps UIDs as numbers, and -dc turns off automatic
    // correction, so the listing shows the values as they were saved.
    kytest::RunResult dump = kytest::run({"dcmdump", "+L", "-Un", "-dc", saved});
    EXPECT_EQ(dump.exitCode, 0);
    EXPECT_EQ(dump.err, ""); // no warning at all
    // This holds for the implicit and big endian rows too, because the meta header is explicit
    // little endian whatever the data set uses.
    EXPECT_NE(dump.out.find("# Used TransferSyntax: Little Endian Explicit"), std::string::npos);
    EXPECT_EQ(dcmdump::compare(file, dcmdump::parse(dump.out), implicitVR), "");

    // A fresh object reads the saved file, so the UID comes from the disk and proves that saving
    // kept the transfer syntax.
    SFDicomFile again(dictionary());
    ASSERT_TRUE(again.open(saved, false, "", nullptr, nullptr)) << again.getLastError();
    EXPECT_EQ(again.getTransferSyntaxUID(), s.uid);
}

// Several rows share a UID and differ in layout: "explicit" and "undefined_lengths" are both
// 1.2.840.10008.1.2.1, but -e makes sequences and items end with delimiters in place of stated
// lengths.
const Syntax kSyntaxes[] = {
    {"implicit", "rich.dcm", {"dcmconv", "+ti"}, "1.2.840.10008.1.2", true},
    {"explicit", "rich.dcm", {"dcmconv", "+te"}, "1.2.840.10008.1.2.1", true},
    {"big", "rich.dcm", {"dcmconv", "+tb"}, "1.2.840.10008.1.2.2", true},
    {"undefined_lengths", "rich.dcm", {"dcmconv", "+te", "-e"}, "1.2.840.10008.1.2.1", true},
    {"group_lengths", "rich.dcm", {"dcmconv", "+ti", "+g"}, "1.2.840.10008.1.2", true},
    {"deflated", "rich.dcm", {"dcmconv", "+td"}, "1.2.840.10008.1.2.1.99", false},
    {"jpeg_baseline", "sc.dcm", {"dcmcjpeg", "+eb", "+un"}, "1.2.840.10008.1.2.4.50", true},
    {"jpeg_extended", "mf.dcm", {"dcmcjpeg", "+ee", "+un"}, "1.2.840.10008.1.2.4.51", true},
    {"jpeg_lossless_sv1", "mf.dcm", {"dcmcjpeg", "+e1"}, "1.2.840.10008.1.2.4.70", true},
    {"jpeg_lossless_p14", "mf.dcm", {"dcmcjpeg", "+el"}, "1.2.840.10008.1.2.4.57", false},
    {"jpegls", "mf.dcm", {"dcmcjpls"}, "1.2.840.10008.1.2.4.80", true},
    {"jpegls_near", "sc.dcm", {"dcmcjpls", "+en", "+un"}, "1.2.840.10008.1.2.4.81", true},
    {"rle", "mf.dcm", {"dcmcrle"}, "1.2.840.10008.1.2.5", true},
};

// The row's name becomes part of the test's name, so it must be unique and hold just letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(TransferSyntaxes, DicomFileDcmtkTest, ::testing::ValuesIn(kSyntaxes),
                         [](const auto& info) { return std::string(info.param.name); });

// Every element read from dcm2json's output equals the element read from the file itself.
std::string sameAsFile(const SFElementSet& json, const SFElementSet& file, const std::string& where) {
    // The walk goes over the JSON side, so an element that is in the file but not in the JSON is
    // not reported.
    for (std::size_t g = 0; g < json.getGroupCount(); ++g) {
        const SFElementGroup& group = *json.getGroupAt(g);
        for (std::size_t i = 0; i < group.getElementCount(); ++i) {
            const SFElementBase& e = *group.getElementAt(i);
            char tag[16];
            // The text takes 11 characters and a NUL, for example "(0008,0016)", which fits the 16
            // bytes.
            std::snprintf(tag, sizeof tag, "(%04X,%04X)", e.group(), e.element());
            const SFElementBase* f = file.getElement(e.group(), e.element());
            if (!f) {
                return where + tag + " missing in the file";
            }
            if (e.vr() == vr::SQ) {
                const auto& a = static_cast<const SFElementSQ&>(e);
                const SFElementSQ* b = file.getSequence(e.group(), e.element());
                // The counts must match before the loop below, which indexes both sequences with
                // one counter.
                if (!b || a.getItemCount() != b->getItemCount()) {
                    return where + tag + " item count";
                }
                for (int k = 0; k < a.getItemCount(); ++k) {
                    // The path grows with the depth, so a difference inside an item reads like
                    // "(0008,1140).(0008,1150) value [..] vs [..]".
                    std::string d = sameAsFile(*a.getItemAt(k), *b->getItemAt(k), where + tag + ".");
                    if (!d.empty()) {
                        return d;
                    }
                }
                continue;
            }
            std::string ours = e.toString(nullptr, 0, false);
            std::string theirs = f->toString(nullptr, 0, false);
            // Binary numbers are compared byte by byte; their texts serve just for the message.
            // Other values are compared as texts.
            if (vr::binarySize(e.vr()) > 0) {
                std::string a(reinterpret_cast<const char*>(e.getValue(0)), e.getLength(0));
                std::string b(reinterpret_cast<const char*>(f->getValue(0)), f->getLength(0));
                if (a != b) {
                    return where + tag + " binary value " + ours + " vs " + theirs;
                }
            } else if (ours != theirs) {
                return where + tag + " value [" + ours + "] vs [" + theirs + "]";
            }
        }
    }
    return {};
}

TEST_F(DicomFileDcmtkTest, ReadsWhatDcm2jsonWrites) {
    for (const char* source : {"rich.dcm", "mf.dcm"}) {
        kytest::RunResult json = kytest::run({"dcm2json", dir()->file(source)});
        ASSERT_EQ(json.exitCode, 0) << json.err;
        SFDicomFile fromJson(dictionary());
        // dcm2json writes one object, while a DICOM JSON document of data sets is an array, hence
        // the brackets. The last argument supplies a transfer syntax UID.
        ASSERT_TRUE(fromJson.readJson("[" + json.out + "]", nullptr, "1.2.840.10008.1.2.1"))
            << fromJson.getLastError();
        SFDicomFile fromFile(dictionary());
        ASSERT_TRUE(fromFile.open(dir()->file(source), false, "", nullptr, nullptr));
        EXPECT_EQ(sameAsFile(fromJson, fromFile, ""), "") << source;
        // Guards the comparison above, which returns an empty string for an empty JSON set as
        // well.
        EXPECT_GE(fromJson.getGroupCount(), 2u);
    }
}

TEST_F(DicomFileDcmtkTest, BareBigEndianDataSetsAreRefusedNamingTheMissingMetaHeader) {
    // dcmdump finds big endian by looking; only a meta header names it to us.
    const kytest::TempDir out;
    const std::string bare = out.file("bare-big.dcm");
    // -F writes the data set without preamble and meta header, so nothing in the file states its
    // byte order.
    kytest::RunResult converted = kytest::run({"dcmconv", "+tb", "-F", dir()->file("sc.dcm"), bare});
    ASSERT_EQ(converted.exitCode, 0) << converted.err;
    // dcmdump reads the file, which shows that the bytes are good and that the refusal below is
    // this reader's own choice.
    EXPECT_NE(dcmdump::run(bare, {}).find("SOPInstanceUID"), std::string::npos);
    SFDicomFile file(dictionary());
    EXPECT_FALSE(file.open(bare, false, "", nullptr, nullptr));
    EXPECT_EQ(file.getLastError(), util::getMessage(366));
    // Comparing with the message table alone would still pass if the table's wording changed, so
    // the text itself must name the encoding.
    EXPECT_NE(file.getLastError().find("explicit VR big endian"), std::string::npos);
}

} // namespace
