/*
 * Builds a set of small DICOM files for tests and offers helpers to read them back. One CT header,
 * kept as dump text, is the base; the variants drop some of its lines with without() and append
 * others, nested ones through sequence(). On its first call corpus() writes the lookup table
 * files, converts each dump into a file in a temporary directory and records whether all of that
 * worked. Later calls return the same set. dumpCleanly() and open() then take the path of a file,
 * the first through the dcmdump tool and the second through the program's own reader.
 */
#include "ImageRecFixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <sstream>

#include "core/messages/Messages.h"
#include "dicom/SFDicomFile.h"
#include "support/DicomFixtures.h"

namespace imagerecfix {

namespace {

// Writes each value as two bytes, low byte first, whatever the machine's own byte order: 300
// becomes 2C 01. Only the low 16 bits are kept.
std::string words(const std::vector<int>& values) {
    std::string s;
    for (int v : values) {
        s.push_back(static_cast<char>(v & 0xFF));
        s.push_back(static_cast<char>((v >> 8) & 0xFF));
    }
    return s;
}

// Each element stands at the start of its own line, which without() relies on, and the text ends
// in a line break so that variants can append to it directly. Study, series and content dates
// differ, as do the times, so a value read from the wrong element shows up.
const char* kCtDump = R"((0008,0012) DA [20240105]
(0008,0013) TM [101112.5]
(0008,0016) UI =CTImageStorage
(0008,0018) UI [2.25.100]
(0008,0020) DA [20240105]
(0008,0021) DA [20240106]
(0008,0023) DA [20240107]
(0008,0030) TM [0930]
(0008,0031) TM [1230]
(0008,0032) TM [101010.25]
(0008,0033) TM [101011]
(0008,0050) SH [ACC100]
(0008,0060) CS [CT]
(0008,0070) LO [ACME]
(0008,0080) LO [General Hospital]
(0008,0090) PN [REF^DOC]
(0008,1010) SH [STATION1]
(0008,1030) LO [Head CT]
(0008,103e) LO [Axial 5mm]
(0008,1050) PN [PERF^A\PERF^B\PERF^C]
(0008,1060) PN [R1\R2\R3\R4\R5\R6\R7\R8\R9]
(0008,1090) LO [Model X]
(0010,0010) PN [DOE^JANE]
(0010,0020) LO [PID100]
(0010,0030) DA [19700101]
(0010,0040) CS [F]
(0010,1000) LO [OTHER1]
(0010,1010) AS [054Y]
(0010,1020) DS [1.62]
(0010,1030) DS [55.5]
(0010,4000) LT [patient comment]
(0018,0015) CS [HEAD]
(0018,0020) CS [SE]
(0018,0022) CS [HELICAL]
(0018,0050) DS [5.00]
(0018,0080) DS [500]
(0018,0081) DS [20]
(0018,1020) LO [1.0]
(0018,1030) LO [Brain routine]
(0018,1314) DS [90]
(0018,5100) CS [HFS]
(0020,000d) UI [2.25.1]
(0020,000e) UI [2.25.2]
(0020,0010) SH [S100]
(0020,0011) IS [3]
(0020,0012) IS [2]
(0020,0013) IS [7]
(0020,0020) CS [L\P]
(0020,0032) DS [-125.5\-130\42]
(0020,0037) DS [1\0\0\0\1\0]
(0020,1041) DS [42.5]
(0020,4000) LT [image comment]
(0028,0002) US 1
(0028,0004) CS [MONOCHROME2]
(0028,0010) US 4
(0028,0011) US 4
(0028,0030) DS [0.5\0.25]
(0028,0100) US 16
(0028,0101) US 12
(0028,0102) US 11
(0028,0103) US 0
(0028,1050) DS [40]
(0028,1051) DS [400]
(0028,1052) DS [-1024]
(0028,1053) DS [1]
(0040,a043) SQ (Sequence with undefined length)
(fffe,e000) na (Item with undefined length)
(0008,0100) SH [121071]
(0008,0104) LO [Finding]
(fffe,e00d) na (ItemDelimitationItem)
(fffe,e0dd) na (SequenceDelimitationItem)
(0040,a491) CS [COMPLETE]
(0040,a492) LO [all read]
)";

// The body must end in a line break, or the closing delimiter would run into its last line.
std::string item(const std::string& body) {
    return "(fffe,e000) na (Item with undefined length)\n" + body + "(fffe,e00d) na (ItemDelimitationItem)\n";
}

// A body may itself hold the result of another sequence() call, as in the "mg" fixture. Undefined
// lengths with closing delimiters spare the text from having to count bytes.
std::string sequence(const std::string& tag, const std::vector<std::string>& items) {
    std::string s = tag + " SQ (Sequence with undefined length)\n";
    for (const std::string& body : items)
        s += item(body);
    return s + "(fffe,e0dd) na (SequenceDelimitationItem)\n";
}

// Three frames whose values live in the shared and per-frame sequences of an enhanced CT image.
// Position and window change with the frame, while spacing, orientation and rescale are common to
// all.
std::string enhancedDump() {
    std::string perFrame;
    std::vector<std::string> frames;
    const char* centres[] = {"30", "40", "50"};
    const char* widths[] = {"300", "400", "500"};
    // Frame 1, for example, gets the position -100\-100\10 and the window 40/400, so each frame
    // can be told from the others by either value.
    for (int f = 0; f < 3; ++f)
        frames.push_back(
            sequence("(0020,9113)", {"(0020,0032) DS [-100\\-100\\" + std::to_string(10 * f) + "]\n"}) +
            sequence("(0028,9132)", {"(0028,1050) DS [" + std::string(centres[f]) + "]\n(0028,1051) DS [" +
                                     widths[f] + "]\n(0028,1056) CS [LINEAR]\n"}));
    const std::string shared =
        sequence("(0028,9110)", {"(0018,0050) DS [2.5]\n(0018,0088) DS [2.5]\n(0028,0030) DS [0.7\\0.7]\n"}) +
        sequence("(0020,9116)", {"(0020,0037) DS [1\\0\\0\\0\\0\\-1]\n"}) +
        sequence("(0028,9145)", {"(0028,1052) DS [-1000]\n(0028,1053) DS [2]\n(0028,1054) LO [HU]\n"});
    // Takes away the top-level copies, so that a reader finds these values only in the sequences.
    // This must happen before the sequences are appended: without() also matches nested lines and
    // would strip them as well.
    std::string dump = without(ctDump(), {"(0008,0016)", "(0018,0050)", "(0020,0020)", "(0020,0032)",
                                          "(0020,0037)", "(0028,0030)", "(0028,1050)", "(0028,1051)",
                                          "(0028,1052)", "(0028,1053)", "(0020,1041)"});
    return dump + "(0008,0016) UI =EnhancedCTImageStorage\n(0028,0008) IS [3]\n" +
           sequence("(5200,9229)", {shared}) + sequence("(5200,9230)", frames);
}

// Two frames, one for each detector, as the vector 1\2 says. Each detector item has its own
// position and orientation, and the top-level ones are removed so that they cannot be used
// instead.
std::string nmDump() {
    return without(ctDump(), {"(0008,0016)", "(0018,0050)", "(0020,0020)", "(0020,0032)", "(0020,0037)"}) +
           "(0008,0016) UI =NuclearMedicineImageStorage\n(0028,0008) IS [2]\n"
           "(0028,0009) AT (0054,0010)\\(0054,0020)\n(0054,0020) US 1\\2\n(0054,0021) US 2\n" +
           sequence("(0054,0022)", {"(0020,0032) DS [1\\2\\3]\n(0020,0037) DS [1\\0\\0\\0\\1\\0]\n",
                                    "(0020,0032) DS [4\\5\\6]\n(0020,0037) DS [0\\1\\0\\0\\0\\-1]\n"});
}

// The name also becomes the file name, with ".dcm" added, so it has to be unique within the list.
struct Fixture {
    std::string name;
    std::string dump;
};

std::vector<Fixture> fixtures(const kytest::TempDir& dir) {
    const std::string lut8 = dir.file("lut8.raw");
    const std::string lut12 = dir.file("lut12.raw");
    // A falling 8-bit table, 0 to 255 and 255 to 0, so using it inverts the picture.
    std::vector<int> ramp8;
    for (int j = 0; j < 256; ++j)
        ramp8.push_back(255 - j);
    // Halves its input: 4095 becomes 2047.
    std::vector<int> ramp12;
    for (int j = 0; j < 4096; ++j)
        ramp12.push_back(j / 2);
    // The dumps refer to these files by path after "OW =", so both must be written before any dump
    // is converted. Each entry takes two bytes, even in the 8-bit table.
    kytest::writeFile(lut8, words(ramp8));
    kytest::writeFile(lut12, words(ramp12));

    const std::string ct = ctDump();
    // Ten bits stored instead of twelve, still in 16 allocated. The high bit has to move along, to
    // 10 - 1 = 9.
    const std::string tenBit =
        without(ct, {"(0020,000d)", "(0028,0101)", "(0028,0102)"}) +
        "(0020,000d) UI [1.2.999.731246.4810.5]\n(0028,0101) US 10\n(0028,0102) US 9\n";
    // A variant first drops an element and then appends its new value, since appending alone would
    // leave the tag in the text twice. Elements the base does not have are simply added. In
    // "latin1" the accented letters are single bytes, matching ISO_IR 100. A C++ hex escape
    // swallows every hex digit after it, so these work because the next letter, as the t in
    // "T\xEAte", is not one.
    return {
        {"ct", ct},
        {"cr_mono1",
         without(ct, {"(0008,0016)", "(0028,0004)", "(0028,1050)", "(0028,1051)", "(0028,1053)"}) +
             "(0008,0016) UI =ComputedRadiographyImageStorage\n(0028,0004) CS [MONOCHROME1]\n"
             "(0028,0106) US 100\n(0028,0107) US 900\n(0028,1053) DS [2]\n"},
        {"tenbit", tenBit},
        {"tenbit_plain", without(tenBit, {"(0028,1052)"}) + "(0028,1052) DS [0]\n"},
        {"enhanced", enhancedDump()},
        {"mf_offset",
         without(ct, {"(0018,5100)"}) + "(0018,5100) CS [ffs]\n(0028,0008) IS [3]\n(0018,0088) DS [3]\n"},
        {"ftv", without(ct, {"(0008,0016)"}) +
                    "(0008,0016) UI =XRayAngiographicImageStorage\n(0028,0008) IS [3]\n"
                    "(0028,0009) AT (0018,1065)\n(0018,1065) DS [0\\40\\40]\n"},
        {"ft", ct + "(0028,0008) IS [4]\n(0028,0009) AT (0018,1063)\n(0018,1063) DS [33.5]\n"},
        {"nm", nmDump()},
        {"shutter_rect", ct + "(0018,1600) CS [RECTANGULAR]\n(0018,1602) IS [10]\n(0018,1604) IS [200]\n"
                              "(0018,1606) IS [20]\n(0018,1608) IS [300]\n(0018,1622) US 65535\n"},
        {"shutter_circle", ct + "(0018,1600) CS [CIRCULAR]\n(0018,1610) IS [200\\300]\n(0018,1612) IS [150]\n"
                                "(0018,1622) US 32768\n"},
        {"shutter_poly", ct + "(0018,1600) CS [POLYGONAL]\n(0018,1620) IS [10\\20\\30\\40\\50\\60]\n"},
        {"luts",
         ct + "(0028,1056) CS [SIGMOID]\n" +
             sequence("(0028,3000)", {"(0028,3002) US 256\\0\\8\n(0028,3003) LO [modality]\n"
                                      "(0028,3004) LO [HU]\n(0028,3006) OW =" +
                                      lut8 + "\n"}) +
             sequence(
                 "(0028,3010)",
                 {"(0028,3002) US 4096\\0\\12\n(0028,3003) LO [first]\n(0028,3006) OW =" + lut12 + "\n",
                  "(0028,3002) US 256\\100\\8\n(0028,3003) LO [second]\n(0028,3006) OW =" + lut8 + "\n"})},
        {"b_top", ct + "(0018,9087) FD 1000\n"},
        {"b_un", ct + "(0019,100c) UN 38\\30\\30\\20\n"},
        {"b_fl", ct + "(2001,1003) FL 1500\n"},
        {"b_list", ct + "(0043,1039) IS [1000001000\\8\\0\\0]\n"},
        {"b_desc", without(ct, {"(0008,103e)"}) + "(0008,103e) LO [B=0,800]\n"},
        {"dx_teeth", without(ct, {"(0008,0016)"}) +
                         "(0008,0016) UI =DigitalXRayImageStorageForPresentation\n" +
                         sequence("(0008,2228)", {"(0008,0100) SH [T-54210 ]\n", "(0008,0100) SH [t-54610]\n",
                                                  "(0008,0100) SH [T-54290]\n", "(0008,0100) SH [X-1]\n"}) +
                         "(0020,0062) CS [l]\n(5001,0010) LO [WYN KYMORVEL NET HEADER]\n"
                         "(5001,1000) LT [private header text]\n"},
        {"latin1",
         without(ct, {"(0008,1030)", "(0020,4000)", "(0010,0010)", "(0008,103e)", "(0018,1030)"}) +
             "(0008,0005) CS [ISO_IR 100]\n(0008,1030) LO [T\xEAte]\n(0020,4000) LT [Gen\xE8ve]\n"
             "(0010,0010) PN [M\xFCller^J\xFCrgen]\n(0008,103e) LO [S\xE9rie]\n(0018,1030) LO [Cr\xE2ne]\n"},
        {"mg", without(ct, {"(0008,0016)"}) +
                   "(0008,0016) UI =DigitalMammographyXRayImageStorageForPresentation\n"
                   "(0020,0062) CS [R]\n(0018,5101) CS [MLO]\n" +
                   sequence("(0054,0220)", {"(0008,0100) SH [R-10226]\n" +
                                            sequence("(0054,0222)", {"(0008,0100) SH [R-102D7]\n",
                                                                     "(0008,0100) SH [r-102d6]\n"})})},
    };
}

} // namespace

std::string ctDump() {
    return kCtDump;
}

// Removes whole lines by their leading tag, at any nesting level. Dropping the first line of a
// sequence would leave its items behind, so use it for plain elements. Tags must be written as in
// the dump, with lower-case hex digits.
std::string without(std::string dump, const std::vector<std::string>& tags) {
    std::istringstream in(dump);
    std::string out;
    std::string line;
    while (std::getline(in, line)) {
        bool drop = false;
        // A match at position 0 only, so a tag that appears as a value, as in an AT element, does
        // not remove its line.
        for (const std::string& tag : tags)
            drop = drop || line.rfind(tag, 0) == 0;
        if (!drop)
            out += line + "\n";
    }
    return out;
}

// The static is set up by the first caller, once even with several threads. The returned reference
// stays valid for the rest of the run.
const Corpus& corpus() {
    static Corpus* c = [] {
        util::loadMessageTable("en");
        auto* made = new Corpus();
        // Starts as true and turns false for good with the first file that cannot be made, so
        // callers should check it before using the files.
        made->made = true;
        for (const Fixture& fixture : fixtures(made->dir)) {
            made->names.push_back(fixture.name);
            // The conversion stands left of && so that it runs even after an earlier failure, and
            // one bad dump does not keep the later files from being tried.
            made->made = dicomfix::makeFromDump(made->dir, fixture.dump, fixture.name + ".dcm") && made->made;
        }
        return made;
    }();
    return *c;
}

// The checks do not stop the test, so the output is returned even after a failure. Warnings and
// errors are also searched for in the normal output, in case they do not reach the error stream.
std::string dumpCleanly(const std::string& path, const std::vector<std::string>& options) {
    // +L prints long values in full and -Un keeps UIDs as numbers, so tests can compare complete
    // values.
    std::vector<std::string> argv{"dcmdump", "+L", "-Un"};
    argv.insert(argv.end(), options.begin(), options.end());
    // The path goes last, after the caller's options.
    argv.push_back(path);
    const kytest::RunResult r = kytest::run(argv);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "") << path;
    EXPECT_EQ(r.out.find("W: "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("E: "), std::string::npos) << r.out;
    return r.out;
}

// Gives an empty reference when the file cannot be opened, so callers must test it before use.
DicomFileRef open(const std::string& path) {
    DicomFileRef file(std::make_unique<SFDicomFile>(dicomfix::dictionary()));
    if (!file->open(path, false, nullptr, nullptr, nullptr))
        return {};
    return file;
}

} // namespace imagerecfix
