// The icon check of saved images: which icons are kept, decoded into raw pixels or removed, and
// what the log says about each. Icons come from libjpeg's cjpeg and are checked against djpeg.

#include <gtest/gtest.h>

#include <sstream>

#include "ImageRecFixtures.h"
#include "core/files/LogWriter.h"
#include "dicom/SFDicomFile.h"
#include "dicom/SFElementSQ.h"
#include "imagerec/internal/IconCheck.h"
#include "support/DicomFixtures.h"
#include "support/TestSupport.h"

namespace {

/// An 8 × 8 grey gradient as JPEG (cjpeg) and the pixels djpeg decodes from it.
struct JpegIcon {
    std::string jpeg;
    std::string pixels;
};

// The tools run once, on the first call, and later calls return the same icon. A djpeg output that
// is too short is not reported here: it leaves the pixels empty, and the test's opening assertions
// catch that.
const JpegIcon& jpegIcon() {
    static const JpegIcon icon = [] {
        std::string pgm = "P5\n8 8\n255\n";
        // Pixel i gets the value i * 4, so the gradient runs from 0 to 252 and each value fits in
        // one byte.
        for (int i = 0; i < 64; ++i)
            pgm.push_back(static_cast<char>(i * 4));
        JpegIcon made;
        made.jpeg = kytest::run({"cjpeg", "-quality", "95"}, pgm).out;
        // JPEG is lossy, so the expected pixels are what djpeg decodes and not the gradient that
        // went in.
        const std::string decoded = kytest::run({"djpeg", "-pnm"}, made.jpeg).out;
        // The PNM header comes before the samples, so the last 64 bytes are the 8 × 8 pixels
        // whatever the header's length.
        if (decoded.size() >= 64)
            made.pixels = decoded.substr(decoded.size() - 64);
        return made;
    }();
    return icon;
}

/// The texts logged by the save, without their "ImageDicomConvUtil::save(n) " heads.
std::vector<std::string> savedMessages(const std::string& log) {
    std::vector<std::string> texts;
    std::istringstream in(log);
    std::string line;
    const std::string head = "ImageDicomConvUtil::save(";
    while (std::getline(in, line)) {
        // Lines without this head are passed over, so other log output cannot upset the expected
        // list.
        const std::size_t at = line.find(head);
        if (at == std::string::npos)
            continue;
        // The number in the brackets is not compared; close + 2 steps over the bracket and the
        // blank after it.
        const std::size_t close = line.find(") ", at);
        std::string text = line.substr(close + 2);
        // getline splits at the line feed only, so a line ending in CR LF would keep its CR and
        // fail the comparison.
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        texts.push_back(text);
    }
    return texts;
}

} // namespace

TEST(IconCheckTest, KeepsReplacesOrRemovesTheIcon) {
    const JpegIcon& icon = jpegIcon();
    // An empty stream must stop the test here: the loop below leaves out the pixel data for an
    // empty fragment, so the JPEG cases would silently test something else.
    ASSERT_FALSE(icon.jpeg.empty());
    ASSERT_EQ(icon.pixels.size(), 64u);
    // 64 × 64 pixels of one 8-bit sample take 4096 bytes, exactly what the cases of size 64
    // describe.
    const std::string raw4096(4096, '\x42');
    // Kept means the fragment is unchanged, Replaced that other bytes stand in its place, and
    // Removed that the whole sequence is gone, not just its pixels.
    enum Outcome { Kept, Replaced, Removed };
    const std::string opening = "The image type different. endian=EXPLICIT LITTLE, syntax=";
    const std::string hasImage = "The Icon Image Sequence has an image.";
    const std::string cannotDecode = "Can not decode an icon image.";
    const std::string noParameters = "Can not get image parameters.";
    const std::string removed = "The icon image sequence(0088,0200) removed.";
    // The messages are listed in the order they are logged. Only the Replaced cases fill the last
    // field; the others leave it empty and never read it.
    const struct Case {
        const char* name;
        const char* syntax; // empty: none
        int size;           // rows and columns
        int samples;
        int bits;
        std::string fragment;
        Outcome outcome;
        std::vector<std::string> messages;
        std::string replacedBy{}; // the raw pixels that replace the fragment
    } cases[] = {
        {"raw icon",
         "1.2.840.10008.1.2.1",
         64,
         1,
         8,
         raw4096,
         Kept,
         {opening + "Other", hasImage, "The data is not compressed."}},
        {"JPEG icon of a JPEG file",
         "1.2.840.10008.1.2.4.50",
         8,
         1,
         8,
         icon.jpeg,
         Replaced,
         {opening + "JPEG8", hasImage, "Replaced pixel data."},
         icon.pixels},
        // Not RLE data: read again as the raw pixels it is, without the padding byte.
        {"padded raw icon of an RLE file",
         "1.2.840.10008.1.2.5",
         3,
         1,
         8,
         std::string("abcdefghi\0", 10),
         Replaced,
         {opening + "RLE LossLess", hasImage, "Replaced pixel data."},
         "abcdefghi"},
        // Longer than the raw pixels would be, the stream is not taken for them either.
        {"JPEG icon of a hierarchical JPEG file",
         "1.2.840.10008.1.2.4.59",
         8,
         1,
         8,
         icon.jpeg,
         Removed,
         {opening + "JPEG Enhance", hasImage, cannotDecode, removed}},
        {"not a JPEG stream",
         "1.2.840.10008.1.2.4.50",
         8,
         1,
         8,
         std::string(32, '\0'),
         Removed,
         {opening + "JPEG8", hasImage, "The data is not Jpeg compressed.", cannotDecode, noParameters,
          removed}},
        {"compressed bytes in a raw file",
         "1.2.840.10008.1.2.1",
         8,
         1,
         8,
         icon.jpeg,
         Removed,
         {opening + "Other", hasImage,
          "The data type is the Raw, but that is compressed. (=1.2.840.10008.1.2.1)", cannotDecode, removed}},
        {"no transfer syntax",
         "",
         64,
         1,
         8,
         raw4096,
         Removed,
         {opening + "Type NONE", hasImage, "The transfer syntax is absent.", removed}},
        {"zero rows",
         "1.2.840.10008.1.2.1",
         0,
         1,
         8,
         raw4096,
         Removed,
         {opening + "Other", hasImage, cannotDecode, noParameters, removed}},
        // 65535² × 3 × 2 bytes overflows 32 bits; in 64 it is too large for any icon.
        {"absurd size",
         "1.2.840.10008.1.2.4.50",
         65535,
         3,
         16,
         icon.jpeg,
         Removed,
         {opening + "JPEG8", hasImage, cannotDecode, noParameters, removed}},
        {"no pixel data", "1.2.840.10008.1.2.1", 64, 1, 8, "", Removed, {opening + "Other", removed}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SFDicomFile target(dicomfix::dictionary());
        target.setTransferSyntaxUID(c.syntax);
        target.setString(0x0008, 0x0016, "UI", "1.2.840.10008.5.1.4.1.1.7");
        target.setString(0x0008, 0x0018, "UI", "2.25.5");
        // The icon is the single item of its sequence and carries its own rows, columns, samples
        // and bit depths, separate from those of the image in the file.
        SFElementSet* item = target.createSequence(0x0088, 0x0200)->addItem();
        // A US element holds 16 bits, so 65535, the size in the absurd case, is the largest value
        // that passes this cast unchanged.
        item->setUShort(0x0028, 0x0010, "US", static_cast<std::uint16_t>(c.size));
        item->setUShort(0x0028, 0x0011, "US", static_cast<std::uint16_t>(c.size));
        item->setUShort(0x0028, 0x0002, "US", static_cast<std::uint16_t>(c.samples));
        item->setUShort(0x0028, 0x0100, "US", static_cast<std::uint16_t>(c.bits));
        item->setUShort(0x0028, 0x0101, "US", static_cast<std::uint16_t>(c.bits));
        // Stored bits equal allocated bits in every case, so the high bit is one less: 7 for 8
        // bits, 15 for 16.
        item->setUShort(0x0028, 0x0102, "US", static_cast<std::uint16_t>(c.bits - 1));
        item->setUShort(0x0028, 0x0103, "US", 0);
        // DICOM asks for the planar configuration only when a pixel has more than one sample; 0
        // means the samples are interleaved.
        if (c.samples > 1)
            item->setUShort(0x0028, 0x0006, "US", 0);
        item->setString(0x0028, 0x0004, "CS", c.samples > 1 ? "RGB" : "MONOCHROME2");
        // An empty fragment leaves the element out altogether, which is how the last case gets an
        // icon without pixel data.
        if (!c.fragment.empty())
            item->setValue(0x7FE0, 0x0010, "OB", c.fragment.data(),
                           static_cast<std::uint32_t>(c.fragment.size()));
        // This second file has the same transfer syntax as the target in each case, so the
        // expected messages hold for a matching pair.
        SFDicomFile own(dicomfix::dictionary());
        own.setTransferSyntaxUID(c.syntax);

        kytest::TempDir dir;
        {
            // The log is read back while its writer is still open, so the comparison relies on the
            // messages having reached the file when the check returns.
            LogWriter log(0, dir.path().c_str(), "save", 0);
            imagerec_internal::checkIconImageSequence(&log, target, &own, 1);
            // Whole lists are compared, so a missing, extra or reordered message fails the case.
            EXPECT_EQ(savedMessages(kytest::readFile(log.currentFile())), c.messages);
        }
        const SFElementSet* kept = target.getSequenceItem(0x0088, 0x0200, 0);
        // A removed sequence leaves no bytes to compare and no icon to write, so the case ends
        // here.
        if (c.outcome == Removed) {
            EXPECT_EQ(target.getElement(0x0088, 0x0200), nullptr);
            continue;
        }
        ASSERT_NE(kept, nullptr);
        const SFElementBase* pixels = kept->getElement(0x7FE0, 0x0010);
        ASSERT_NE(pixels, nullptr);
        // The explicit length keeps zero bytes in the string. In the RLE case it also shows that
        // the padding is gone: 10 bytes went in, and 3 × 3 = 9 must come out.
        const std::string bytes(reinterpret_cast<const char*>(pixels->getValue(0)),
                                static_cast<std::size_t>(pixels->getLength(0)));
        EXPECT_EQ(bytes, c.outcome == Kept ? c.fragment : c.replacedBy);
        // The icon written into a file of the target's own kind reads cleanly.
        target.setTransferSyntax(1, 0);
        // The dump below needs the file, so a failed save ends the test.
        ASSERT_TRUE(target.save(dir.file("icon.dcm"), false));
        imagerecfix::dumpCleanly(dir.file("icon.dcm"));
    }
}
