// The display settings a record moves onto a fresh pixel image, and the record's display-state
// setters: mammography orientation (checked against dcm2pnm), the first window with and without
// a profile, the VOI LUT choice, the zoom as a fit, the header mode and the profile's settings.

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "ImageRecFixtures.h"
#include "core/system/SyncDataBuffer.h"
#include "dicom/DicomFileRef.h"
#include "dicom/SFDicomFile.h"
#include "image/ColorRangeMap.h"
#include "image/OpacityData.h"
#include "image/PaletteTable.h"
#include "image/ZubImage.h"
#include "imagerec/ImageDicomConvUtil.h"
#include "imagerec/ImageRecordDicom.h"
#include "profiles/ViewPosDef.h"
#include "records/image/DisplayProfile.h"
#include "records/image/DisplayTables.h"
#include "records/image/MammoParam.h"
#include "records/study/ImageClassRules.h"
#include "records/study/ImageInfo.h"
#include "records/study/PlaneMapping.h"
#include "records/study/StudyInfo.h"
#include "support/DicomFixtures.h"
#include "support/TestSupport.h"

namespace {

/// A profile whose parts a test sets; it notes what the record writes back.
class TestProfile : public DisplayProfile {
public:
    // An empty optional stands for a profile without that part: the getter returns false and
    // leaves the caller's settings as they were. A test that wants the defaults has to assign a
    // default-constructed value, which is a different case from leaving it empty.
    std::optional<WindowInitSettings> init;
    std::optional<ScalingSettings> scaling;
    int serverHeaderMode = 0;
    bool modalityLut = false;
    // Stays -1 until the record calls setVoiLutInUse, then holds 0 or 1, so a test can tell a call
    // with false from no call.
    int voiLutInUse = -1;

    // The copy takes the current values, voiLutInUse included. What is later written to the clone
    // does not show in the original, so a test reading voiLutInUse has to look at the object the
    // record was given.
    std::unique_ptr<DisplayProfile> cloneProfile() const override {
        return std::make_unique<TestProfile>(*this);
    }
    bool getThumbnailRule(ThumbnailRule&) const override { return false; }
    bool getWindowInit(WindowInitSettings& settings) const override {
        if (init)
            settings = *init;
        return init.has_value();
    }
    void setVoiLutInUse(bool inUse) override { voiLutInUse = inUse ? 1 : 0; }
    bool getScaling(ScalingSettings& settings) const override {
        if (scaling)
            settings = *scaling;
        return scaling.has_value();
    }
    int getServerHeaderMode() const override { return serverHeaderMode; }
    bool appliesModalityLut() const override { return modalityLut; }
};

/// A one-sample image of the values (8 or 12 of 16 bits), row by row.
std::unique_ptr<ZubImage> grey(int width, int height, int bits, const std::vector<int>& values) {
    std::vector<std::uint8_t> bytes;
    // Values above 8 bits go in low byte first: 2024 is 0x7E8 and becomes E8 07. Eight-bit images
    // take one byte per value, so the buffer size matches the 8 or 16 allocated bits passed to
    // create.
    for (int v : values) {
        bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
        if (bits > 8)
            bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    return ZubImage::create(2, {width, height}, 1, bits, bits > 8 ? 16 : 8, false, false, 0, 0, 1,
                            bytes.data(), bytes.size(), nullptr, 8, nullptr, 0, true);
}

/// width × height values rising from low to high along the rows.
std::vector<int> ramp(int width, int height, int low, int high) {
    std::vector<int> v;
    // Dividing by count - 1 makes the last value exactly high: for 64 × 64 values from 2024 to
    // 4024 the index 4095 adds 2000 × 4095 / 4095. The image therefore needs at least two pixels,
    // as a count of one would divide by zero. The product is formed in long long to keep large
    // ranges from overflowing int.
    const int count = width * height;
    for (int i = 0; i < count; ++i)
        v.push_back(low + static_cast<int>(static_cast<long long>(high - low) * i / (count - 1)));
    return v;
}

/// An 8-bit picture of dcm2pnm or of our render, row by row.
struct Picture {
    int width = 0, height = 0;
    std::vector<int> pixels;
};

// Reads a binary PGM with one byte per pixel and returns an empty picture when the magic is not P5
// or the pixel data is short. The header has to be free of comment lines, since the numbers are
// read directly with the stream operators.
Picture readPgm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    Picture p;
    in >> magic >> p.width >> p.height >> maxValue;
    // Exactly one whitespace byte separates the maximum value from the pixels. Without this step
    // that byte would be read as the first pixel and shift the whole picture by one.
    in.get();
    std::vector<char> bytes(static_cast<std::size_t>(p.width * p.height));
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Where char is signed, a pixel of 200 would otherwise arrive as -56 and spoil the comparison.
    for (char c : bytes)
        p.pixels.push_back(static_cast<unsigned char>(c));
    return magic == "P5" && in ? p : Picture{};
}

// Renders through the image's own path to an 8-bit bitmap and copies the pixels without the row
// padding. A failed rendering gives a picture of size zero, which worstDifference reports as 1000,
// so the calling test fails instead of comparing nothing.
Picture rendered(ZubImage& image) {
    util::SyncDataBuffer target;
    Picture p;
    if (!image.renderToDIB(target, false, 0, false, {}))
        return p;
    p.width = image.width();
    p.height = image.height();
    // Bitmap rows are padded to a multiple of four bytes: a width of 30 gives 33 / 4 × 4 = 32,
    // while a width of 32 stays 32.
    const int stride = (p.width + 3) / 4 * 4;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            p.pixels.push_back(target.getData()[y * stride + x]);
    return p;
}

/// The largest difference of two pictures of one size; 1000 when they do not compare.
int worstDifference(const Picture& a, const Picture& b) {
    // Two empty pictures also count as not comparable, otherwise a failed read and a failed
    // rendering would agree. The value 1000 lies above 255, the largest difference two bytes can
    // have.
    if (a.width != b.width || a.height != b.height || a.pixels.empty() || a.pixels.size() != b.pixels.size())
        return 1000;
    int worst = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        worst = std::max(worst, std::abs(a.pixels[i] - b.pixels[i]));
    return worst;
}

/// Site rules that make every view the given mammography view of the record's laterality.
class ViewRules : public ImageClassRules {
public:
    int viewKind = 2;
    bool mirrorH = false;
    bool mirrorV = false;
    // Every MammoParam made here points to this member, so the rules object has to outlive the
    // records that hold such a parameter. The tests declare it before the record, which is
    // therefore destroyed first.
    ViewPosDef definition{"CC", 2, -1, false, false};
    std::unique_ptr<MammoParam> createMammoParam(ImageInfo& image) const override {
        auto param = std::make_unique<MammoParam>();
        param->viewGroup = viewKind;
        const std::string& side = image.getAttribute(ImageAttribute::Laterality);
        // Left is 1 and right is 0; an empty or other laterality gives -1, which the \"no
        // laterality\" case uses to expect an image without flips.
        param->laterality = side == "L" ? 1 : side == "R" ? 0 : -1;
        // The mirror options count only with a matched view definition.
        param->definition = &definition;
        param->flipHorizontal = mirrorH;
        param->flipVertical = mirrorV;
        return param;
    }
};

// Installs the rules process-wide for one scope and removes them even when an ASSERT leaves the
// test early. The destructor installs null, not the rules that were there before, so two of these
// must not be nested. Declare it after the rules object, so that the pointer is withdrawn before
// the rules are destroyed.
struct RulesInstalled {
    explicit RulesInstalled(const ImageClassRules* rules) { ImageClassRules::install(rules); }
    ~RulesInstalled() { ImageClassRules::install(nullptr); }
};

/// An 8-bit mammogram of 32 × 24 pixels, no two alike along a row or a column, as dump2dcm
/// makes it.
std::string mammogram(const kytest::TempDir& dir, const std::string& orientation, const std::string& side) {
    std::string pixels;
    // Steps of 7 along a row and 3 along a column reach at most 217 and 69, both below 256, so
    // masking to a byte repeats no value within a row or column. A missing or wrong flip therefore
    // shows in the pixels.
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x)
            pixels.push_back(static_cast<char>((x * 7 + y * 3) & 0xFF));
    // The temporary stream closes at the end of this statement, so the raw file is complete before
    // the dump that names it is converted.
    std::ofstream(dir.file("mg.raw"), std::ios::binary) << pixels;
    const std::string dump = "(0008,0016) UI =DigitalMammographyXRayImageStorageForPresentation\n"
                             "(0008,0018) UI [2.25.4711]\n(0008,0060) CS [MG]\n(0018,5101) CS [CC]\n"
                             "(0020,0020) CS [" +
                             orientation + "]\n(0020,0062) CS [" + side +
                             "]\n(0028,0002) US 1\n(0028,0004) CS [MONOCHROME2]\n"
                             "(0028,0010) US 24\n(0028,0011) US 32\n(0028,0100) US 8\n(0028,0101) US 8\n"
                             "(0028,0102) US 7\n(0028,0103) US 0\n(7fe0,0010) OB =" +
                             dir.file("mg.raw") + "\n";
    // ASSERT macros work only in functions returning void, so a failure is recorded here and the
    // path is returned all the same. The callers then stop at their own check of the record.
    EXPECT_TRUE(dicomfix::makeFromDump(dir, dump, "mg.dcm"));
    return dir.file("mg.dcm");
}

/// A record filled from a file the way registration fills it (converter, then setDicom).
std::unique_ptr<ImageInfo> recordOf(const std::string& path, StudyInfo* study) {
    const DicomFileRef file = imagerecfix::open(path);
    if (!file)
        return nullptr;
    auto image = std::make_unique<ImageInfo>(study, false, 0);
    ImageDicomConvUtil::toImageInfo(*file, nullptr, *image, true);
    // The local reference ends with this function, while the record goes on to load its pixels
    // from the file. It therefore depends on the record taking a reference of its own in setDicom.
    imagerec::setDicom(*image, file.get());
    return image;
}

} // namespace

TEST(DisplaySettingsTest, LeftCranioCaudalMammogramIsFlippedLikeDcmtk) {
    kytest::TempDir dir;
    const std::string path = mammogram(dir, "P\\L", "L");
    // The option +Lhv flips the reference in both directions, which is what a left CC image stored
    // as P\\L needs: posterior becomes anterior along the row and left becomes right along the
    // column.
    const kytest::RunResult r = kytest::run({"dcm2pnm", "+Lhv", path, dir.file("mg.pgm")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Picture reference = readPgm(dir.file("mg.pgm"));

    ViewRules rules;
    RulesInstalled installed(&rules);
    StudyInfo study(4);
    auto image = recordOf(path, &study);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->getMammoViewKind(), 2);
    ASSERT_TRUE(imagerec::loadImage(*image, nullptr, nullptr, 0)) << image->getLastError();
    // The full 8-bit window maps 255 to 254, hence the one level.
    EXPECT_LE(worstDifference(rendered(*image->getPixelImage()), reference), 1);
    // This reference is read again after the second load, so the test also relies on the record
    // keeping the same header object when it gets a new pixel image.
    const ImageHeader& header = *image->getAttributeHeader();
    EXPECT_EQ(header.rowCode, ImageHeader::kAnterior);
    EXPECT_EQ(header.columnCode, ImageHeader::kRight);
    EXPECT_TRUE(image->areMammoFlipsApplied());
    for (int imageClass : {0, 1, 3}) {
        image->setMammoImageClass(imageClass);
        EXPECT_EQ(image->isMammoClassZeroOrThree(), imageClass != 1);
    }

    // A second pixel image of the record is flipped the same way, its codes stay.
    ASSERT_TRUE(imagerec::loadImage(*image, nullptr, nullptr, 0)) << image->getLastError();
    EXPECT_LE(worstDifference(rendered(*image->getPixelImage()), reference), 1);
    EXPECT_EQ(header.rowCode, ImageHeader::kAnterior);
    EXPECT_EQ(header.columnCode, ImageHeader::kRight);
}

TEST(DisplaySettingsTest, MammographyOrientationByViewLateralityAndMirrorOptions) {
    // Codes: 1 A, 2 P, 3 R, 4 L, 5 H, 6 F.
    const struct {
        const char* name;
        // Each row names the view, the stored orientation and the laterality, and the expected
        // result follows from the three together. The MLO rows, for example, end with the foot in
        // the column direction, while the CC rows end with right for a left breast and left for a
        // right one.
        int viewKind;
        const char* orientation;
        const char* side;
        bool mirrorH, mirrorV;
        // The codes form opposite pairs, 1 with 2, 3 with 4 and 5 with 6, and a flip swaps a code
        // for its partner. Left CC stored as P\\L starts at 2 and 4 and ends at 1 and 3. With the
        // horizontal option the row code goes back to 2 and the horizontal flip is cancelled.
        int row, column;
        // The flags do not always follow the codes. With both options the right FB case returns to
        // its stored codes 1 and 4 yet keeps both flips, and the specimen case swaps its codes to
        // 1 and 3 without any flip. These rows pin that behaviour, so do not derive the flags from
        // the codes.
        bool flipH, flipV;
    } cases[] = {
        {"left CC", 2, "P\\L", "L", false, false, 1, 3, true, true},
        {"right CC", 2, "A\\R", "R", false, false, 2, 4, true, true},
        {"right CC already oriented", 2, "P\\L", "R", false, false, 2, 4, false, false},
        {"left XCCL", 9, "P\\L", "L", false, false, 1, 3, true, true},
        {"left MLO", 1, "P\\H", "L", false, false, 1, 6, true, true},
        {"right ML", 0, "A\\H", "R", false, false, 2, 6, true, true},
        {"left FB", 5, "P\\R", "L", false, false, 1, 4, true, true},
        {"right FB", 5, "A\\L", "R", false, false, 2, 3, true, true},
        {"specimen", 11, "P\\L", "L", false, false, 2, 4, false, false},
        {"no laterality", 2, "P\\L", "", false, false, 2, 4, false, false},
        {"XTABLE not adjusted", 12, "P\\L", "L", true, true, 2, 4, false, false},
        // The mirror options after the laterality rule.
        {"left MLO, vertical option to head", 1, "P\\H", "L", false, true, 1, 5, true, false},
        {"right MLO, vertical option from foot", 1, "A\\F", "R", false, true, 2, 5, true, true},
        {"left CC, horizontal option", 2, "P\\L", "L", true, false, 2, 3, false, true},
        {"right FB, both options set the flags", 5, "A\\L", "R", true, true, 1, 4, true, true},
        {"specimen options swap codes only", 11, "P\\L", "L", true, true, 1, 3, false, false},
    };
    // One directory serves all cases: each call of mammogram writes the same two file names again,
    // so a record has to be loaded before the next case begins.
    kytest::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ViewRules rules;
        rules.viewKind = c.viewKind;
        rules.mirrorH = c.mirrorH;
        rules.mirrorV = c.mirrorV;
        RulesInstalled installed(&rules);
        StudyInfo study(4);
        auto image = recordOf(mammogram(dir, c.orientation, c.side), &study);
        ASSERT_TRUE(image);
        ASSERT_TRUE(imagerec::loadImage(*image, nullptr, nullptr, 0)) << image->getLastError();
        const ImageHeader& header = *image->getAttributeHeader();
        EXPECT_EQ(header.rowCode, c.row);
        EXPECT_EQ(header.columnCode, c.column);
        EXPECT_EQ(header.flipHorizontal, c.flipH);
        EXPECT_EQ(header.flipVertical, c.flipV);
        // The header flags and the state of the pixel image are checked separately, because the
        // codes could be right while the pixels were never turned.
        EXPECT_EQ(image->getPixelImage()->isFlippedHorizontally(), c.flipH);
        EXPECT_EQ(image->getPixelImage()->isFlippedVertically(), c.flipV);
    }
}

TEST(DisplaySettingsTest, FirstWindowWithAndWithoutProfile) {
    enum Rule { kNoProfile, kProfile };
    const struct {
        const char* name;
        int bits;
        Rule rule;
        // The lambdas capture nothing and so convert to this plain function pointer. Null keeps
        // the default WindowInitSettings, which already asks for the full range on 8-bit images:
        // the case that keeps its window has to switch that off.
        void (*setUp)(WindowInitSettings&);
        bool valid;
        double width, center;
        // The expected window source, not an input. It is 2 wherever the window is computed from
        // the pixel values and 0 where it comes from the header, the full range or fixed profile
        // values.
        int source;
        // The zero-based case cuts the header window at zero: width 400 about 40 runs from -160 to
        // 240, and what remains, 0 to 240, is 240 wide about 120. With a profile the automatic
        // window drops 5 per cent at each end of 1000 to 3000, leaving about 1100 to 2900, hence a
        // width of 1800.
        double expectWidth, expectCenter;
    } cases[] = {
        {"8-bit without window", 8, kNoProfile, nullptr, false, 0, 0, 0, 256, 128},
        {"8-bit keeps its window", 8, kNoProfile, nullptr, true, 100, 60, 0, 100, 60},
        {"8-bit full range by profile", 8, kProfile, nullptr, true, 100, 60, 0, 256, 128},
        {"8-bit window kept by profile", 8, kProfile,
         [](WindowInitSettings& s) { s.fullRangeFor8Bit = false; }, true, 100, 60, 0, 100, 60},
        {"16-bit header window", 12, kNoProfile, nullptr, true, 400, 40, 0, 400, 40},
        // Without a profile the automatic window spans every value, with one the 5 and 95 per
        // cent points of the histogram.
        {"16-bit without window: automatic", 12, kNoProfile, nullptr, false, 0, 0, 2, 2000, 2000},
        // The width spans the stored range; the offset of 1024 moves the centre only.
        {"16-bit full range by profile", 12, kProfile, nullptr, false, 0, 0, 0, 4096, 1023},
        {"16-bit fixed window", 12, kProfile,
         [](WindowInitSettings& s) {
             // The rule number counts only with this switch on. Rule 1 then takes the fixed width
             // and centre, rule 2 falls back to the automatic window, and with the switch off the
             // earlier case gets the full stored range.
             s.missingWindowSwitch = true;
             s.missingWindowRule = 1;
             s.fixedWidth = 300;
             s.fixedCenter = 50;
         },
         false, 0, 0, 0, 300, 50},
        {"16-bit other missing-window rule: automatic", 12, kProfile,
         [](WindowInitSettings& s) {
             s.missingWindowSwitch = true;
             s.missingWindowRule = 2;
         },
         false, 0, 0, 2, 1800, 1999},
        {"16-bit zero-based window", 12, kProfile, [](WindowInitSettings& s) { s.zeroBasedWindow = true; },
         true, 400, 40, 0, 240, 120},
        {"16-bit window outside the range check", 12, kProfile,
         [](WindowInitSettings& s) {
             // The header's centre of 40 lies below this minimum, so its window is dropped for the
             // automatic one. The last case turns the check on with the default limits and keeps
             // the same window.
             s.rangeCheck = true;
             s.centerMinimum = 100;
         },
         true, 400, 40, 2, 1800, 1999},
        {"16-bit window inside the range check", 12, kProfile,
         [](WindowInitSettings& s) { s.rangeCheck = true; }, true, 400, 40, 0, 400, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImageInfo image(nullptr, false, 0);
        TestProfile profile;
        if (c.rule == kProfile) {
            profile.init = WindowInitSettings{};
            if (c.setUp)
                c.setUp(*profile.init);
            image.setProfile(&profile);
        }
        auto header = std::make_unique<ImageHeader>();
        header->windowValid = c.valid;
        header->windowWidth = c.width;
        header->windowCenter = c.center;
        // The 8-bit header starts with offset 5 and slope 2, neither of them neutral, so the
        // checks below can see that applyDisplaySettings resets them to 0 and 1. For 12 bits the
        // offset has to survive, as the window centres are given in rescaled values.
        header->rescaleOffset = c.bits > 8 ? 1024 : 5;
        header->rescaleSlope = c.bits > 8 ? 1 : 2;
        image.setFileHeader(std::move(header));
        // Stored 2024 to 4024, less the offset 1000 to 3000: the automatic window is 2000 wide
        // about 2000.
        image.setPixelImage(c.bits > 8 ? grey(64, 64, 12, ramp(64, 64, 2024, 4024))
                                       : grey(16, 16, 8, ramp(16, 16, 0, 255)));
        image.applyDisplaySettings();

        double width = 0, center = 0;
        image.getWindow(width, center);
        EXPECT_EQ(image.getWindowSource(), c.source);
        EXPECT_DOUBLE_EQ(width, c.expectWidth);
        EXPECT_DOUBLE_EQ(center, c.expectCenter);
        EXPECT_DOUBLE_EQ(image.getPixelImage()->windowWidth(), c.expectWidth);
        EXPECT_DOUBLE_EQ(image.getPixelImage()->windowCenter(), c.expectCenter);
        // The header was moved into the record, so it has to be read back from there. A window
        // that did not come from the pixel values must also leave the header marked as having a
        // valid one.
        const ImageHeader& used = *image.getFileHeader();
        EXPECT_TRUE(c.source == 2 || used.windowValid);
        if (c.bits == 8) {
            EXPECT_EQ(used.rescaleOffset, 0);
            EXPECT_EQ(used.rescaleSlope, 1);
        }
        EXPECT_DOUBLE_EQ(image.getPixelImage()->rescaleOffset(), used.rescaleOffset);
    }
}

TEST(DisplaySettingsTest, VoiLutChoice) {
    kytest::TempDir dir;
    std::vector<std::uint8_t> table;
    // A descending table of 256 entries with 8 significant bits, each stored as a 16-bit word with
    // the low byte first, so every entry takes two bytes.
    for (int j = 0; j < 256; ++j) {
        table.push_back(static_cast<std::uint8_t>(255 - j));
        table.push_back(0);
    }
    std::ofstream(dir.file("lut.raw"), std::ios::binary)
        .write(reinterpret_cast<const char*>(table.data()), static_cast<std::streamsize>(table.size()));
    std::ofstream(dir.file("px.raw"), std::ios::binary) << std::string(16, '\x40');
    // Both items hold the same table and differ only in their explanation. The test can therefore
    // not tell them apart by their values and compares the addresses of the list entries instead.
    std::string items;
    for (const char* name : {"first", "second"})
        items += std::string("(fffe,e000) na (Item with undefined length)\n(0028,3002) US 256\\0\\8\n"
                             "(0028,3003) LO [") +
                 name + "]\n(0028,3006) OW =" + dir.file("lut.raw") +
                 "\n(fffe,e00d) na (ItemDelimitationItem)\n";
    const std::string dump =
        "(0008,0016) UI =SecondaryCaptureImageStorage\n(0008,0018) UI [2.25.5]\n"
        "(0028,0002) US 1\n(0028,0004) CS [MONOCHROME2]\n(0028,0010) US 4\n"
        "(0028,0011) US 4\n(0028,0100) US 8\n(0028,0101) US 8\n(0028,0102) US 7\n"
        "(0028,0103) US 0\n(0028,3010) SQ (Sequence with undefined length)\n" +
        items + "(fffe,e0dd) na (SequenceDelimitationItem)\n(7fe0,0010) OB =" + dir.file("px.raw") + "\n";
    ASSERT_TRUE(dicomfix::makeFromDump(dir, dump, "voi.dcm"));

    const struct {
        const char* name;
        bool withProfile;
        bool defaultSwitch;
        int defaultIndex;
        // The index of the entry in use, or -1 for none. With two items only 0 and 1 are valid: a
        // default index of 2 or -1 chooses nothing and is not moved to the nearest entry.
        int chosen;
        int entry;
    } cases[] = {
        {"without profile", false, false, 0, -1, -1},
        {"default switch off", true, false, 1, -1, -1},
        {"default second entry", true, true, 1, 1, 1},
        {"default index beyond the list", true, true, 2, -1, -1},
        {"negative default index", true, true, -1, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestProfile profile;
        profile.init = WindowInitSettings{};
        profile.init->voiLutDefault = c.defaultSwitch;
        profile.init->voiLutDefaultIndex = c.defaultIndex;
        auto image = recordOf(dir.file("voi.dcm"), nullptr);
        ASSERT_TRUE(image);
        ASSERT_NE(image->getVoiLutList(), nullptr);
        ASSERT_EQ(image->getVoiLutList()->size(), 2u);
        if (c.withProfile)
            image->setProfile(&profile);
        ASSERT_TRUE(imagerec::loadImage(*image, nullptr, nullptr, 0)) << image->getLastError();
        EXPECT_EQ(image->getChosenVoiLut(), c.chosen);
        // The list is indexed only for a real entry, since -1 converted to size_t would be far out
        // of range. For the other cases the pixel image must carry no VOI LUT at all.
        const OpacityData* expected = c.entry < 0 ? nullptr : (*image->getVoiLutList())[std::size_t(c.entry)];
        EXPECT_EQ(image->getPixelImage()->voiLut(), expected);
        if (c.chosen < 0)
            continue;
        // The entry's first window is the full range, kept as its own; a new pixel image takes
        // the same entry again and marks the profile's VOI LUT in use.
        EXPECT_EQ(image->getWindowSource(), ImageInfo::kWindowExplicit);
        EXPECT_DOUBLE_EQ(image->getWindowWidth(), 256);
        EXPECT_DOUBLE_EQ(image->getWindowCenter(), 127);
        EXPECT_TRUE(expected->hasRememberedWindow());
        ASSERT_TRUE(imagerec::loadImage(*image, nullptr, nullptr, 0));
        EXPECT_EQ(image->getChosenVoiLut(), c.chosen);
        EXPECT_EQ(image->getPixelImage()->voiLut(), expected);
        EXPECT_EQ(profile.voiLutInUse, 1);
        // The control counts from one, so the second entry, index 1, is held as 2.
        EXPECT_EQ(image->getVoiLutControl()->chosenPlusOne, c.chosen + 1);
    }
}

TEST(DisplaySettingsTest, ZoomModesBecomeFitZoom) {
    const struct {
        const char* name;
        bool sizeFirst;
        int mode;
        double factor;
        double spacing;
        // For mode 0 the factor is image size over box size, 512 / 256 = 2.0. The two mode 2 cases
        // have the same product of factor and spacing, 1.0 × 0.5 and 2.0 × 0.25, and both end at
        // 1.0.
        double expectFactor;
    } cases[] = {
        // setZoom with a size known converts at once.
        {"mode 0 on a sized image", true, 0, 1.0, 0, 2.0},
        {"mode 2 on a sized image", true, 2, 1.0, 0.5, 1.0},
        // Without a size the mode waits for the pixel image; the fit then uses the first box.
        {"mode 0 before pixels", false, 0, 1.0, 0, 2.0},
        {"mode 2 before pixels", false, 2, 2.0, 0.25, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImageInfo image(nullptr, false, 0);
        if (c.spacing > 0)
            for (ImageAttribute side : {ImageAttribute::PixelSpacingColumn, ImageAttribute::PixelSpacingRow})
                image.setAttribute(side, std::to_string(c.spacing));
        // This has to come before setPixelImage: a change of the header mode releases the record's
        // pixel images, and the case with a known size would lose it.
        image.setHeaderMode(ImageInfo::kAttributeHeaderMode);
        if (c.sizeFirst)
            image.setPixelImage(grey(512, 512, 8, std::vector<int>(512 * 512, 0)));
        image.setViewBox(256, 256);
        image.setZoom(c.mode, c.factor, true);
        if (!c.sizeFirst) {
            EXPECT_EQ(image.getZoomMode(), c.mode);
            // The second box shows which one the fit uses: 512 / 200 would give 2.56 and 512 / 300
            // about 1.71, while the expected factor still belongs to the box of 256.
            image.setViewBox(300, 200);
            image.setPixelImage(grey(512, 512, 8, std::vector<int>(512 * 512, 0)));
            image.applyDisplaySettings();
        }
        EXPECT_EQ(image.getZoomMode(), 1);
        EXPECT_DOUBLE_EQ(image.getZoomFactor(), c.expectFactor);
    }
}

TEST(DisplaySettingsTest, RotationNormalisesAndMirrorNegatesPan) {
    ImageInfo image(nullptr, false, 0);
    image.setPan(12, 5, 1.0);
    EXPECT_TRUE(image.setRotation(-90, false));
    EXPECT_EQ(image.getRotation(), 270);
    EXPECT_DOUBLE_EQ(image.getPanX(), 12);
    // 630 is 270 plus a full turn. The angle is compared after it has been brought into 0 to 359,
    // so nothing changes and the call reports false.
    EXPECT_FALSE(image.setRotation(630, false));
    // The angle is the same as before, but the mirror state is new, and that alone counts as a
    // change. Only the horizontal pan changes its sign, because mirroring leaves the vertical
    // direction alone.
    EXPECT_TRUE(image.setRotation(-90, true));
    EXPECT_EQ(image.getRotation(), 270);
    EXPECT_DOUBLE_EQ(image.getPanX(), -12);
    EXPECT_DOUBLE_EQ(image.getPanY(), 5);
}

TEST(DisplaySettingsTest, HeaderModeChangeReleasesPixelImages) {
    ImageInfo image(nullptr, false, 0);
    // The frame and the linked record are handed to the image and never deleted by the test.
    auto* frame = new ImageInfo(nullptr, false, 0);
    image.addFrame(frame);
    auto* linked = new ImageInfo(nullptr, false, 0);
    image.setLinkedImage(linked, true);
    for (ImageInfo* record : {&image, frame, linked})
        record->setPixelImage(grey(4, 4, 8, std::vector<int>(16, 9)));

    // On a fresh record this mode releases nothing, and the VOI LUT choice still reads -2. Only
    // the switch to the other mode below drops the pixel images and sets the choice to -1.
    image.setHeaderMode(ImageInfo::kFileHeaderMode);
    for (ImageInfo* record : {&image, frame, linked})
        EXPECT_TRUE(record->hasImage());
    EXPECT_EQ(image.getChosenVoiLut(), -2);

    image.setHeaderMode(ImageInfo::kAttributeHeaderMode);
    // The change has to reach all three records. A frame left in the old mode would go on showing
    // pixels built from the other header.
    for (ImageInfo* record : {&image, frame, linked}) {
        EXPECT_FALSE(record->hasImage());
        EXPECT_EQ(record->getHeaderMode(), ImageInfo::kAttributeHeaderMode);
        EXPECT_EQ(record->getChosenVoiLut(), -1);
        EXPECT_FALSE(record->isAutoWindowValid());
    }
}

namespace {

// Resolves one selector of each kind, 3 for the palette and 2 for the colour map, and returns null
// for the rest. The pixel images keep the addresses of these members, so the object has to live
// longer than the images that use them.
class Tables : public DisplayTables {
public:
    PaletteTable hot;
    ColorRangeMap map;
    const PaletteTable* palette(int selector) const override { return selector == 3 ? &hot : nullptr; }
    const ColorRangeMap* colorMap(int selector) const override { return selector == 2 ? &map : nullptr; }
};

} // namespace

TEST(DisplaySettingsTest, SettersReachFramesLinkedImageAndPixelImages) {
    Tables tables;
    DisplayTables::install(&tables);
    ImageInfo image(nullptr, false, 0);
    auto* frame = new ImageInfo(nullptr, false, 0);
    image.addFrame(frame);
    auto* linked = new ImageInfo(nullptr, false, 0);
    image.setLinkedImage(linked, true);
    const std::vector<ImageInfo*> records{&image, frame, linked};

    // Without pixel images nothing reports a change, yet every record takes the value.
    EXPECT_FALSE(image.setInvert(true));
    for (ImageInfo* record : records)
        EXPECT_TRUE(record->isInverted());
    // The parent itself stays without a pixel image until later, so each true result below has to
    // come from the frame or the linked record. A setter that looked only at its own pixel image
    // would report false.
    frame->setPixelImage(grey(4, 4, 8, std::vector<int>(16, 9)));
    linked->setPixelImage(grey(4, 4, 8, std::vector<int>(16, 9)));

    // The new pixel images were built plain: they change now, and not a second time.
    EXPECT_TRUE(image.setInvert(true));
    EXPECT_FALSE(image.setInvert(true));
    EXPECT_TRUE(image.setThresholdEnabled(true));
    EXPECT_TRUE(image.setPalette(3));
    EXPECT_TRUE(image.setColorMap(2));
    EXPECT_TRUE(image.setFilter(4));
    EXPECT_FALSE(image.setFilter(4));
    for (ImageInfo* record : {frame, linked}) {
        const ZubImage& pixels = *record->getPixelImage();
        EXPECT_TRUE(pixels.invert());
        EXPECT_TRUE(pixels.thresholdEnabled());
        EXPECT_EQ(pixels.palette(), &tables.hot);
        EXPECT_EQ(pixels.getColorMap(), &tables.map);
        EXPECT_EQ(pixels.filterType(), 4);
        EXPECT_EQ(record->getPalette(), 3);
    }
    // A fresh pixel image takes the same state from its record.
    image.setPixelImage(grey(4, 4, 8, std::vector<int>(16, 9)));
    image.applyDisplaySettings();
    EXPECT_EQ(image.getPixelImage()->palette(), &tables.hot);
    EXPECT_EQ(image.getPixelImage()->filterType(), 4);
    // The installed tables are process-wide, so the pointer has to be withdrawn before the local
    // object goes out of scope.
    DisplayTables::install(nullptr);
    // The selector is still 3, yet the call reports a change. It is now resolved to null, and what
    // counts is the table held by the pixel image, not the number kept in the record.
    EXPECT_TRUE(image.setPalette(3));
    EXPECT_EQ(image.getPixelImage()->palette(), nullptr);
}

TEST(DisplaySettingsTest, WindowSingleAndSpread) {
    ImageInfo image(nullptr, false, 0);
    auto* frame = new ImageInfo(nullptr, false, 0);
    image.addFrame(frame);
    image.setPixelImage(grey(4, 4, 8, std::vector<int>(16, 9)));
    // A width of 0 is raised to 1 in the record and in the pixel image alike.
    EXPECT_TRUE(image.setWindow(0, 10, true));
    EXPECT_DOUBLE_EQ(image.getWindowWidth(), 1);
    EXPECT_DOUBLE_EQ(image.getPixelImage()->windowWidth(), 1);
    // The same request again is no change, so the comparison has to use the raised width.
    // Comparing the requested 0 with the stored 1 would report a change on every call.
    EXPECT_FALSE(image.setWindow(0, 10, true));
    EXPECT_TRUE(image.setWindow(100, 50, true));
    // The frame has no pixel image, and the call still reports a change. The window setter thus
    // compares the record's own values, unlike setInvert, which reports false when there are no
    // pixel images.
    EXPECT_TRUE(frame->setWindow(40, 20, true));
    // Twice the width, the centre 10 higher: the frame moves by the same scale and shift.
    EXPECT_TRUE(image.setWindow(200, 60, false));
    // The width is scaled by 200 / 100, so 40 becomes 80, and the centre is shifted by 60 - 50, so
    // 20 becomes 30. The frame keeps its own window relative to the parent's and does not take
    // over 200 and 60.
    EXPECT_DOUBLE_EQ(frame->getWindowWidth(), 80);
    EXPECT_DOUBLE_EQ(frame->getWindowCenter(), 30);
    EXPECT_FALSE(image.setWindow(200, 60, false));
}

TEST(DisplaySettingsTest, ProfileSettingsTakenOnceWithHeaderModeBySource) {
    const struct {
        int sourceKind;
        // Matters for source kind 1, where 1 selects the file header and 0 the attributes. Kind 3
        // depends on the rendered file instead and changes to the attributes when there is one,
        // while kind 2 stays with the file header even then.
        int serverHeaderMode;
        bool renderedFile;
        int mode;
    } cases[] = {
        {1, 1, false, ImageInfo::kFileHeaderMode},     {1, 0, false, ImageInfo::kAttributeHeaderMode},
        {2, 0, true, ImageInfo::kFileHeaderMode},      {3, 0, false, ImageInfo::kFileHeaderMode},
        {3, 0, true, ImageInfo::kAttributeHeaderMode}, {4, 0, false, ImageInfo::kFileHeaderMode},
        {5, 0, false, ImageInfo::kFileHeaderMode},     {8, 0, false, ImageInfo::kFileHeaderMode},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sourceKind * 10 + c.serverHeaderMode);
        StudyInfo study(c.sourceKind);
        ImageInfo image(&study, false, 0);
        // The record starts in the opposite mode, so a case passes only if setProfile really sets
        // the mode.
        image.setHeaderMode(c.mode == ImageInfo::kFileHeaderMode ? ImageInfo::kAttributeHeaderMode
                                                                 : ImageInfo::kFileHeaderMode);
        if (c.renderedFile)
            image.setRenderedFilePath("/tmp/x.jpg");
        TestProfile profile;
        profile.serverHeaderMode = c.serverHeaderMode;
        image.setProfile(&profile);
        EXPECT_EQ(image.getHeaderMode(), c.mode);
    }

    TestProfile profile;
    profile.init = WindowInitSettings{};
    // With mode 1 the fixed width and centre below become the record's window, and they are also
    // kept as its initial window with an explicit source.
    profile.init->initialWindowMode = 1;
    profile.init->initialWidth = 500;
    profile.init->initialCenter = 70;
    profile.init->invert = 1;
    profile.init->palette = 3;
    profile.init->suvDisplay = true;
    profile.scaling = ScalingSettings{};
    profile.scaling->zoomMode = 2;
    // Percentages become factors in the record: 150 is read back as a zoom of 1.5 and the scaling
    // percentage 40 as a ratio of 0.4.
    profile.scaling->zoomPercent = 150;
    profile.scaling->scaling[1] = 7;
    profile.scaling->scalingPercent = 40;
    ImageInfo image(nullptr, false, 0);
    auto* frame = new ImageInfo(nullptr, false, 0);
    // The frame has to be added before the profile is set, since the loop below expects setProfile
    // to have passed the settings on to it.
    image.addFrame(frame);
    image.setProfile(&profile);
    for (ImageInfo* record : {&image, frame}) {
        EXPECT_EQ(record->getProfile(), &profile);
        EXPECT_EQ(record->getWindowSource(), ImageInfo::kWindowExplicit);
        EXPECT_EQ(record->getInitialWindowSource(), ImageInfo::kWindowExplicit);
        EXPECT_DOUBLE_EQ(record->getInitialWindowWidth(), 500);
        EXPECT_DOUBLE_EQ(record->getWindowCenter(), 70);
        EXPECT_TRUE(record->isInverted());
        EXPECT_EQ(record->getPalette(), 3);
        EXPECT_TRUE(record->isSuvEnabled());
        EXPECT_EQ(record->getZoomMode(), 2);
        EXPECT_DOUBLE_EQ(record->getZoomFactor(), 1.5);
        EXPECT_DOUBLE_EQ(record->getPanZoom(), 1.0);
        EXPECT_EQ(record->getScaling(1), 7);
        EXPECT_DOUBLE_EQ(record->getScalingRatio(), 0.4);
    }
    // A record that has a profile keeps its state when it gets another.
    image.setWindow(90, 9, true);
    // The second profile replaces the pointer only. Its settings are not taken again, so the
    // window of 90 set by hand survives.
    TestProfile other;
    other.init = WindowInitSettings{};
    image.setProfile(&other);
    EXPECT_EQ(image.getProfile(), &other);
    EXPECT_DOUBLE_EQ(image.getWindowWidth(), 90);
}

TEST(DisplaySettingsTest, ModalityLutWrittenIntoStoredValuesOnce) {
    std::vector<std::uint8_t> table;
    for (int j = 0; j < 256; ++j)
        table.push_back(static_cast<std::uint8_t>(255 - j));
    // Builds a new inverting table for each call, because setLut takes over the object it is
    // given. The entries are single bytes here, so a stored 10 becomes 255 - 10 = 245.
    const auto lut = [&table] {
        auto made = std::make_unique<OpacityData>();
        EXPECT_TRUE(made->build(256, 0, 8, table.data(), table.size(), {}));
        return made;
    };
    ImageInfo image(nullptr, false, 0);
    image.setPixelImage(grey(4, 4, 8, std::vector<int>(16, 10)));
    EXPECT_TRUE(image.setLut(lut()));
    EXPECT_EQ(image.getPixelImage()->pixelValue(1, 1, 0), 245);
    // Applying the table a second time would turn 245 back into 10, so an unchanged 245 proves
    // that the stored values are converted once only.
    EXPECT_TRUE(image.setLut(lut()));
    EXPECT_EQ(image.getPixelImage()->pixelValue(1, 1, 0), 245);

    // Before the pixels the table waits for the profile's switch.
    for (bool applies : {false, true}) {
        TestProfile profile;
        profile.modalityLut = applies;
        ImageInfo later(nullptr, false, 0);
        // With no pixels to convert, the table is only kept. applyDisplaySettings writes it into
        // the later pixel image if the profile asks for it, and otherwise the stored 10 stays.
        later.setLut(lut());
        later.setProfile(&profile);
        later.setPixelImage(grey(4, 4, 8, std::vector<int>(16, 10)));
        later.applyDisplaySettings();
        EXPECT_EQ(later.getPixelImage()->pixelValue(0, 0, 0), applies ? 245 : 10);
    }
}

TEST(DisplaySettingsTest, MammographyMembersAndPlaneInfo) {
    ImageInfo image(nullptr, false, 0);
    EXPECT_EQ(image.getMammoViewKind(), -1);
    EXPECT_FALSE(image.isMammoClassZeroOrThree());
    PlaneMapping mapping;
    EXPECT_FALSE(image.getPlaneInfo(mapping, -5));

    class Planes : public ImageInfo::PlaneInfoProvider {
    public:
        // Mutable because the query is const. The start value 99 is never requested, so it would
        // reveal a provider that was not asked.
        mutable int asked = 99;
        bool getPlaneInfo(PlaneMapping& info, int plane) const override {
            asked = plane;
            info.scale = 2.0;
            return true;
        }
    } planes;
    image.setPlaneInfoProvider(&planes);
    EXPECT_TRUE(image.getPlaneInfo(mapping, -5));
    // Negative plane numbers reach the provider as -1, whatever their size, so a provider has a
    // single negative value to handle. Others, such as 3 below, pass unchanged.
    EXPECT_EQ(planes.asked, -1);
    EXPECT_DOUBLE_EQ(mapping.scale, 2.0);
    EXPECT_TRUE(image.getPlaneInfo(mapping, 3));
    EXPECT_EQ(planes.asked, 3);
}

TEST(DisplaySettingsTest, SuvWindowAndValueFactor) {
    const struct {
        const char* name;
        bool suvDisplay;
        double suvWidth;
        // With a value factor of 0.001 the header window of 4000 about 2000 becomes 4 about 2. A
        // width given by the profile replaces it and is centred at half its size, so 6 gives 3,
        // while the factor stays the same.
        double width, center, factor;
    } cases[] = {
        {"without SUV", false, 0, 4000, 2000, 1.0},
        {"header window scaled to SUV", true, 0, 4, 2, 0.001},
        {"the profile's SUV width", true, 6, 6, 3, 0.001},
    };
    StudyInfo study(2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestProfile profile;
        profile.init = WindowInitSettings{};
        profile.init->suvDisplay = c.suvDisplay;
        profile.init->suvWindowWidth = c.suvWidth;
        ImageInfo image(&study, false, 0);
        auto* file = new SFDicomFile(dicomfix::dictionary());
        file->setUShort(0x0028, 0x0002, "US", 1);
        file->setUShort(0x0028, 0x0100, "US", 16);
        file->setString(0x0054, 0x1001, "CS", "SUV");
        file->setString(0x0008, 0x1090, "LO", "SHR_92000");
        imagerec::setDicom(image, file); // the record holds the only reference
        ImageHeader& header = *image.getFileHeader();
        header.windowValid = true;
        header.windowWidth = 4000;
        header.windowCenter = 2000;
        image.setProfile(&profile);
        image.setPixelImage(grey(8, 8, 12, ramp(8, 8, 0, 4000)));
        image.applyDisplaySettings();
        // The file is the same in all cases, so whether SUV counts as available depends here on
        // the profile's switch alone.
        EXPECT_EQ(image.isSuvAvailable(), c.suvDisplay);
        EXPECT_DOUBLE_EQ(image.getPixelImage()->valueFactor(), c.factor);
        EXPECT_DOUBLE_EQ(image.getPixelImage()->windowWidth(), c.width);
        EXPECT_DOUBLE_EQ(image.getPixelImage()->windowCenter(), c.center);
        // A pixel image built again for the same header keeps the window: the SUV scaling is
        // not applied a second time.
        image.setPixelImage(grey(8, 8, 12, ramp(8, 8, 0, 4000)));
        image.applyDisplaySettings();
        // Scaling the window again would shrink 4 to 0.004. The header and the record therefore
        // have to remember that the conversion was done, even though the pixel image is new.
        EXPECT_DOUBLE_EQ(image.getPixelImage()->windowWidth(), c.width);
        EXPECT_DOUBLE_EQ(image.getPixelImage()->windowCenter(), c.center);
    }
}

TEST(DisplaySettingsTest, SquarePixelsByProfile) {
    const struct {
        const char* name;
        bool withScaling;
        bool squarePixels;
        // Only the ratio of the two sizes matters, and signs are ignored: -2 to 1 expands like 2
        // to 1. Equal values need no expansion, and a zero on either side means there is no usable
        // ratio.
        double aspectX, aspectY;
        bool expanded;
    } cases[] = {
        {"no scaling part", false, false, 1, 2, false},
        {"switch off", true, false, 1, 2, false},
        {"pixels twice as high", true, true, 1, 2, true},
        {"negative aspect counts by its size", true, true, -2, 1, true},
        {"square already", true, true, 1.5, 1.5, false},
        {"no aspect", true, true, 0, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestProfile profile;
        // Without this part getScaling returns false, which has to act like a switch that is off.
        if (c.withScaling) {
            profile.scaling = ScalingSettings{};
            profile.scaling->squarePixels = c.squarePixels;
        }
        ImageInfo image(nullptr, false, 0);
        image.setProfile(&profile);
        auto header = std::make_unique<ImageHeader>();
        header->aspectX = c.aspectX;
        header->aspectY = c.aspectY;
        image.setFileHeader(std::move(header));
        image.setPixelImage(grey(4, 4, 8, ramp(4, 4, 0, 255)));
        image.applyDisplaySettings();
        const ZubImage& pixels = *image.getPixelImage();
        EXPECT_EQ(pixels.isAspectExpanded(), c.expanded);
        // A ratio of 2 doubles one side, so the 16 pixels become 32. The product is compared
        // because the side that grows differs between the cases.
        EXPECT_EQ(pixels.width() * pixels.height(), c.expanded ? 32 : 16);
    }
}
