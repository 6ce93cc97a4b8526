/*
 * Makes DICOM test files by writing inputs into a temporary folder and running DCMTK's command
 * line tools on them. Text dumps, with raw files for the bulk values, go through dump2dcm; a BMP
 * assembled byte by byte goes through img2dcm. The makers report a tool's non-zero exit as false
 * instead of throwing. The shared set of files and the tag dictionary are built on first use and
 * then kept for the life of the process.
 */
#include "support/DicomFixtures.h"

#include <cstdint>

#include "core/messages/Messages.h"

namespace dicomfix {

namespace {

// Low byte first, whatever the byte order of the host: 0x1234 is appended as 34 12. BMP headers
// and the raw 16-bit samples both rely on this.
void put16(std::string& s, std::uint16_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8));
}

void put32(std::string& s, std::uint32_t v) {
    put16(s, static_cast<std::uint16_t>(v & 0xFFFF));
    put16(s, static_cast<std::uint16_t>(v >> 16));
}

// A ramp of 16-bit samples in steps of 37, masked to 12 bits to match the Bits Stored of 12 in the
// dumps. With seed 0, sample 110 is 4070 and sample 111 wraps from 4107 to 11.
std::string words(int count, int seed) {
    std::string s;
    for (int i = 0; i < count; ++i) {
        put16(s, static_cast<std::uint16_t>((i * 37 + seed) & 0x0FFF));
    }
    return s;
}

// A raw string, so each backslash reaches dump2dcm as the separator between values. Tags ascend
// within each data set. Several numbers sit beyond the signed range of their width, such as UL
// 4000000000 and the largest 64-bit UV, so a reader that goes through signed types shows up. The
// names ob3.raw and px.raw are placeholders that makeRichFile replaces; =CTImageStorage is a UID
// name and stays.
const char* kRichDump = R"((0008,0005) CS [ISO_IR 192]
(0008,0008) CS [ORIGINAL\PRIMARY\AXIAL]
(0008,0016) UI =CTImageStorage
(0008,0018) UI [2.25.1234567]
(0008,0020) DA [20240102]
(0008,0119) UC [long code value]
(0008,0120) UR [http://example.com/a b]
(0008,1140) SQ (Sequence with undefined length)
(fffe,e000) na (Item with undefined length)
(0008,1150) UI =CTImageStorage
(0008,1155) UI [2.25.99]
(0040,a170) SQ (Sequence with undefined length)
(fffe,e000) na (Item with undefined length)
(0008,0100) SH [CODE1]
(fffe,e00d) na (ItemDelimitationItem)
(fffe,e0dd) na (SequenceDelimitationItem)
(fffe,e00d) na (ItemDelimitationItem)
(fffe,e000) na (Item with undefined length)
(fffe,e00d) na (ItemDelimitationItem)
(fffe,e0dd) na (SequenceDelimitationItem)
(0009,0010) LO [ACME PRIVATE]
(0009,1001) UN 01\02\03\04
(0009,1002) LO [private text]
(0010,0010) PN [YAMADA^TARO=山田^太郎=やまだ^たろう]
(0010,0020) LO [PID001]
(0010,1010) AS [045Y]
(0010,9431) FL 0.5
(0018,0050) DS [1.25]
(0018,1030) LO [odd]
(0018,1310) US 0\64\64\0
(0018,1638) OF 1.5\-2.25
(0018,6011) SQ (Sequence with undefined length)
(fffe,e000) na (Item with undefined length)
(0018,602c) FD 0.0123
(0018,6024) US 3
(fffe,e00d) na (ItemDelimitationItem)
(fffe,e0dd) na (SequenceDelimitationItem)
(0018,6020) SL -5
(0018,9219) SS -7
(0020,0013) IS [7]
(0020,0032) DS [-125.5\-130\42]
(0028,0002) US 1
(0028,0004) CS [MONOCHROME2]
(0028,0009) AT (0018,1063)\(0020,0013)
(0028,0010) US 4
(0028,0011) US 6
(0028,0100) US 16
(0028,0101) US 12
(0028,0102) US 11
(0028,0103) US 0
(0028,1052) DS [-1024]
(0028,9001) UL 4000000000
(0040,0254) LO []
(0040,9212) FD 1.5\-2.25
(0042,0011) OB =ob3.raw
(0066,0022) OD 1.5\-2.25\1e+300
(0066,0040) OL 1\4294967295
(0072,0081) OV 1\9223372036854775813
(0072,0082) SV -9\9
(0072,0083) UV 18446744073709551615
(7fe0,0010) OW =px.raw
)";

// The dump is kept beside the result as name.dump, so two fixtures in one folder need different
// names. The option +te selects explicit little endian output.
bool dump2dcm(const kytest::TempDir& dir, const std::string& dump, const std::string& name) {
    kytest::writeFile(dir.file(name + ".dump"), dump);
    kytest::RunResult r = kytest::run({"dump2dcm", "+te", "-q", dir.file(name + ".dump"), dir.file(name)});
    return r.exitCode == 0;
}

} // namespace

bool makeFromDump(const kytest::TempDir& dir, const std::string& dump, const std::string& name) {
    return dump2dcm(dir, dump, name);
}

bool makeRichFile(const kytest::TempDir& dir, const std::string& name) {
    // Three bytes, an odd count, whereas DICOM stores values in even lengths.
    kytest::writeFile(dir.file("ob3.raw"), "abc");
    // The count must equal Rows 4 times Columns 6 in the dump: 24 samples, 48 bytes.
    kytest::writeFile(dir.file("px.raw"), words(4 * 6, 0));
    // dump2dcm reads "=file" relative to the working folder; give it absolute names.
    std::string dump = kRichDump;
    for (const char* f : {"ob3.raw", "px.raw"}) {
        std::string from = std::string("=") + f;
        // Only the first match is replaced, so each placeholder must stand once in the dump. Were
        // one absent, find would give npos and replace would throw std::out_of_range.
        dump.replace(dump.find(from), from.size(), "=" + dir.file(f));
    }
    return dump2dcm(dir, dump, name);
}

bool makeSecondaryCapture(const kytest::TempDir& dir, const std::string& name) {
    const int width = 16, height = 12;
    // BMP rows are padded to four bytes; 16 * 3 = 48 needs no padding, so the pixel loop writes
    // none. Another width may need it.
    const int rowBytes = width * 3; // already a multiple of 4
    std::string bmp = "BM";
    // The pixels start after a 14-byte file header and a 40-byte info header, hence 54; the whole
    // file is 54 + 48 * 12 = 630 bytes.
    put32(bmp, 54 + rowBytes * height);
    put32(bmp, 0);
    put32(bmp, 54);
    put32(bmp, 40);
    put32(bmp, width);
    put32(bmp, height);
    put16(bmp, 1);
    put16(bmp, 24);
    put32(bmp, 0);
    put32(bmp, rowBytes * height);
    put32(bmp, 2835);
    put32(bmp, 2835);
    put32(bmp, 0);
    put32(bmp, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // BMP stores blue, green, red. The largest values, at x = 15 and y = 11, are 240, 220
            // and 208, so no channel wraps around within the picture.
            bmp.push_back(static_cast<char>(x * 16));
            bmp.push_back(static_cast<char>(y * 20));
            bmp.push_back(static_cast<char>((x + y) * 8));
        }
    }
    kytest::writeFile(dir.file("sc.bmp"), bmp);
    kytest::RunResult r = kytest::run({"img2dcm", "-i", "BMP", "-k", "PatientName=TEST^SC", "-k",
                                       "SOPInstanceUID=2.25.42", dir.file("sc.bmp"), dir.file(name)});
    return r.exitCode == 0;
}

bool makeMultiFrame(const kytest::TempDir& dir, const std::string& name) {
    // Rows 8, Columns 8 and 3 frames need 192 samples. The ramp runs on across frames, so they
    // differ: the first starts at 5, the second at 64 * 37 + 5 = 2373.
    kytest::writeFile(dir.file("mf.raw"), words(8 * 8 * 3, 5));
    std::string dump = "(0008,0016) UI =SecondaryCaptureImageStorage\n"
                       "(0008,0018) UI [2.25.43]\n"
                       "(0028,0002) US 1\n"
                       "(0028,0004) CS [MONOCHROME2]\n"
                       "(0028,0008) IS [3]\n"
                       "(0028,0010) US 8\n"
                       "(0028,0011) US 8\n"
                       "(0028,0100) US 16\n"
                       "(0028,0101) US 12\n"
                       "(0028,0102) US 11\n"
                       "(0028,0103) US 0\n"
                       "(7fe0,0010) OW =" +
                       dir.file("mf.raw") + "\n";
    return dump2dcm(dir, dump, name);
}

const Corpus& corpus() {
    // The initialiser of a local static runs once, even with concurrent first calls. The object is
    // not deleted, so the reference stays valid until the process ends.
    static Corpus* c = [] {
        util::loadMessageTable("en");
        auto* made = new Corpus();
        // The chain stops at the first maker that fails, and later files are then not made.
        // Callers must check the flag before they use the folder.
        made->made = makeRichFile(made->dir, "rich.dcm") && makeSecondaryCapture(made->dir, "sc.dcm") &&
                     makeMultiFrame(made->dir, "mf.dcm");
        return made;
    }();
    return *c;
}

const CTagDic* dictionary() {
    static CTagDic* d = [] {
        util::loadMessageTable("en");
        auto* dic = new CTagDic();
        dic->loadResource(CTagDic::kBuiltInId);
        return dic;
    }();
    return d;
}

} // namespace dicomfix
