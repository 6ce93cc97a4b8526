/*
 * Builds the DICOM objects that the registration tests feed in, and parses them back. The CT and
 * video builders compose a text dump and have it converted to a file, while the PDF builder hands
 * a document to pdf2dcm; each reports success as a bool and leaves its files in the caller's
 * folder. Opening a file goes through one shared dictionary, made on first use, that also accepts
 * MPEG-2 video. A test therefore makes an object first, opens it by path, and may then change it
 * in memory without touching the file.
 */
#include "RegisterFixtures.h"

#include "core/settings/IniFileMap.h"
#include "dicom/CTagDic.h"
#include "dicom/SFDicomFile.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace regfix {

namespace {

// Writes bytes the way a dump expects binary values, as two hex digits each with backslashes
// between: 00 01 b3 becomes 00\01\b3. Empty input gives an empty string.
std::string hexItem(const std::string& bytes) {
    std::string out;
    char two[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        // The cast matters where char is signed: byte b3 would otherwise be widened to ffffffb3
        // and no longer fit the two digits.
        std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(bytes[i]));
        if (i > 0) {
            out += '\\';
        }
        out += two;
    }
    return out;
}

// DICOM values have even length, so an odd one gets a zero byte at its end. The parameter is a
// copy; the caller's string is unchanged.
std::string padded(std::string bytes) {
    if (bytes.size() % 2 != 0) {
        bytes.push_back('\0');
    }
    return bytes;
}

} // namespace

// Writes a grey ramp as raw pixels next to the object and has the dump refer to that file. The
// same name overwrites an earlier object.
bool makeCt(const kytest::TempDir& dir, const std::string& name, const CtSlice& slice) {
    std::string pixels;
    for (int y = 0; y < slice.height; ++y) {
        for (int x = 0; x < slice.width; ++x) {
            // The two terms stay below 3500 and 500, so the sum fits the 12 stored bits at any
            // positive size. The last pixel of a 64 × 64 slice is 3445 + 492 = 3937.
            const int value = x * 3500 / slice.width + y * 500 / slice.height; // smooth, below 4096
            // Low byte first, as little endian 16-bit words need: 3937 is 0F61 in hex and is
            // written as 61 0F.
            pixels.push_back(static_cast<char>(value & 0xFF));
            pixels.push_back(static_cast<char>(value >> 8));
        }
    }
    kytest::writeFile(dir.file(name + ".raw"), pixels);
    // The slice's values go into the dump unescaped, so they must not contain a closing bracket.
    // The window of 2048 and 4096 spans the 12-bit range. Extra lines are put in just before the
    // pixel data and must end with their own line feed.
    const std::string dump = "(0008,0016) UI =CTImageStorage\n"
                             "(0008,0018) UI [" +
                             slice.sopUid +
                             "]\n"
                             "(0008,0020) DA [20240115]\n"
                             "(0008,0050) SH [A123]\n"
                             "(0008,0060) CS [" +
                             slice.modality +
                             "]\n"
                             "(0008,1030) LO [Head_plain]\n"
                             "(0010,0010) PN [" +
                             slice.patientName +
                             "]\n"
                             "(0010,0020) LO [" +
                             slice.patientId +
                             "]\n"
                             "(0020,000d) UI [" +
                             slice.studyUid +
                             "]\n"
                             "(0020,000e) UI [" +
                             slice.seriesUid +
                             "]\n"
                             "(0020,0011) IS [1]\n"
                             "(0020,0013) IS [1]\n"
                             "(0028,0002) US 1\n"
                             "(0028,0004) CS [MONOCHROME2]\n"
                             "(0028,0010) US " +
                             std::to_string(slice.height) + "\n(0028,0011) US " +
                             std::to_string(slice.width) + "\n(0028,0030) DS [" + slice.spacing +
                             "]\n"
                             "(0028,0100) US 16\n"
                             "(0028,0101) US 12\n"
                             "(0028,0102) US 11\n"
                             "(0028,0103) US 0\n"
                             "(0028,1050) DS [2048]\n"
                             "(0028,1051) DS [4096]\n" +
                             slice.extra + "(7fe0,0010) OW =" + dir.file(name + ".raw") + "\n";
    return dicomfix::makeFromDump(dir, dump, name);
}

bool makePdfObject(const kytest::TempDir& dir, const std::string& pdfName, const std::string& name,
                   const std::string& studyUid, const std::string& sopUid) {
    // The UIDs are set through -k so that the tests can predict the folder and file names.
    const auto r = kytest::run({"pdf2dcm", "-q", "+pn", "DOE^JANE", "+pi", "PID2", "+t", "Report", "-k",
                                "StudyInstanceUID=" + studyUid, "-k", "SOPInstanceUID=" + sopUid,
                                dir.file(pdfName), dir.file(name)});
    return r.exitCode == 0;
}

bool makeMpegObject(const kytest::TempDir& dir, const std::string& streamName, const std::string& name,
                    const std::string& studyUid, const std::string& sopUid, int fragments) {
    const std::string stream = kytest::readFile(dir.file(streamName));
    // The first item of encapsulated pixel data is the offset table, left empty here; the stream
    // starts with the second item.
    std::string items = "(fffe,e000) pi (no value available)\n";
    // The split point is rounded down to an even number: a stream of 1002 bytes is cut at 500, not
    // 501. Otherwise the first fragment would be padded and a stray zero would land in the middle
    // of the video. A count other than 2 gives a single fragment.
    const size_t half = fragments == 2 ? (stream.size() / 2) & ~size_t{1} : stream.size();
    items += "(fffe,e000) pi " + hexItem(padded(stream.substr(0, half))) + "\n";
    if (fragments == 2) {
        items += "(fffe,e000) pi " + hexItem(padded(stream.substr(half))) + "\n";
    }
    // Rows, columns and the frame count are fixed at 48, 64 and 5, so the stream passed in must
    // have been made with the same figures.
    const std::string dump = "(0002,0010) UI [1.2.840.10008.1.2.4.100]\n"
                             "(0008,0016) UI =VideoEndoscopicImageStorage\n"
                             "(0008,0018) UI [" +
                             sopUid +
                             "]\n"
                             "(0008,0060) CS [ES]\n"
                             "(0010,0010) PN [DOE^JIM]\n"
                             "(0010,0020) LO [PID3]\n"
                             "(0020,000d) UI [" +
                             studyUid +
                             "]\n"
                             "(0020,000e) UI [" +
                             studyUid +
                             ".1]\n"
                             "(0028,0002) US 3\n"
                             "(0028,0004) CS [YBR_PARTIAL_420]\n"
                             "(0028,0006) US 0\n"
                             "(0028,0008) IS [5]\n"
                             "(0028,0010) US 48\n"
                             "(0028,0011) US 64\n"
                             "(0028,0100) US 8\n"
                             "(0028,0101) US 8\n"
                             "(0028,0102) US 7\n"
                             "(0028,0103) US 0\n"
                             "(7fe0,0010) OB (PixelSequence)\n" +
                             items + "(fffe,e0dd) na (SequenceDelimitationItem)\n";
    kytest::writeFile(dir.file(name + ".dump"), dump);
    // The transfer syntax comes from the dump's meta header.
    const auto r =
        kytest::run({"dump2dcm", "-q", "+l", "100000000", dir.file(name + ".dump"), dir.file(name)});
    return r.exitCode == 0;
}

// Built once, on the first call, and kept until the program ends, because the opened files are
// handed this pointer.
const CTagDic* dictionary() {
    static CTagDic* d = [] {
        dicomfix::dictionary(); // the message table
        // A dictionary of its own, so the support settings below do not alter the one dicomfix
        // hands out.
        auto* dic = new CTagDic();
        dic->loadResource(CTagDic::kBuiltInId);
        IniFileMap settings;
        // The section replaces the built-in table: the plain syntaxes are listed too.
        settings.setString("Encoding", "1.2.840.10008.1.2", "ok,imp,raw,Implicit VR Little Endian");
        settings.setString("Encoding", "1.2.840.10008.1.2.1", "ok,exp,raw,Explicit VR Little Endian");
        settings.setString("Encoding", "1.2.840.10008.1.2.4.100",
                           "ok,exp,mpeg,MPEG2 Main Profile @ Main Level");
        dic->loadSupportSettings(settings);
        return dic;
    }();
    return d;
}

std::unique_ptr<SFDicomFile> open(const std::string& path) {
    auto file = std::make_unique<SFDicomFile>(dictionary());
    // A parse failure is recorded as a test failure with the path and the reason, and the caller
    // still gets null, so it must check before using the result.
    if (!file->open(nullptr, path, false, nullptr)) {
        ADD_FAILURE() << path << ": " << file->getLastError();
        return nullptr;
    }
    return file;
}

} // namespace regfix
