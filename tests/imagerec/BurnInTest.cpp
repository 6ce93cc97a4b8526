// Burned-in pixel data of saved images: records built from files made with dump2dcm, written
// with SFDicomFile::save and read back by DCMTK (dcmdump for the Image Pixel module, dcm2pnm
// for the picture). The drawing layer comes from the one user-interface environment of this
// test program (ImageShutterDrawTest registers it).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "core/messages/Messages.h"
#include "core/system/SyncDataBuffer.h"
#include "dicom/DicomFileRef.h"
#include "dicom/SFDicomFile.h"
#include "dicom/SFElementBase.h"
#include "dicom/SFElementSQ.h"
#include "image/DIBBuffer.h"
#include "image/ZubImage.h"
#include "imagerec/ImageDicomConvUtil.h"
#include "imagerec/ImageRecordDicom.h"
#include "imagerec/ImageSource.h"
#include "platform/gfx/Dc.h"
#include "records/image/ImageAnnotations.h"
#include "records/study/ImageInfo.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"
#include "support/DcmDump.h"
#include "support/DicomFixtures.h"
#include "support/PnmPicture.h"
#include "support/TestAnnotationSets.h"
#include "support/TestSupport.h"

namespace burn_in_test {

/// The pixels of a fixture: bytes as stored, little endian.
struct PixelSpec {
    // Width and height differ so that a missing swap after a quarter turn shows in Rows and
    // Columns.
    int width = 24, height = 16, frames = 1, samples = 1;
    int bitsAllocated = 16, bitsStored = 12;
    bool isSigned = false;
    std::string photometric = "MONOCHROME2";
    std::string more; ///< further header lines (rescale, window)
    // Left empty, makeFile fills in the pattern, but only in its own copy of the spec. A test that
    // compares pixels afterwards has to set the bytes itself.
    std::vector<std::uint8_t> bytes;
};

// Writes each value as two bytes, low byte first. Negative values keep their two's complement
// bits: -1024 becomes 00 FC.
std::vector<std::uint8_t> words(const std::vector<int>& values) {
    std::vector<std::uint8_t> bytes;
    for (int v : values) {
        bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    }
    return bytes;
}

/// A pattern over the stored range of the spec, one value per sample.
std::vector<std::uint8_t> pattern(const PixelSpec& spec) {
    const int count = spec.width * spec.height * spec.samples * spec.frames;
    std::vector<int> values;
    for (int i = 0; i < count; ++i) {
        // The step of 37 per sample and 101 per width samples makes neighbours differ in both
        // directions, so a turned or shifted picture does not match by chance. For 12 bits and
        // width 24, sample 111 is 4107 + 404 = 4511, which wraps to 415.
        const int v = (i * 37 + (i / spec.width) * 101) % (1 << spec.bitsStored);
        // Signed values are moved down by half the range: 12 bits give -2048..2047.
        values.push_back(spec.isSigned ? v - (1 << (spec.bitsStored - 1)) : v);
    }
    if (spec.bitsAllocated == 16)
        return words(values);
    return {values.begin(), values.end()};
}

/// Writes the fixture with dump2dcm: a CT-like header of one series and the pixels.
std::string makeFile(const kytest::TempDir& dir, const std::string& name, PixelSpec spec) {
    if (spec.bytes.empty())
        spec.bytes = pattern(spec);
    // dump2dcm reads the pixel data from this separate file, which the dump names after an equals
    // sign.
    const std::string raw = dir.file(name + ".raw");
    kytest::writeFile(raw, std::string(spec.bytes.begin(), spec.bytes.end()));
    std::ostringstream dump;
    dump << "(0008,0016) UI =SecondaryCaptureImageStorage\n(0008,0018) UI [2.25.77]\n(0008,0060) CS [OT]\n"
         << "(0020,000d) UI [2.25.1]\n(0020,000e) UI [2.25.2]\n(0020,0011) IS [3]\n(0020,0013) IS [1]\n"
         << "(0028,0002) US " << spec.samples << "\n(0028,0004) CS [" << spec.photometric << "]\n";
    // Samples are stored pixel by pixel. The element belongs to colour images only, and
    // saveAndCheck expects grey files to lack it.
    if (spec.samples == 3)
        dump << "(0028,0006) US 0\n";
    if (spec.frames > 1)
        dump << "(0028,0008) IS [" << spec.frames << "]\n";
    // The two spacings differ so that a turn that swaps them can be recognised. The high bit is
    // one below the bits stored, 11 for 12 bits.
    dump << "(0028,0010) US " << spec.height << "\n(0028,0011) US " << spec.width << "\n"
         << "(0028,0030) DS [0.5\\0.25]\n(0028,0100) US " << spec.bitsAllocated << "\n(0028,0101) US "
         << spec.bitsStored << "\n(0028,0102) US " << spec.bitsStored - 1 << "\n(0028,0103) US "
         << (spec.isSigned ? 1 : 0) << "\n"
         << spec.more << "(7fe0,0010) " << (spec.bitsAllocated == 8 ? "OB" : "OW") << " =" << raw << "\n";
    EXPECT_TRUE(dicomfix::makeFromDump(dir, dump.str(), name + ".dcm"));
    return dir.file(name + ".dcm");
}

/// A study of a source kind with one series holding the file's image and its frame records,
/// as the registration builds them; the first record's pixel image is built.
struct Records {
    // The order matters: the series is filled from the file before the image record is built from
    // both, and the pixels are loaded last, once the record knows its path and its file. The local
    // file reference ends here, while targetOf still copies from image->getDicom() later.
    explicit Records(const std::string& path, int kind) : study(kind) {
        const DicomFileRef file(std::make_unique<SFDicomFile>(dicomfix::dictionary()));
        EXPECT_TRUE(file->open(path, false, nullptr, nullptr, nullptr));
        series = new SeriesInfo(&study, false);
        study.addChild(series);
        ImageDicomConvUtil::toSeriesInfo(*file, *series);
        image = new ImageInfo(&study, false, 0);
        ImageDicomConvUtil::toImageInfo(*file, series, *image, false);
        // The other frame records get the path too, although only the first has its pixels built
        // here; the writing code may have to load the rest.
        for (ImageInfo* record : series->getImageList())
            record->setDicomPath(path);
        imagerec::setDicom(*image, file.get());
        EXPECT_TRUE(imagerec::loadImage(*image, nullptr, nullptr, 0));
    }
    StudyInfo study;
    SeriesInfo* series = nullptr;
    ImageInfo* image = nullptr;
};

/// The target as the saving code starts it: a copy of the image's own file.
std::unique_ptr<SFDicomFile> targetOf(const ImageInfo& image) {
    // Each call builds a new file object, so a test can try several writes from one record without
    // the earlier result showing through.
    auto target = std::make_unique<SFDicomFile>(dicomfix::dictionary());
    target->copyFrom(*image.getDicom(), false);
    return target;
}

/// The top-level elements dcmdump prints for a file, by tag; dcmdump must not warn.
std::map<std::uint32_t, dcmdump::Line> dumpOf(const std::string& path) {
    // The options print long values in full, keep UIDs as numbers and switch off automatic
    // correction, so padding stays in the values and text() has to remove it.
    const kytest::RunResult r = kytest::run({"dcmdump", "+L", "-Un", "-dc", path});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "") << path;
    std::map<std::uint32_t, dcmdump::Line> lines;
    // Nested elements are skipped because a tag such as (0028,1050) may also occur inside a
    // functional group and would replace the top-level one. The key joins group and element: 0028
    // and 0010 make 0x00280010.
    for (const dcmdump::Line& line : dcmdump::parse(r.out))
        if (line.depth == 0)
            lines[static_cast<std::uint32_t>(line.group) << 16 | line.element] = line;
    return lines;
}

// Returns -1 for a missing element, which no check here expects. Text values arrive in brackets,
// binary ones without: [3] and 3 both give 3. A value that is not a number makes stoll throw.
long long number(const std::map<std::uint32_t, dcmdump::Line>& dump, std::uint32_t tag) {
    const auto it = dump.find(tag);
    if (it == dump.end())
        return -1;
    std::string text = it->second.value;
    if (!text.empty() && text.front() == '[')
        text = text.substr(1, text.size() - 2);
    return std::stoll(text);
}

/// A text value without its brackets and padding.
std::string text(const std::map<std::uint32_t, dcmdump::Line>& dump, std::uint32_t tag) {
    const auto it = dump.find(tag);
    // The marker keeps a missing element apart from one that is present but empty.
    if (it == dump.end())
        return "(none)";
    std::string value = it->second.value;
    if (value.size() >= 2 && value.front() == '[')
        value = value.substr(1, value.size() - 2);
    // DICOM pads text to an even length, so 400 is stored with a trailing space and 1040 without
    // one.
    while (!value.empty() && value.back() == ' ')
        value.pop_back();
    return value;
}

/// Saves the target and checks the Image Pixel module dcmdump reads from it: the pixel data
/// length is what rows, columns, samples, bits and frames make, and the bits agree.
std::map<std::uint32_t, dcmdump::Line> saveAndCheck(SFDicomFile& target, const std::string& path) {
    EXPECT_TRUE(target.save(path, false));
    auto dump = dumpOf(path);
    // A file without Number of Frames holds one frame.
    const long long frames = dump.count(0x00280008) ? number(dump, 0x00280008) : 1;
    const long long allocated = number(dump, 0x00280100);
    const long long stored = number(dump, 0x00280101);
    // For a 24 × 16 grey image of 16 bits that is 16 × 24 × 1 × 2 = 768 bytes per frame.
    EXPECT_EQ(number(dump, 0x00280010) * number(dump, 0x00280011) * number(dump, 0x00280002) * allocated / 8 *
                  frames,
              std::stoll(dump[0x7FE00010].length))
        << path;
    EXPECT_EQ(dump[0x7FE00010].vr, allocated == 8 ? "OB" : "OW");
    EXPECT_LE(stored, allocated);
    EXPECT_EQ(number(dump, 0x00280102), stored - 1);
    const std::string photometric = text(dump, 0x00280004);
    // Colour is expected as unsigned RGB stored pixel by pixel, grey as one of the two monochrome
    // kinds without a planar configuration.
    if (number(dump, 0x00280002) == 3) {
        EXPECT_EQ(photometric, "RGB");
        EXPECT_EQ(number(dump, 0x00280103), 0);
        EXPECT_EQ(number(dump, 0x00280006), 0);
    } else {
        EXPECT_TRUE(photometric == "MONOCHROME1" || photometric == "MONOCHROME2") << photometric;
        EXPECT_EQ(dump.count(0x00280006), 0u);
    }
    return dump;
}

/// An 8-bit picture, packed rows of channels bytes per pixel (red, green, blue).
using Picture = kytest::PnmPicture;
using kytest::maxDifference;

// Converts a saved file with DCMTK and reads the picture back. The output is placed beside the
// input under the same name with .pnm added, so it goes away with the test's directory.
Picture dcm2pnm(const std::string& file, const std::vector<std::string>& options) {
    std::vector<std::string> args{"dcm2pnm"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(file);
    args.push_back(file + ".pnm");
    const kytest::RunResult r = kytest::run(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return kytest::readPnm(file + ".pnm");
}

/// The record's pixels as the screen shows them: grey rendered at the window, colour as
/// stored, turned and mirrored as the record is, annotations painted on top.
Picture shown(ImageInfo& image, const PixelSpec& spec) {
    ZubImage& pixels = *image.getPixelImage();
    Picture flat;
    flat.width = pixels.width();
    flat.height = pixels.height();
    // Colour has no window, so the bytes of the spec are the picture. They have to be filled
    // before the call.
    if (spec.samples == 3) {
        flat.channels = 3;
        flat.pixels = spec.bytes;
    } else {
        util::SyncDataBuffer rows;
        EXPECT_TRUE(pixels.renderToDIB(rows, false, 0, false, {}));
        // Valid only after renderToDIB, whose last run it describes.
        flat.channels = pixels.lastRenderSamples();
        // Rendered rows are padded to a multiple of 4 bytes, while a Picture is packed: a row of
        // 22 bytes would take (22 + 3) / 4 × 4 = 24.
        const int stride = (flat.width * flat.channels + 3) / 4 * 4;
        for (int y = 0; y < flat.height; ++y)
            for (int x = 0; x < flat.width; ++x)
                flat.pixels.push_back(rows.getData()[y * stride + x]);
    }
    // Turn clockwise, then mirror.
    const int angle = image.getRotation();
    const bool sideways = angle == 90 || angle == 270;
    Picture turned{
        sideways ? flat.height : flat.width, sideways ? flat.width : flat.height, flat.channels, {}};
    turned.pixels.resize(flat.pixels.size());
    for (int r = 0; r < flat.height; ++r)
        for (int c = 0; c < flat.width; ++c) {
            // The target position of pixel (c, r). In a 24 × 16 picture the top left pixel goes to
            // (15, 0) at 90, to (23, 15) at 180 and to (0, 23) at 270.
            int x = c, y = r;
            if (angle == 90) {
                x = flat.height - 1 - r;
                y = c;
            } else if (angle == 180) {
                x = flat.width - 1 - c;
                y = flat.height - 1 - r;
            } else if (angle == 270) {
                x = r;
                y = flat.width - 1 - c;
            }
            // Mirrors within the turned width. Doing it before a quarter turn would give a
            // different picture.
            if (image.isMirrored())
                x = turned.width - 1 - x;
            std::memcpy(&turned.pixels[static_cast<std::size_t>((y * turned.width + x) * flat.channels)],
                        &flat.pixels[static_cast<std::size_t>((r * flat.width + c) * flat.channels)],
                        static_cast<std::size_t>(flat.channels));
        }
    // The false argument asks for the set without creating one, so a record whose annotations were
    // not requested earlier is returned unpainted.
    if (ImageAnnotationSet* set = image.getAnnotation(false)) {
        // The bitmap has the turned size, because annotations are painted on the picture as it is
        // seen and must not be turned with the pixels.
        DIBBuffer dib(turned.width, turned.height, 8, turned.channels, nullptr);
        EXPECT_TRUE(dib.copyPixelsFrom(turned.pixels.data(), false));
        auto dc = dib.createDc();
        EXPECT_NE(dc, nullptr);
        set->draw(dc.get(), image, 0);
        if (ImagePerfusionRois* rois = image.getPerfusionROItation(false))
            rois->draw(dc.get(), image);
        // Drawing is flushed and the context released before the bitmap is read back, so that the
        // copy contains the painted pixels.
        dc->flush();
        dc.reset();
        util::SyncDataBuffer painted;
        EXPECT_TRUE(dib.copyPixelsTo(&painted, false, {}));
        turned.pixels.assign(painted.getData(), painted.getData() + painted.getCount());
    }
    return turned;
}

/// The pixels the target holds, as 16-bit samples.
std::vector<int> samples16(const SFDicomFile& target, bool isSigned) {
    // A target without pixel data gives an empty list, so callers check the size before they index
    // it.
    const SFElementBase* element = target.getElement(0x7FE0, 0x0010);
    std::vector<int> out;
    if (!element)
        return out;
    const std::uint8_t* bytes = element->getValue(0);
    for (std::uint64_t i = 0; i + 1 < element->getLength(0); i += 2) {
        const int v = bytes[i] | bytes[i + 1] << 8;
        // The bytes 02 80 make 32770; as a signed sample the same bits are -32766.
        out.push_back(isSigned ? static_cast<std::int16_t>(v) : v);
    }
    return out;
}

/// Annotations that paint one white and one black pixel: levels D and 0 of the burn-in.
class LevelMarks : public kytest::TestAnnotationSet {
public:
    // Ignores the record and its window and leaves pixel (2, 0) alone, which is why the tests read
    // stored[2] as the untouched sample.
    void draw(platform::gfx::Dc* dc, ImageInfo&, int) override {
        dc->setPixel(0, 0, platform::gfx::makeRgb(255, 255, 255));
        dc->setPixel(1, 0, platform::gfx::makeRgb(0, 0, 0));
        ++draws;
    }
};

class LevelMarkSets : public AnnotationSetFactory {
public:
    // The factory is current while this object lives. The destructor installs none and does not
    // bring back an earlier one, so two of these must not overlap. It has to exist before a record
    // is asked to create its annotations.
    LevelMarkSets() { AnnotationSetFactory::install(this); }
    ~LevelMarkSets() override { AnnotationSetFactory::install(nullptr); }
    std::unique_ptr<ImageAnnotationSet> createAnnotationSet() const override {
        return std::make_unique<LevelMarks>();
    }
    std::unique_ptr<ImagePerfusionRois> createPerfusionRois() const override { return nullptr; }
};

/// A DICOMweb source that fetches frames one by one: each fetch gives the record a copy of
/// a model image, or fails when asked.
class FrameSource : public ImageSource {
public:
    // Only counts, so that a test can show that frames did not come this way.
    void loadImage(const ImageLoadRequest&) override { ++loads; }
    std::unique_ptr<SFDicomFile> fetchImageDicomFile(LogWriter*, const CTagDic&, ImageInfo&, int) override {
        return nullptr;
    }
    // Answers true for every image, which leads the writing code to retrieveFrames.
    bool isRetrieveFrame(const ImageInfo&) const override { return true; }
    // The call is counted before it may fail. Each record gets its own clone, so releasing one
    // frame's pixels does not touch the model or another frame.
    bool retrieveFrames(ImageInfo& image, LogWriter*) override {
        ++fetches;
        if (fail)
            return false;
        image.setDecodedImage(model->clone(false));
        return true;
    }
    // Not owned: the image has to outlive the fetches.
    const ZubImage* model = nullptr;
    bool fail = false;
    int loads = 0, fetches = 0;
};

/// Makes a source current for its lifetime.
struct ScopedSource {
    // install returns the source that was current, and the destructor puts it back, so these can
    // be nested.
    explicit ScopedSource(std::shared_ptr<ImageSource> source)
        : previous(ImageSource::install(std::move(source))) {}
    ~ScopedSource() { ImageSource::install(previous); }
    std::shared_ptr<ImageSource> previous;
};

// Joins the values of the pixel element until there are no more, so the result is the same whether
// the pixels are held in one piece or in several.
std::vector<std::uint8_t> pixelBytes(const SFDicomFile& file) {
    std::vector<std::uint8_t> all;
    if (const SFElementBase* pixelData = file.getElement(0x7FE0, 0x0010))
        for (int i = 0; pixelData->getValue(i) != nullptr; ++i)
            all.insert(all.end(), pixelData->getValue(i), pixelData->getValue(i) + pixelData->getLength(i));
    return all;
}

// Wraps the body in one item of undefined length with its delimiters. The body may itself be one
// or more sequences, as the tomosynthesis test uses it.
std::string sequence(const std::string& tag, const std::string& body) {
    return tag + " SQ (Sequence with undefined length)\n(fffe,e000) na (Item with undefined length)\n" +
           body + "(fffe,e00d) na (ItemDelimitationItem)\n(fffe,e0dd) na (SequenceDelimitationItem)\n";
}

TEST(BurnInTest, SavedPicturesAgreeWithDcm2pnm) {
    kytest::ScopedTestAnnotationSets sets;
    const struct Case {
        const char* name;
        PixelSpec spec;
        int kind, rotation;
        bool mirror, toMonochrome2;
        // A width of 0 means that no window is set, as for the colour case.
        double width, centre;
        // The largest difference allowed between the two pictures. Colour is not windowed and has
        // to match exactly.
        int tolerance;
    } cases[] = {
        // A non-square image of a registered study turned by 90: Rows and Columns swap.
        {"grey12_turned", {}, kSourceRegistered, 90, false, false, 4096, 1024, 1},
        {"rgb_turned_mirrored",
         {24, 16, 1, 3, 8, 8, false, "RGB", "", {}},
         kSourceRegistered,
         270,
         true,
         false,
         0,
         0,
         0},
        {"grey8_upside_down",
         {24, 16, 1, 1, 8, 8, false, "MONOCHROME2", "", {}},
         kSourceRegistered,
         180,
         false,
         false,
         256,
         128,
         1},
        {"mono1_kept",
         {24, 16, 1, 1, 16, 12, false, "MONOCHROME1", "", {}},
         kSourceRegistered,
         0,
         false,
         false,
         3000,
         2000,
         2},
        {"mono1_to_mono2",
         {24, 16, 1, 1, 16, 12, false, "MONOCHROME1", "", {}},
         kSourceRegistered,
         90,
         false,
         true,
         3000,
         2000,
         2},
        {"mono1_8bit_kept",
         {24, 16, 1, 1, 8, 8, false, "MONOCHROME1", "", {}},
         kSourceRegistered,
         0,
         false,
         false,
         256,
         128,
         2},
        {"signed_ct",
         {24, 16, 1, 1, 16, 12, true, "MONOCHROME2", "(0028,1052) DS [-1024]\n(0028,1053) DS [1]\n", {}},
         kSourceRegistered,
         90,
         false,
         false,
         2000,
         -600,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kytest::TempDir dir;
        PixelSpec spec = c.spec;
        // Filled here and not left to makeFile, because shown() takes the colour picture from
        // these bytes.
        spec.bytes = pattern(spec);
        Records records(makeFile(dir, c.name, spec), c.kind);
        ImageInfo& image = *records.image;
        ASSERT_NE(image.getPixelImage(), nullptr);
        image.setRotation(c.rotation, c.mirror);
        if (c.width > 0)
            image.setWindow(c.width, c.centre, true);
        // Creates the sets before the write. Without them there would be nothing to paint, either
        // in the file or in shown().
        ASSERT_NE(image.getAnnotation(true), nullptr);
        ASSERT_NE(image.getPerfusionROItation(true), nullptr);
        auto target = targetOf(image);
        ASSERT_TRUE(
            ImageDicomConvUtil::writeBurnedInPixels(target.get(), 1, &image, c.toMonochrome2, false, false));
        const std::string saved = dir.file(std::string(c.name) + "_saved.dcm");
        auto dump = saveAndCheck(*target, saved);
        // True for 90 and 270, the turns that exchange rows and columns.
        const bool sideways = c.rotation % 180 != 0;
        EXPECT_EQ(number(dump, 0x00280010), sideways ? c.spec.width : c.spec.height);
        EXPECT_EQ(number(dump, 0x00280011), sideways ? c.spec.height : c.spec.width);
        // The spacing is written as row distance, then column distance, so it swaps together with
        // the size.
        EXPECT_EQ(text(dump, 0x00280030), sideways ? "0.25\\0.5" : "0.5\\0.25");
        // Lossy Image Compression: 00 states that the pixels were not compressed with loss.
        EXPECT_EQ(text(dump, 0x00282110), "00");
        const bool keptMonochrome1 = c.spec.photometric == "MONOCHROME1" && !c.toMonochrome2;
        if (c.spec.samples == 1) {
            EXPECT_EQ(text(dump, 0x00280004), keptMonochrome1 ? "MONOCHROME1" : "MONOCHROME2");
        }

        const Picture ours = shown(image, spec);
        // Grey files are rendered with the first window stored in them, so the comparison also
        // covers the window that was written. Colour needs no option.
        const Picture theirs = dcm2pnm(saved, c.spec.samples == 3 ? std::vector<std::string>{}
                                                                  : std::vector<std::string>{"+Wi", "1"});
        EXPECT_LE(maxDifference(ours, theirs), c.tolerance);
    }
}

TEST(BurnInTest, AnnotationLevelsLandInTheStoredWindow) {
    // Declared before the records, so that their annotation sets are created by this factory.
    LevelMarkSets marks;
    // A 12-bit image, window 400 at 1040, offset 1024 (intercept -1024): stored centre 2064, half
    // width 200.
    const struct Case {
        const char* photometric;
        bool toMonochrome2;
        // White is the stored centre plus 200, black the centre minus 200. Inverted they become
        // 4095 - 1864 = 2231 and 4095 - 2264 = 1831, because the painted picture still shows white
        // as the higher level.
        int white, black;
        const char* writtenPhotometric;
        // The mirrored case: the stored centre 2064 becomes 4095 - 2064 = 2031, and with the
        // intercept 1024 it reads as 3055. The width does not change.
        const char* centre;
        const char* intercept;
    } cases[] = {
        {"MONOCHROME2", false, 2264, 1864, "MONOCHROME2", "1040", "-1024"},
        // Inverted as MONOCHROME2: the window mirrored over the stored range, the intercept negated.
        {"MONOCHROME1", true, 2231, 1831, "MONOCHROME2", "3055", "1024"},
        // Kept MONOCHROME1: painted levels inverted first, so white shows white.
        {"MONOCHROME1", false, 1864, 2264, "MONOCHROME1", "1040", "-1024"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.photometric) + (c.toMonochrome2 ? " to MONOCHROME2" : ""));
        kytest::TempDir dir;
        PixelSpec spec;
        spec.photometric = c.photometric;
        spec.more = "(0028,1052) DS [-1024]\n(0028,1053) DS [1]\n";
        // A constant background of 100 lies outside the window's stored range, so a painted level
        // cannot be mistaken for it.
        spec.bytes = words(std::vector<int>(static_cast<std::size_t>(spec.width * spec.height), 100));
        Records records(makeFile(dir, "levels", spec), kSourceRegistered);
        ImageInfo& image = *records.image;
        // The offset has the opposite sign of the intercept: 1024 here goes with -1024 in the
        // file.
        image.getPixelImage()->setRescaleOffset(1024);
        image.setWindow(400, 1040, true);
        ASSERT_NE(image.getAnnotation(true), nullptr);
        auto target = targetOf(image);
        ASSERT_TRUE(
            ImageDicomConvUtil::writeBurnedInPixels(target.get(), 1, &image, c.toMonochrome2, false, false));
        const std::vector<int> stored = samples16(*target, false);
        ASSERT_EQ(stored.size(), static_cast<std::size_t>(spec.width * spec.height));
        // The first two samples are the pixels LevelMarks paints, at (0, 0) and (1, 0).
        EXPECT_EQ(stored[0], c.white);
        EXPECT_EQ(stored[1], c.black);
        EXPECT_EQ(stored[2], c.toMonochrome2 ? 4095 - 100 : 100); // untouched
        auto dump = saveAndCheck(*target, dir.file("levels_saved.dcm"));
        EXPECT_EQ(text(dump, 0x00280004), c.writtenPhotometric);
        EXPECT_EQ(text(dump, 0x00281050), c.centre);
        EXPECT_EQ(text(dump, 0x00281051), "400");
        EXPECT_EQ(text(dump, 0x00281052), c.intercept);
        EXPECT_EQ(text(dump, 0x00281053), "1");
    }
}

TEST(BurnInTest, PaintedValuesAreClampedToWhatTheSamplesHold) {
    LevelMarkSets marks;
    const struct Case {
        bool isSigned;
        int bitsStored;
        // Without a rescale the levels are centre ± width / 2: 70000 at 0 gives ±35000, and 400 at
        // 4000 gives 3800 and 4200. What lies beyond the limits of the samples is moved to the
        // limit, so 4200 becomes 4095.
        double width, centre;
        int white, black;
    } cases[] = {
        // Signed: -32766, not -32768, at the bottom.
        {true, 16, 70000, 0, 32767, -32766},
        // Unsigned 12-bit: the window reaches beyond 4095, which the samples cannot hold.
        {false, 12, 400, 4000, 4095, 3800},
        {false, 16, 140000, 0, 65535, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bitsStored) + (c.isSigned ? " signed" : " unsigned"));
        kytest::TempDir dir;
        PixelSpec spec;
        spec.isSigned = c.isSigned;
        spec.bitsStored = c.bitsStored;
        spec.bytes = words(std::vector<int>(static_cast<std::size_t>(spec.width * spec.height), 7));
        Records records(makeFile(dir, "clamp", spec), kSourceRegistered);
        ImageInfo& image = *records.image;
        image.setWindow(c.width, c.centre, true);
        ASSERT_NE(image.getAnnotation(true), nullptr);
        auto target = targetOf(image);
        ASSERT_TRUE(ImageDicomConvUtil::writeBurnedInPixels(target.get(), 1, &image, false, false, false));
        // Read with the sign of the spec; as unsigned, the lower limit -32766 would appear as
        // 32770.
        const std::vector<int> stored = samples16(*target, c.isSigned);
        ASSERT_FALSE(stored.empty());
        EXPECT_EQ(stored[0], c.white);
        EXPECT_EQ(stored[1], c.black);
        EXPECT_EQ(stored[2], 7);
        saveAndCheck(*target, dir.file("clamp_saved.dcm"));
    }
}

TEST(BurnInTest, FramesAreLoadedForTheWriteAndReleasedAgain) {
    kytest::TempDir dir;
    PixelSpec spec;
    spec.frames = 3;
    spec.bytes = pattern(spec);
    const std::string path = makeFile(dir, "frames", spec);
    Records records(path, kSourceLocalDatabase);
    ASSERT_EQ(records.series->getImageCount(), 3);
    ImageInfo& image = *records.image;
    // Only the first record had its pixels built, so the write has to load the other two.
    EXPECT_FALSE(records.series->getImage(1)->hasImage());

    auto target = targetOf(image);
    ASSERT_TRUE(ImageDicomConvUtil::writeBurnedInPixels(target.get(), 1, &image, false, false, false));
    // The frames' pixels were loaded for the write only; the first record keeps its own.
    EXPECT_TRUE(image.hasImage());
    EXPECT_FALSE(records.series->getImage(1)->hasImage());
    EXPECT_FALSE(records.series->getImage(2)->hasImage());
    auto dump = saveAndCheck(*target, dir.file("frames_saved.dcm"));
    EXPECT_EQ(number(dump, 0x00280008), 3);

    // The stored pixels come back unchanged, frame after frame.
    SFDicomFile saved(dicomfix::dictionary());
    ASSERT_TRUE(saved.open(dir.file("frames_saved.dcm"), false, nullptr, nullptr, nullptr));
    // With no turn and no annotations the write has to reproduce the input byte for byte, which
    // also proves the order of the frames.
    EXPECT_EQ(pixelBytes(saved), spec.bytes);

    // A frame record missing from the series fails the whole write.
    records.series->getImage(2)->setAttribute(ImageAttribute::SopInstanceUid, "2.25.999");
    // A new target, since the first one already holds the written pixels.
    auto second = targetOf(image);
    EXPECT_FALSE(ImageDicomConvUtil::writeBurnedInPixels(second.get(), 1, &image, false, false, false));
    // Frame 1 comes before the one that cannot be found; it must be left without pixels after a
    // failed write as well.
    EXPECT_FALSE(records.series->getImage(1)->hasImage());
}

TEST(BurnInTest, RegisteredFramesTurnedDifferentlyAreRefused) {
    kytest::TempDir dir;
    PixelSpec spec;
    spec.frames = 2;
    spec.bytes = pattern(spec);
    Records records(makeFile(dir, "turns", spec), kSourceRegistered);
    ImageInfo& image = *records.image;
    ASSERT_EQ(records.series->getImageCount(), 2);
    // Sets the image and each record of the series, so that all frames start with the same turn.
    auto turnAll = [&](int rotation, bool mirror) {
        image.setRotation(rotation, mirror);
        for (ImageInfo* frame : records.series->getImageList())
            frame->setRotation(rotation, mirror);
    };
    // Starts from a fresh copy of the file each time, so one attempt cannot affect the next.
    auto write = [&] {
        auto target = targetOf(image);
        return ImageDicomConvUtil::writeBurnedInPixels(target.get(), 1, &image, false, false, false);
    };
    turnAll(180, false);
    EXPECT_TRUE(write());
    EXPECT_EQ(image.getLastError(), "");
    // Same size either way, so only the turn itself tells the frames apart; the record says why.
    records.series->getImage(1)->setRotation(0, false);
    EXPECT_FALSE(write());
    EXPECT_EQ(image.getLastError(), util::getMessage(3970));
    // The message is cleared so that the next check sees one set by the second refusal, not the
    // first.
    image.setError(0, "");
    // Now the angle agrees and only the mirroring differs, which has to be refused too.
    records.series->getImage(1)->setRotation(180, true);
    EXPECT_FALSE(write());
    EXPECT_EQ(image.getLastError(), util::getMessage(3970));
    // Guards the comparisons above: two empty strings would be equal as well.
    EXPECT_FALSE(image.getLastError().empty());
}

TEST(BurnInTest, OtherStudiesKeepTheStoredPixelsWithoutAnnotations) {
    kytest::ScopedTestAnnotationSets sets;
    const struct Case {
        const char* photometric;
        bool toMonochrome2;
        // Mirrored over the 12-bit range, the centre 40 becomes 4095 - 40 = 4055. There is no
        // rescale, so stored and shown values are the same.
        const char* centre;
    } cases[] = {
        // The image file's own window stays.
        {"MONOCHROME2", false, "40"},
        // Inverted samples get the mirrored window: the file's own would show them reversed.
        {"MONOCHROME1", true, "4055"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.photometric);
        kytest::TempDir dir;
        PixelSpec spec;
        spec.photometric = c.photometric;
        spec.more = "(0028,1050) DS [40]\n(0028,1051) DS [400]\n(0028,1055) LO [BRAIN]\n";
        spec.bytes = pattern(spec);
        Records records(makeFile(dir, "plain", spec), kSourceLocalDatabase);
        ImageInfo& image = *records.image;
        // The turn has to be ignored for this kind of study: Rows is still the height at the end
        // and the bytes are not rearranged.
        image.setRotation(90, false);
        // The cast holds because the scoped factory above creates sets of this type. The set is
        // there to prove that it is not drawn.
        auto* set = static_cast<kytest::TestAnnotationSet*>(image.getAnnotation(true));
        auto target = targetOf(image);
        ASSERT_TRUE(
            ImageDicomConvUtil::writeBurnedInPixels(target.get(), 0, &image, c.toMonochrome2, false, false));
        EXPECT_EQ(set->draws, 0);
        std::vector<std::uint8_t> expected = spec.bytes;
        if (c.toMonochrome2)
            for (std::size_t i = 0; i + 1 < expected.size(); i += 2) {
                // Inverts within the 12 stored bits, not the 16 allocated: a stored 0 becomes
                // 4095, bytes FF 0F.
                const int inverted = 4095 - (expected[i] | expected[i + 1] << 8);
                expected[i] = static_cast<std::uint8_t>(inverted & 0xFF);
                expected[i + 1] = static_cast<std::uint8_t>(inverted >> 8);
            }
        EXPECT_EQ(pixelBytes(*target), expected);
        // Implicit VR Little Endian, an uncompressed syntax.
        EXPECT_EQ(target->getTransferSyntaxUID(), "1.2.840.10008.1.2");
        auto dump = saveAndCheck(*target, dir.file("plain_saved.dcm"));
        EXPECT_EQ(number(dump, 0x00280010), spec.height);
        EXPECT_EQ(text(dump, 0x00281050), c.centre);
        EXPECT_EQ(text(dump, 0x00281051), "400");
        // The window's explanation is dropped even when its numbers stay.
        EXPECT_EQ(dump.count(0x00281055), 0u);
    }
}

TEST(BurnInTest, FramesFetchedFromDicomWebAreReleasedOnEveryPath) {
    kytest::TempDir dir;
    PixelSpec spec;
    spec.frames = 3;
    Records records(makeFile(dir, "web", spec), kSourceDicomWeb);
    ImageInfo& image = *records.image;
    auto source = std::make_shared<FrameSource>();
    // The model is the first record's own pixel image, which that record keeps during the writes;
    // the checks at the end confirm that it still has it.
    source->model = image.getPixelImage();
    ScopedSource scoped(source);

    auto target = targetOf(image);
    ASSERT_TRUE(ImageDicomConvUtil::writeBurnedInPixels(target.get(), 1, &image, false, false, false));
    // Three frames need two fetches, as the first record already has its pixels.
    EXPECT_EQ(source->fetches, 2);
    EXPECT_EQ(source->loads, 0);
    // 24 × 16 samples of two bytes, 768 in all.
    const std::size_t frameSize = static_cast<std::size_t>(spec.width * spec.height * 2);
    const std::vector<std::uint8_t> bytes = pixelBytes(*target);
    ASSERT_EQ(bytes.size(), 3 * frameSize);
    // Each fetched frame is a copy of the first, so the data has to repeat after every frameSize
    // bytes.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        ASSERT_EQ(bytes[i], bytes[i % frameSize]) << i;
    EXPECT_FALSE(records.series->getImage(1)->hasImage());
    EXPECT_FALSE(records.series->getImage(2)->hasImage());

    // From here on a fetch gives the record nothing. The write has to fail, leave frame 1 without
    // pixels and keep those of the first record.
    source->fail = true;
    auto failed = targetOf(image);
    EXPECT_FALSE(ImageDicomConvUtil::writeBurnedInPixels(failed.get(), 1, &image, false, false, false));
    EXPECT_FALSE(records.series->getImage(1)->hasImage());
    EXPECT_TRUE(image.hasImage());
}

TEST(BurnInTest, TomosynthesisWindowGoesIntoTheSharedFunctionalGroups) {
    kytest::TempDir dir;
    PixelSpec spec;
    // One shared item holds the window sequence and the rescale sequence, filled with values that
    // differ from the ones set later, so old contents can be told from new. The explanation stands
    // at the top level.
    spec.more =
        sequence("(5200,9229)", sequence("(0028,9132)", "(0028,1050) DS [1]\n(0028,1051) DS [2]\n") +
                                    sequence("(0028,9145)", "(0028,1052) DS [0]\n(0028,1053) DS [1]\n")) +
        "(0028,1055) LO [OLD]\n";
    const std::string path = makeFile(dir, "tomo", spec);
    {
        // The breast tomosynthesis SOP class.
        SFDicomFile file(dicomfix::dictionary());
        ASSERT_TRUE(file.open(path, false, nullptr, nullptr, nullptr));
        // makeFile writes the same SOP class for each fixture, so it is changed in the file before
        // the records are built from it.
        file.setString(0x0008, 0x0016, "UI", "1.2.840.10008.5.1.4.1.1.13.1.3");
        ASSERT_TRUE(file.save(path, false));
    }
    Records records(path, kSourceRegistered);
    ImageInfo& image = *records.image;
    // An offset of -5 has to be written as the intercept 5.
    image.getPixelImage()->setRescaleOffset(-5);
    image.setWindow(300, 700, true);
    auto target = targetOf(image);
    ASSERT_TRUE(ImageDicomConvUtil::writeBurnedInPixels(target.get(), 1, &image, false, false, false));
    const SFElementSet* voi = target->getSharedFunctionalGroup(0x0028, 0x9132);
    const SFElementSet* rescale = target->getSharedFunctionalGroup(0x0028, 0x9145);
    ASSERT_NE(voi, nullptr);
    ASSERT_NE(rescale, nullptr);
    EXPECT_EQ(voi->getTrimmedString(0x0028, 0x1050), "700");
    EXPECT_EQ(voi->getTrimmedString(0x0028, 0x1051), "300");
    EXPECT_EQ(rescale->getTrimmedString(0x0028, 0x1052), "5");
    EXPECT_EQ(rescale->getTrimmedString(0x0028, 0x1053), "1");
    // The window stands in the functional groups only; none is added at the top level, and the old
    // explanation there is removed.
    EXPECT_EQ(target->getElement(0x0028, 0x1050), nullptr);
    EXPECT_EQ(target->getElement(0x0028, 0x1055), nullptr);
    saveAndCheck(*target, dir.file("tomo_saved.dcm"));
}

TEST(BurnInTest, NoPixelImageWritesNothing) {
    // Starts empty, so finding no pixel element afterwards shows that the refused write added
    // none.
    SFDicomFile target(dicomfix::dictionary());
    ImageInfo image(nullptr, false, 0);
    EXPECT_FALSE(ImageDicomConvUtil::writeBurnedInPixels(&target, 1, &image, false, false, false));
    EXPECT_EQ(target.getElement(0x7FE0, 0x0010), nullptr);
}

} // namespace burn_in_test
