// Whether copying a record's window to its pixels before rendering changes the thumbnail the
// local database writes beside a registered file: every file of the corpus is loaded as the
// registration loads it, and its thumbnail rendered as it comes from loading and again after
// the copy.

#include <gtest/gtest.h>

#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "ImageRecFixtures.h"
#include "dicom/DicomFileRef.h"
#include "dicom/SFDicomFile.h"
#include "dicom/Tags.h"
#include "image/DIBBuffer.h"
#include "image/ZubImage.h"
#include "imagerec/ImageRecordDicom.h"
#include "records/study/ImageInfo.h"
#include "support/DicomFixtures.h"
#include "support/TestSupport.h"

namespace ThumbnailWindowTest {

constexpr int kThumbnailSize = 64;

// The dimensions are compared first because && stops at the first difference: memcmp() then runs
// over buffers of equal size. It covers whole strides, so bytes at the row ends count as well.
bool samePixels(const DIBBuffer& a, const DIBBuffer& b) {
    return a.width() == b.width() && a.height() == b.height() && a.stride() == b.stride() &&
           a.samplesPerPixel() == b.samplesPerPixel() &&
           std::memcmp(a.pixels(), b.pixels(), static_cast<std::size_t>(a.stride()) * a.height()) == 0;
}

/// 16 x 16 little-endian 16-bit pixels rising from low to high across the image.
std::string ramp(int low, int high) {
    std::string bytes;
    for (int i = 0; i < 256; ++i) {
        // Multiplying before dividing keeps the steps even in integer arithmetic: i = 0 gives low,
        // i = 255 gives high, and for 0 to 4000, i = 128 gives 2007.
        const int value = low + (high - low) * i / 255;
        // Low byte first. Negative values come out in two's complement: -2000 is 0xF830 and is
        // written as 30 F8.
        bytes += static_cast<char>(value & 0xFF);
        bytes += static_cast<char>((value >> 8) & 0xFF);
    }
    return bytes;
}

/// A 16 x 16 CT slice over the raw pixel file with the extra header lines.
std::string ctDump(const std::string& raw, const std::string& photometric, int pixelRepresentation,
                   const std::string& extra) {
    // Text in the input form of dump2dcm, where "=" before the raw path takes the pixel data from
    // that file. The header declares 12 stored bits, which the ramps respect: 4000 is below 4096,
    // and -2000 to 2000 fits the signed range.
    return "(0008,0016) UI =CTImageStorage\n(0008,0018) UI [2.25.900]\n(0008,0060) CS [CT]\n"
           "(0028,0002) US 1\n(0028,0004) CS [" +
           photometric +
           "]\n(0028,0010) US 16\n(0028,0011) US 16\n(0028,0100) US 16\n"
           "(0028,0101) US 12\n(0028,0102) US 11\n(0028,0103) US " +
           std::to_string(pixelRepresentation) + "\n" + extra + "(7fe0,0010) OW =" + raw + "\n";
}

TEST(ThumbnailWindow, LoadingAlreadyAppliesTheRecordsWindowToEveryThumbnail) {
    const dicomfix::Corpus& shared = dicomfix::corpus();
    ASSERT_TRUE(shared.made);
    kytest::TempDir dir;
    kytest::writeFile(dir.file("ramp.raw"), ramp(0, 4000));
    kytest::writeFile(dir.file("signed.raw"), ramp(-2000, 2000));
    // Slope 1 and intercept -1024 map the stored 0 to 4000 to -1024 to 2976, so a window of 40/400
    // selects a narrow band within the ramp.
    const std::string rescale = "(0028,1052) DS [-1024]\n(0028,1053) DS [1]\n";
    // The cases vary what could make the record's window and that of its pixels differ: a rescale,
    // no window at all, two windows, inverted grey, signed pixels and a sigmoid function.
    const struct {
        const char* name;
        std::string dump;
    } made[] = {
        {"window", ctDump(dir.file("ramp.raw"), "MONOCHROME2", 0,
                          "(0028,1050) DS [40]\n(0028,1051) DS [400]\n" + rescale)},
        {"no_window", ctDump(dir.file("ramp.raw"), "MONOCHROME2", 0, rescale)},
        {"two_windows", ctDump(dir.file("ramp.raw"), "MONOCHROME2", 0,
                               "(0028,1050) DS [40\\300]\n(0028,1051) DS [400\\1500]\n" + rescale)},
        {"monochrome1",
         ctDump(dir.file("ramp.raw"), "MONOCHROME1", 0, "(0028,1050) DS [2000]\n(0028,1051) DS [1000]\n")},
        {"signed",
         ctDump(dir.file("signed.raw"), "MONOCHROME2", 1, "(0028,1050) DS [0]\n(0028,1051) DS [800]\n")},
        {"sigmoid",
         ctDump(dir.file("ramp.raw"), "MONOCHROME2", 0,
                "(0028,1050) DS [40]\n(0028,1051) DS [400]\n(0028,1056) CS [SIGMOID]\n" + rescale)},
    };
    std::vector<std::string> paths = {shared.dir.file("sc.dcm"), shared.dir.file("mf.dcm"),
                                      shared.dir.file("rich.dcm")};
    for (const auto& file : made) {
        ASSERT_TRUE(dicomfix::makeFromDump(dir, file.dump, std::string(file.name) + ".dcm")) << file.name;
        paths.push_back(dir.file(std::string(file.name) + ".dcm"));
    }
    int rendered = 0;
    int same = 0;
    for (const std::string& path : paths) {
        // Declared before the image, so it is destroyed after it and the data set is still held
        // while the record goes away.
        DicomFileRef file = imagerecfix::open(path);
        ASSERT_TRUE(file) << path;
        ImageInfo image(nullptr, false, 0);
        imagerec::setDicom(image, file.get());
        // The converters fill the attributes; the SOP class decides whether pixels are needed.
        image.setAttribute(ImageAttribute::SopClassUid, file->getTrimmedString(tags::kSOPClassUID));
        ASSERT_TRUE(imagerec::loadImage(image, nullptr, nullptr, 0) && image.getPixelImage() != nullptr)
            << path << ": " << image.getLastError();
        // This rendering has to come before setWindow() below, which changes the pixel image that
        // both thumbnails are made from.
        const std::unique_ptr<DIBBuffer> asLoaded = image.renderThumbnail(kThumbnailSize, 0);
        double width = 0;
        double center = 0;
        image.getWindow(width, center);
        // The copy under test: the window the record reports is written to its pixels. If loading
        // had not applied it already, the second thumbnail would come out different.
        image.getPixelImage()->setWindow(width, center);
        const std::unique_ptr<DIBBuffer> copied = image.renderThumbnail(kThumbnailSize, 0);
        ASSERT_TRUE(asLoaded && copied) << path;
        ++rendered;
        const bool equal = samePixels(*asLoaded, *copied);
        same += equal ? 1 : 0;
        // An EXPECT, so one differing file is reported with its window and the remaining files are
        // still compared.
        EXPECT_TRUE(equal) << path << ": window " << width << "/" << center;
    }
    std::cout << "thumbnails rendered " << rendered << ", unchanged by the window copy " << same << "\n";
    EXPECT_EQ(rendered, static_cast<int>(paths.size()));
}

} // namespace ThumbnailWindowTest
