// Renders compared pixel by pixel with DCMTK's dcm2pnm on the same files, made with dump2dcm.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/system/SyncDataBuffer.h"
#include "dicom/SFDicomFile.h"
#include "dicom/SFElementSQ.h"
#include "image/ImageOverlay.h"
#include "image/ImageOverlayList.h"
#include "image/OpacityData.h"
#include "image/PaletteTable.h"
#include "image/ZubImage.h"
#include "support/DicomFixtures.h"
#include "support/PnmPicture.h"
#include "support/TestSupport.h"

namespace {

using Pnm = kytest::PnmPicture;
using kytest::maxDifference;
using kytest::readPnm;

void writeBytes(const std::string& path, const void* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

/// Little-endian 16-bit words as a file, for "=file" values of dump2dcm.
std::string wordsFile(const kytest::TempDir& dir, const std::string& name,
                      const std::vector<std::uint16_t>& w) {
    writeBytes(dir.file(name), w.data(), 2 * w.size());
    return dir.file(name);
}

/// Runs dcm2pnm with the options on a file and reads its picture.
Pnm dcm2pnm(const kytest::TempDir& dir, const std::string& file, std::vector<std::string> options) {
    std::vector<std::string> args{"dcm2pnm"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(dir.file(file));
    args.push_back(dir.file(file + ".pnm"));
    const kytest::RunResult r = kytest::run(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return readPnm(dir.file(file + ".pnm"));
}

/// Our render as packed rows of channels bytes per pixel, colour turned to red, green, blue.
Pnm render(ZubImage& image, bool mirror = false) {
    util::SyncDataBuffer target;
    Pnm p;
    if (!image.renderToDIB(target, false, 0, mirror, {}))
        return p;
    p.width = image.width();
    p.height = image.height();
    p.channels = image.lastRenderSamples();
    const int stride = (p.width * p.channels + 3) / 4 * 4;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            for (int c = 0; c < p.channels; ++c)
                p.pixels.push_back(
                    target.getData()[y * stride + x * p.channels + (p.channels == 3 ? 2 - c : c)]);
    return p;
}

const char* kHeader = "(0008,0016) UI =SecondaryCaptureImageStorage\n(0008,0018) UI [2.25.1]\n"
                      "(0008,0060) CS [OT]\n(0028,0002) US 1\n";

/// A 16-bit monochrome file of the values, with further header lines.
std::string monochrome16(const kytest::TempDir& dir, const std::string& name, int width, int height,
                         const std::vector<std::uint16_t>& values, const std::string& photometric,
                         int pixelRep, const std::string& more) {
    std::ostringstream dump;
    dump << kHeader << "(0028,0004) CS [" << photometric << "]\n(0028,0010) US " << height
         << "\n(0028,0011) US " << width
         << "\n(0028,0100) US 16\n(0028,0101) US 12\n(0028,0102) US 11\n(0028,0103) US " << pixelRep << "\n"
         << more << "(7fe0,0010) OW =" << wordsFile(dir, name + ".raw", values) << "\n";
    EXPECT_TRUE(dicomfix::makeFromDump(dir, dump.str(), name));
    return name;
}

std::unique_ptr<ZubImage> image16(int width, int height, const std::vector<std::uint16_t>& values,
                                  bool isSigned, bool monochrome1 = false) {
    return ZubImage::create(2, {width, height}, 1, 12, 16, isSigned, monochrome1, 0, 0, 1,
                            reinterpret_cast<const std::uint8_t*>(values.data()), 2 * values.size(), nullptr,
                            8, nullptr, 0, true);
}

/// A 512 × 512 CT ramp over every 12-bit stored value.
std::vector<std::uint16_t> ctRamp() {
    std::vector<std::uint16_t> v(512 * 512);
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<std::uint16_t>(i % 4096);
    return v;
}

std::vector<std::uint16_t> lutRamp(int count, int shift) {
    std::vector<std::uint16_t> data(static_cast<std::size_t>(count));
    for (int j = 0; j < count; ++j)
        data[static_cast<std::size_t>(j)] = static_cast<std::uint16_t>(std::min(4095, (j * 3) >> shift));
    return data;
}

/// Red, green and blue tables of count 16-bit entries as a file made by dump2dcm ("pal.dcm",
/// with the descriptor given) over the 8-bit indices, and our render of the indices through
/// the tables as the image record reads them from that file.
Pnm renderPalette(const kytest::TempDir& dir, const std::vector<std::uint8_t>& indices, int width, int height,
                  const std::string& descriptor, int count = 256) {
    std::vector<std::uint16_t> red(static_cast<std::size_t>(count)), green(red.size()), blue(red.size());
    for (int j = 0; j < count; ++j) {
        red[static_cast<std::size_t>(j)] = static_cast<std::uint16_t>(j * 257);
        green[static_cast<std::size_t>(j)] = static_cast<std::uint16_t>((255 - j) * 257);
        blue[static_cast<std::size_t>(j)] = static_cast<std::uint16_t>(((j * 7) & 0xFF) * 257);
    }
    writeBytes(dir.file("idx.raw"), indices.data(), indices.size());
    std::ostringstream palDump;
    palDump << "(0008,0016) UI =SecondaryCaptureImageStorage\n(0008,0018) UI [2.25.3]\n(0028,0002) US 1\n"
            << "(0028,0004) CS [PALETTE COLOR]\n(0028,0010) US " << height << "\n(0028,0011) US " << width
            << "\n(0028,0100) US 8\n(0028,0101) US 8\n(0028,0102) US 7\n(0028,0103) US 0\n"
            << "(0028,1101) US " << descriptor << "\n(0028,1102) US " << descriptor << "\n(0028,1103) US "
            << descriptor << "\n(0028,1201) OW =" << wordsFile(dir, "r.raw", red)
            << "\n(0028,1202) OW =" << wordsFile(dir, "g.raw", green)
            << "\n(0028,1203) OW =" << wordsFile(dir, "b.raw", blue) << "\n"
            << "(7fe0,0010) OB =" << dir.file("idx.raw") << "\n";
    EXPECT_TRUE(dicomfix::makeFromDump(dir, palDump.str(), "pal.dcm"));
    SFDicomFile pal(dicomfix::dictionary());
    EXPECT_TRUE(pal.open(dir.file("pal.dcm"), false, nullptr, nullptr, nullptr));
    std::vector<std::uint8_t> tables(3 * 256);
    for (int c = 0; c < 3; ++c)
        EXPECT_TRUE(pal.getPaletteLUT(tables.data() + 256 * c, 8, c));
    auto paletted = ZubImage::create(2, {width, height}, 3, 8, 8, false, false, 0, 0, 2, indices.data(),
                                     indices.size(), tables.data(), 8, nullptr, 0, true);
    if (!paletted)
        return {};
    paletted->setWindow(255, 127.5);
    return render(*paletted);
}

} // namespace

TEST(RenderDcmtkTest, CtWindowAgreesWithinOneLevel) {
    kytest::TempDir dir;
    const auto values = ctRamp();
    const std::string file = monochrome16(dir, "ct.dcm", 512, 512, values, "MONOCHROME2", 0,
                                          "(0028,1052) DS [-1024]\n(0028,1053) DS [1]\n");
    auto image = image16(512, 512, values, false);
    image->setRescaleOffset(1024);
    image->setWindow(400, 40);
    EXPECT_LE(maxDifference(render(*image), dcm2pnm(dir, file, {"+Ww", "40", "400", "+op"})), 1);
    // Mirrored as DCMTK flips.
    EXPECT_LE(maxDifference(render(*image, true), dcm2pnm(dir, file, {"+Ww", "40", "400", "+Lh", "+op"})), 1);
    // SIGMOID.
    image->setWindowFunction(1);
    EXPECT_LE(maxDifference(render(*image), dcm2pnm(dir, file, {"+Ww", "40", "400", "+Wfs", "+op"})), 1);
}

TEST(RenderDcmtkTest, SignedEightBitValuesWindowAsDcmtkShowsThem) {
    // DCMTK's linear function divides by width - 1 around centre - 0.5, ours by the width: a
    // narrow window differs by up to 255 / width levels. A lost sign differs by hundreds.
    struct Case {
        int bitsStored;
        int center;
        int width;
        int tolerance;
    } cases[] = {{8, 0, 256, 1}, {8, -40, 60, 5}, {6, -5, 40, 7}};
    // Every byte value: as signed 8-bit samples -128 to 127; with 6 bits stored the bits above
    // the high bit are noise that must not count.
    std::vector<std::uint8_t> values(256 * 4);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<std::uint8_t>(i);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bitsStored);
        kytest::TempDir dir;
        writeBytes(dir.file("s8.raw"), values.data(), values.size());
        std::ostringstream dump;
        dump << kHeader << "(0028,0004) CS [MONOCHROME2]\n(0028,0010) US 4\n(0028,0011) US 256\n"
             << "(0028,0100) US 8\n(0028,0101) US " << c.bitsStored << "\n(0028,0102) US " << c.bitsStored - 1
             << "\n(0028,0103) US 1\n(7fe0,0010) OB =" << dir.file("s8.raw") << "\n";
        ASSERT_TRUE(dicomfix::makeFromDump(dir, dump.str(), "s8.dcm"));
        auto image = ZubImage::create(2, {256, 4}, 1, c.bitsStored, 8, true, false, 0, 0, 1, values.data(),
                                      values.size(), nullptr, 8, nullptr, 0, true);
        ASSERT_NE(image, nullptr);
        EXPECT_TRUE(image->isSigned());
        EXPECT_EQ(image->pixelValue(255, 0, 0), -1.0);
        image->setWindow(c.width, c.center);
        EXPECT_LE(maxDifference(render(*image),
                                dcm2pnm(dir, "s8.dcm",
                                        {"+Ww", std::to_string(c.center), std::to_string(c.width), "+op"})),
                  c.tolerance);
    }
}

TEST(RenderDcmtkTest, MonochromeOneShowsLowValuesWhite) {
    kytest::TempDir dir;
    const auto values = ctRamp();
    const std::string file = monochrome16(dir, "cr.dcm", 512, 512, values, "MONOCHROME1", 0, "");
    auto image = image16(512, 512, values, false, true);
    image->setWindow(4096, 2048);
    EXPECT_LE(maxDifference(render(*image), dcm2pnm(dir, file, {"+Ww", "2048", "4096", "+op"})), 2);
}

TEST(RenderDcmtkTest, VoiLutAgreesWithDcmtk) {
    struct Case {
        const char* name;
        bool rescaled;
        int firstMapped; // as written in the descriptor
    } cases[] = {
        {"no rescale, first mapped 0", false, 0},
        {"CT intercept -1024, first mapped 0", true, 0},
        {"CT intercept -1024, first mapped -1024", true, 0xFC00},
    };
    for (const Case& c : cases) {
        kytest::TempDir dir;
        const auto values = ctRamp();
        const auto data = lutRamp(4096, 0);
        std::ostringstream more;
        if (c.rescaled)
            more << "(0028,1052) DS [-1024]\n(0028,1053) DS [1]\n";
        more << "(0028,3010) SQ (Sequence with undefined length #=1)\n(fffe,e000) na (Item with undefined "
                "length)\n"
             << "(0028,3002) US 4096\\" << c.firstMapped
             << "\\12\n(0028,3006) OW =" << wordsFile(dir, "lut.raw", data)
             << "\n(fffe,e00d) na (ItemDelimitationItem)\n"
             << "(fffe,e0dd) na (SequenceDelimitationItem)\n";
        const std::string file = monochrome16(dir, "voi.dcm", 512, 512, values, "MONOCHROME2", 0, more.str());
        auto image = image16(512, 512, values, false);
        OpacityData lut;
        ASSERT_TRUE(lut.build(4096, c.firstMapped, 12, reinterpret_cast<const std::uint8_t*>(data.data()),
                              2 * data.size(), ""));
        if (c.rescaled)
            image->setRescaleOffset(1024);
        image->setVoiLut(&lut);
        // The window spans the LUT's output: 4096 wide, centred at 2048 in LUT units.
        image->setWindow(4096, c.rescaled ? 2048 - 1024 : 2048);
        EXPECT_LE(maxDifference(render(*image), dcm2pnm(dir, file, {"+Wl", "1", "+op"})), 1) << c.name;
    }
}

TEST(RenderDcmtkTest, OverlaysAreBurnedWhereDcmtkShowsThem) {
    kytest::TempDir dir;
    const int size = 64;
    std::vector<std::uint16_t> values(size * size, 1000);
    // A diagonal line and a box as the overlay plane, one bit per pixel, least significant first.
    std::vector<std::uint8_t> plane(size * size / 8, 0);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if (x == y || (x > 40 && x < 50 && y > 10 && y < 20)) {
                const int n = y * size + x;
                plane[static_cast<std::size_t>(n / 8)] |= static_cast<std::uint8_t>(1 << (n % 8));
            }
    writeBytes(dir.file("ovl.raw"), plane.data(), plane.size());
    const std::string more = "(6000,0010) US 64\n(6000,0011) US 64\n(6000,0040) CS [G]\n(6000,0050) SS 1\\1\n"
                             "(6000,0100) US 1\n(6000,0102) US 0\n(6000,3000) OW =" +
                             dir.file("ovl.raw") + "\n";
    const std::string file = monochrome16(dir, "ovl.dcm", size, size, values, "MONOCHROME2", 0, more);
    auto image = image16(size, size, values, false);
    SFDicomFile dataSet(dicomfix::dictionary());
    ASSERT_TRUE(dataSet.open(dir.file(file), false, nullptr, nullptr, nullptr));
    ImageOverlayList overlays;
    overlays.readDataSet(dataSet);
    ASSERT_EQ(overlays.size(), 1u);
    image->addOverlay(std::move(overlays[0]), true);
    image->setWindow(4096, 2048);
    const Pnm ours = render(*image);
    EXPECT_LE(maxDifference(ours, dcm2pnm(dir, file, {"+Ww", "2048", "4096", "+op"})), 1);
    EXPECT_EQ(ours.pixels[5 * size + 5], 255);
}

TEST(RenderDcmtkTest, ColourImagesAtFullRangeAreExact) {
    kytest::TempDir dir;
    const int width = 16, height = 8;
    std::vector<std::uint8_t> rgb(width * height * 3), indices(width * height);
    for (std::size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<std::uint8_t>(i * 37);
    for (std::size_t i = 0; i < indices.size(); ++i)
        indices[i] = static_cast<std::uint8_t>(i * 2);
    writeBytes(dir.file("rgb.raw"), rgb.data(), rgb.size());
    std::ostringstream rgbDump;
    rgbDump << "(0008,0016) UI =SecondaryCaptureImageStorage\n(0008,0018) UI [2.25.2]\n(0028,0002) US 3\n"
            << "(0028,0004) CS [RGB]\n(0028,0006) US 0\n(0028,0010) US " << height << "\n(0028,0011) US "
            << width << "\n(0028,0100) US 8\n(0028,0101) US 8\n(0028,0102) US 7\n(0028,0103) US 0\n"
            << "(7fe0,0010) OB =" << dir.file("rgb.raw") << "\n";
    ASSERT_TRUE(dicomfix::makeFromDump(dir, rgbDump.str(), "rgb.dcm"));
    auto colour = ZubImage::create(2, {width, height}, 3, 8, 8, false, false, 0, 0, 2, rgb.data(), rgb.size(),
                                   nullptr, 8, nullptr, 0, true);
    colour->setWindow(256, 128);
    // Width 256 at centre 128 maps v to v - (v == 255): DCMTK shows the stored values; the full
    // range is the identity window of width 256 from 0, which the table computes exactly as v.
    colour->setWindow(255, 127.5);
    EXPECT_EQ(maxDifference(render(*colour), dcm2pnm(dir, "rgb.dcm", {"+op"})), 0);

    // Palette colour: three 256-entry 16-bit tables (the file is made by the render).
    const Pnm paletted = renderPalette(dir, indices, width, height, "256\\0\\16");
    EXPECT_EQ(maxDifference(paletted, dcm2pnm(dir, "pal.dcm", {"+op"})), 0);
}

TEST(RenderDcmtkTest, PaletteDescriptorMapsFromItsFirstValueOverItsEntries) {
    // Every index once; the tables start at the first mapped value and may hold fewer entries
    // than the indices reach: values below take the first entry, values past the last the last.
    std::vector<std::uint8_t> indices(256);
    for (std::size_t i = 0; i < indices.size(); ++i)
        indices[i] = static_cast<std::uint8_t>(i);
    struct Case {
        const char* descriptor;
        int count;
    } cases[] = {{"64\\100\\16", 64}, {"200\\0\\16", 200}, {"16\\250\\16", 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.descriptor);
        kytest::TempDir dir;
        const Pnm ours = renderPalette(dir, indices, 16, 16, c.descriptor, c.count);
        EXPECT_EQ(maxDifference(ours, dcm2pnm(dir, "pal.dcm", {"+op"})), 0);
    }
}
