// Image records filled from DICOM data sets: the attributes and members the header reader takes,
// the converters into image and series records, and the sharing of the attached file.

#include <gtest/gtest.h>

#include "ImageRecFixtures.h"
#include "dicom/DicomFileRef.h"
#include "dicom/SFDicomFile.h"
#include "image/ImageShutter.h"
#include "image/OpacityData.h"
#include "imagerec/ImageDicomConvUtil.h"
#include "imagerec/ImageRecordDicom.h"
#include "records/image/MammoParam.h"
#include "records/study/ImageClassRules.h"
#include "records/study/ImageInfo.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"
#include "support/DicomFixtures.h"
#include "support/TestSupport.h"

namespace {

using imagerecfix::corpus;

// Fills ImageInfo and SeriesInfo records from DICOM files, some taken from a shared corpus and
// some built in the test, and checks the attributes, objects and reference counts that result. The
// converters of ImageDicomConvUtil copy attributes into the records, while the imagerec functions
// read the data set into an image record or attach the file to it; record() runs the converter and
// then the attachment. Opened pairs a counted reference with a plain pointer, so tests can pass
// the pointer on while hold keeps the file alive and accounts for one reference in the counts.
struct Opened {
    DicomFileRef hold;
    // Initialised from hold, so it has to be declared after it, and it is valid only as long as
    // hold keeps the file.
    SFDicomFile* file;
    explicit Opened(const std::string& name)
        : hold(imagerecfix::open(corpus().path(name))), file(hold.get()) {}
};

/// A record made from a corpus file as the registration makes it (converter, then setDicom).
std::unique_ptr<ImageInfo> record(const std::string& name, StudyInfo* owner = nullptr) {
    // This reference ends on return. The image stays usable because setDicom takes a reference of
    // its own.
    Opened opened(name);
    if (!opened.file)
        return nullptr;
    auto image = std::make_unique<ImageInfo>(owner, false, 0);
    ImageDicomConvUtil::toImageInfo(*opened.file, nullptr, *image, true);
    imagerec::setDicom(*image, opened.file);
    return image;
}

// A file without a b-value must give an empty text and not "0", since "0" is a real b-value.
TEST(ImageInfoDicomTest, BValueFromEachSource) {
    ASSERT_TRUE(corpus().made);
    const struct {
        const char* fixture;
        const char* value;
    } cases[] = {{"b_top", "1000"},  {"b_un", "800"},   {"b_fl", "1500"},
                 {"b_list", "1000"}, {"b_desc", "800"}, {"ct", ""}};
    for (const auto& c : cases) {
        const auto image = record(c.fixture);
        ASSERT_TRUE(image) << c.fixture;
        EXPECT_EQ(image->getAttribute(ImageAttribute::DiffusionBValue), c.value) << c.fixture;
    }
}

// In (0043,1039) the first value counts, and a billion added to it is taken off again: 1000001000
// gives 1000. Text that is no number, or an empty element, gives "0" there, while an empty
// (0019,100C) gives no value at all. In the Series Description only an upper-case "B=" is
// recognised; a list gives 1000 out of 0,800,1000, and a lone 0 gives nothing.
TEST(ImageInfoDicomTest, BValueTextRules) {
    struct Case {
        std::uint16_t group;
        std::uint16_t element;
        const char* vr;
        const char* text;
        const char* value;
    } cases[] = {
        {0x0043, 0x1039, "IS", "800\\8\\0\\0", "800"},
        {0x0043, 0x1039, "IS", "1000001000", "1000"},
        {0x0043, 0x1039, "IS", "abc\\1", "0"},
        {0x0043, 0x1039, "IS", "", "0"},
        {0x0008, 0x103E, "LO", "B=0", ""},
        {0x0008, 0x103E, "LO", "b=800", ""},
        {0x0008, 0x103E, "LO", "B=0,800,1000", "1000"},
        {0x0019, 0x100C, "IS", "", ""},
    };
    for (const Case& c : cases) {
        SFDicomFile file(nullptr);
        file.setString(c.group, c.element, c.vr, c.text);
        ImageInfo image(nullptr, false, 0);
        imagerec::readDicomAttributes(image, file, nullptr, false);
        EXPECT_EQ(image.getAttribute(ImageAttribute::DiffusionBValue), c.value) << c.text;
    }
}

TEST(ImageInfoDicomTest, TeethPrivateHeaderAndLaterality) {
    const auto dx = record("dx_teeth");
    ASSERT_TRUE(dx);
    // T-54210 with a blank and t-54610: 0x80 and 0x100 of mask 2; T-54290: 0x01 of mask 1.
    EXPECT_EQ(dx->getToothMask(0), 0x01);
    // Both teeth fall into the same mask, so their bits are combined: 0x80 | 0x100 = 0x180.
    EXPECT_EQ(dx->getToothMask(1), 0x180);
    EXPECT_EQ(dx->getToothMask(2), 0);
    EXPECT_EQ(dx->getToothMask(3), 0);
    EXPECT_EQ(dx->getPrivateHeaderText(), "private header text");
    EXPECT_EQ(dx->getAttribute(ImageAttribute::Laterality), "L");

    // The same getters on a file with none of these elements must give zero and empty texts.
    const auto ct = record("ct");
    EXPECT_EQ(ct->getToothMask(1), 0);
    EXPECT_EQ(ct->getPrivateHeaderText(), "");
    EXPECT_EQ(ct->getAttribute(ImageAttribute::Laterality), "");
}

// Trailing blanks are padding in DICOM and do not count, but one further letter or a different
// case makes it another creator, and the private text must then be ignored.
TEST(ImageInfoDicomTest, PrivateCreatorMustMatchWhole) {
    const struct {
        const char* creator;
        bool matches;
    } cases[] = {{"WYN KYMORVEL NET HEADER", true},
                 {"WYN KYMORVEL NET HEADER   ", true},
                 {"WYN KYMORVEL NET HEADERX", false},
                 {"wyn kymorvel net header", false}};
    for (const auto& c : cases) {
        SFDicomFile file(nullptr);
        // Element 0010 reserves the block 1000 to 10FF of the group for this creator. That is what
        // ties the creator name to the text set on the next line.
        file.setString(0x5001, 0x0010, "LO", c.creator);
        // The two trailing blanks are expected to be gone from the text in the record.
        file.setString(0x5001, 0x1000, "LT", "text  ");
        ImageInfo image(nullptr, false, 0);
        imagerec::readDicomAttributes(image, file, nullptr, false);
        EXPECT_EQ(image.getPrivateHeaderText(), c.matches ? "text" : "") << c.creator;
    }
}

/// Site rules that know one view code, as the display profiles' view definitions would.
class ViewRules : public ImageClassRules {
public:
    // Returning null means that the rules do not know the view, so the image keeps its attributes
    // as read. For the known code, the laterality is 1 for "L" and 0 for anything else, including
    // an empty attribute.
    std::unique_ptr<MammoParam> createMammoParam(ImageInfo& image) const override {
        if (image.getAttribute(ImageAttribute::ViewPosition) != "R-10226")
            return nullptr;
        auto param = std::make_unique<MammoParam>();
        param->viewGroup = 0;
        param->viewName = "MLO";
        param->laterality = image.getAttribute(ImageAttribute::Laterality) == "L" ? 1 : 0;
        return param;
    }
};

// The same file is read twice, first without rules and then with them. With rules, the view name
// replaces the code in the View Position attribute, and the owning study is marked as mammography.
TEST(ImageInfoDicomTest, MammographyViewAndParameters) {
    // Without view definitions the code and modifiers stay as read.
    const auto plain = record("mg");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->getAttribute(ImageAttribute::ViewPosition), "R-10226");
    EXPECT_EQ(plain->getAttribute(ImageAttribute::ViewModifier), "R-102D7,R-102D6");
    EXPECT_EQ(plain->getAttribute(ImageAttribute::Laterality), "R");
    // The numeric laterality comes from the mammography parameters and not from the attribute. It
    // is -1 here although the attribute says "R", and becomes 0 once the rules have supplied
    // parameters.
    EXPECT_EQ(plain->getLaterality(), -1);
    EXPECT_EQ(plain->getMammoViewName(), "");

    ViewRules rules;
    // The installed rules are global, and this object is a local of the test, so they must be
    // installed before the record is made and taken out before the test ends.
    ImageClassRules::install(&rules);
    // Declared before the image that refers to it, so that it is destroyed after it.
    StudyInfo study(kSourceRegistered);
    const auto mammo = record("mg", &study);
    // Reset before the next ASSERT, which leaves the test at once on failure and would otherwise
    // keep the rules in place for later tests.
    ImageClassRules::install(nullptr);
    ASSERT_TRUE(mammo);
    EXPECT_EQ(mammo->getAttribute(ImageAttribute::ViewPosition), "MLO");
    EXPECT_EQ(mammo->getAttribute(ImageAttribute::Laterality), "R");
    EXPECT_EQ(mammo->getLaterality(), 0);
    EXPECT_EQ(mammo->getMammoViewName(), "MLO");
    EXPECT_TRUE(study.isMammography());

    // A CT takes View Position only.
    const auto ct = record("ct");
    EXPECT_EQ(ct->getAttribute(ImageAttribute::ViewPosition), "");
}

TEST(ImageInfoDicomTest, SeriesTimeInstanceCreationAndPadding) {
    const auto ct = record("ct");
    EXPECT_EQ(ct->getAttribute(ImageAttribute::SeriesTime), "123000");
    EXPECT_FALSE(ct->getAttribute(ImageAttribute::SeriesTimeDisplay).empty());
    // Creation date and time are two elements in DICOM; the record joins them with one blank.
    EXPECT_EQ(ct->getAttribute(ImageAttribute::InstanceCreationDateTime), "20240105 101112");
    EXPECT_FALSE(ct->hasPixelPadding());

    SFDicomFile file(nullptr);
    file.setString(0x0028, 0x0120, "US", "");
    // Above 32767, so a signed 16-bit read would turn it into 63536 - 65536 = -2000. The record
    // must return the unsigned number.
    file.setUShort(0x0028, 0x0120, "US", 63536);
    ImageInfo image(nullptr, false, 0);
    imagerec::readDicomAttributes(image, file, nullptr, false);
    EXPECT_TRUE(image.hasPixelPadding());
    EXPECT_EQ(image.getPixelPaddingValue(), 63536);
}

// Attaching a second file replaces the modality table, which becomes null if the new file has
// none. The VOI list and its function stay when the new file brings no list of its own.
TEST(ImageInfoDicomTest, LookUpTablesAndASecondFileKeepingTheVoiList) {
    Opened luts("luts");
    Opened ct("ct");
    ASSERT_TRUE(luts.file && ct.file);
    ImageInfo image(nullptr, false, 0);
    imagerec::setDicom(image, luts.file);
    ASSERT_NE(image.getModalityLut(), nullptr);
    EXPECT_EQ(image.getModalityLut()->getExplanation(), "modality");
    ASSERT_NE(image.getVoiLutList(), nullptr);
    ASSERT_EQ(image.getVoiLutList()->size(), 2u);
    EXPECT_EQ((*image.getVoiLutList())[0]->getBits(), 12);
    EXPECT_EQ((*image.getVoiLutList())[1]->getFirstMapped(), 100);
    EXPECT_NE(image.getVoiLutControl(), nullptr);
    EXPECT_EQ(image.getChosenVoiLut(), -2);
    EXPECT_EQ(image.getVoiLutFunction(), 1);
    // One reference belongs to luts.hold and the other to the record.
    EXPECT_EQ(luts.file->getReferenceCount(), 2);

    const OpacityList* list = image.getVoiLutList();
    imagerec::setDicom(image, ct.file);
    // Compares addresses: the list must be the very same object and not a copy, so pointers to it
    // taken earlier remain usable across the change of file.
    EXPECT_EQ(image.getVoiLutList(), list);
    EXPECT_EQ(image.getVoiLutList()->size(), 2u);
    EXPECT_EQ(image.getModalityLut(), nullptr);
    EXPECT_EQ(image.getVoiLutFunction(), 1);
    // The record has given up its reference to the first file, and only luts.hold is left. The
    // second file has gained one in exchange.
    EXPECT_EQ(luts.file->getReferenceCount(), 1);
    EXPECT_EQ(ct.file->getReferenceCount(), 2);
    EXPECT_EQ(image.getDicom(), ct.file);

    // Releasing drops the record's reference and clears its pointer, but the file lives on through
    // ct.hold.
    image.releaseDicom();
    EXPECT_EQ(ct.file->getReferenceCount(), 1);
    EXPECT_EQ(image.getDicom(), nullptr);
}

TEST(ImageInfoDicomTest, ShutterFromTheDataSet) {
    const struct {
        const char* fixture;
        const char* shape;
    } cases[] = {{"shutter_rect", "rectangular"},
                 {"shutter_circle", "circular"},
                 {"shutter_poly", "polygonal"},
                 {"ct", nullptr}};
    for (const auto& c : cases) {
        const auto image = record(c.fixture);
        ASSERT_TRUE(image);
        // A null shape marks a file without shutter elements: the record must then hold no shutter
        // object at all, rather than an empty one.
        if (!c.shape) {
            EXPECT_EQ(image->getDisplayShutter(), nullptr);
            continue;
        }
        ASSERT_NE(image->getDisplayShutter(), nullptr) << c.fixture;
        EXPECT_STREQ(image->getDisplayShutter()->getShapeName(), c.shape);
        EXPECT_TRUE(image->getDisplayShutter()->isValid()) << c.fixture;
    }
}

TEST(ImageInfoDicomTest, ResetFromDicomRebuildsTheAttributeHeader) {
    Opened ct("ct");
    ImageInfo image(nullptr, false, 0);
    // Set before the reset as a marker. If the rebuild took the window from the file as well, this
    // 1 would be overwritten.
    image.setAttribute(ImageAttribute::WindowWidth, "1");
    imagerec::resetFromDicom(image, ct.file);
    EXPECT_TRUE(image.isRebuiltFromFile());
    // The rebuild works on the header made from attributes and creates no file header here, so
    // code that wants the position after a reset has to ask getAttributeHeader().
    EXPECT_EQ(image.getFileHeader(), nullptr);
    ASSERT_NE(image.getAttributeHeader(), nullptr);
    // The rebuild keeps the attribute window but takes position and orientation.
    EXPECT_DOUBLE_EQ(image.getAttributeHeader()->windowWidth, 1);
    EXPECT_TRUE(image.getAttributeHeader()->positionValid);
    EXPECT_EQ(image.getAttributeHeader()->planeKind, ImageHeader::kAxial);
    // Attaching the file the record holds again keeps one reference.
    imagerec::setDicom(image, ct.file);
    // An ordinary attachment ends the rebuilt state, even though the file is the same one.
    EXPECT_FALSE(image.isRebuiltFromFile());
    EXPECT_EQ(ct.file->getReferenceCount(), 2);
    // Attaching the same file once more must not add a reference, or the single releaseDicom()
    // below would leave the count at 2.
    imagerec::setDicom(image, ct.file);
    EXPECT_EQ(ct.file->getReferenceCount(), 2);
    image.releaseDicom();
    EXPECT_EQ(ct.file->getReferenceCount(), 1);
}

// A single converter call on a file of three frames fills the series with three images, although
// the test creates only the first one itself.
TEST(ImageInfoDicomTest, ConverterAddsTheImageAndItsFramesToTheSeries) {
    Opened mf("mf_offset");
    StudyInfo study(kSourceRegistered);
    auto* series = new SeriesInfo(&study, false);
    study.addChild(series);
    ImageDicomConvUtil::toSeriesInfo(*mf.file, *series);
    auto* image = new ImageInfo(&study, false, 0);
    ImageDicomConvUtil::toImageInfo(*mf.file, series, *image, false);
    ASSERT_EQ(series->getImageCount(), 3);
    for (int n = 0; n < 3; ++n) {
        EXPECT_EQ(series->getImage(static_cast<unsigned>(n))->getFrameNumber(), n);
        // The first frame leaves its attribute empty, while getFrameNumber() gives 0. The others
        // carry their number as text, so code that reads the attribute has to take empty as frame
        // 0.
        EXPECT_EQ(series->getImage(static_cast<unsigned>(n))->getAttribute(ImageAttribute::FrameNumber),
                  n ? std::to_string(n) : "");
        EXPECT_EQ(series->getImage(static_cast<unsigned>(n))->getAttribute(ImageAttribute::SeriesInstanceUid),
                  "2.25.2");
    }
    EXPECT_EQ(image->getFrameCount(), 3);
    EXPECT_EQ(image->getAttribute(ImageAttribute::Field61), "Axial 5mm");
    EXPECT_EQ(image->getAttribute(ImageAttribute::SeriesNumber), "3");
    EXPECT_EQ(series->getValue(SeriesColumn::SliceThickness), "5 mm");
    EXPECT_EQ(series->getValue(SeriesColumn::SeriesTime), "123000");
}

// Only a number above zero replaces the column, written without trailing zeros and with its unit:
// "2.50" gives "2.5 mm", while 0.125 keeps its three decimals.
TEST(ImageInfoDicomTest, SliceThicknessColumnOfTheSeries) {
    const struct {
        const char* thickness;
        const char* column;
    } cases[] = {{"2.50", "2.5 mm"}, {"0", "kept"}, {"", "kept"}, {"0.125", "0.125 mm"}, {"x", "kept"}};
    for (const auto& c : cases) {
        SFDicomFile file(nullptr);
        file.setString(0x0018, 0x0050, "DS", c.thickness);
        SeriesInfo series(nullptr, false);
        // A marker in place of an earlier value. Zero, empty and unreadable thicknesses must leave
        // it alone instead of clearing the column.
        series.setValue(SeriesColumn::SliceThickness, "kept");
        ImageDicomConvUtil::toSeriesInfo(file, series);
        EXPECT_EQ(series.getValue(SeriesColumn::SliceThickness), c.column) << c.thickness;
    }
}

// (0020,0037) fills the attribute as long as (0020,0035) is absent; once both are there,
// (0020,0035) wins.
TEST(ImageInfoDicomTest, OrientationAttributeFallsBackToPatientOrientation) {
    SFDicomFile file(nullptr);
    file.setString(0x0020, 0x0037, "DS", "1\\0\\0\\0\\1\\0");
    ImageInfo image(nullptr, false, 0);
    ImageDicomConvUtil::toImageInfo(file, nullptr, image, true);
    EXPECT_EQ(image.getAttribute(ImageAttribute::ImageOrientation), "1\\0\\0\\0\\1\\0");
    // The data set has no Number of Frames, and the count must then be 1, not 0.
    EXPECT_EQ(image.getFrameCount(), 1);
    file.setString(0x0020, 0x0035, "DS", "0\\1\\0\\0\\0\\-1");
    // Runs on the same image again, so the converter must overwrite the orientation it stored the
    // first time.
    ImageDicomConvUtil::toImageInfo(file, nullptr, image, true);
    EXPECT_EQ(image.getAttribute(ImageAttribute::ImageOrientation), "0\\1\\0\\0\\0\\-1");
}

} // namespace

namespace {

// DCMTK on Debian cannot decode ISO 2022 IR 87, so Python's iso2022_jp is the reference here.
TEST(ImageInfoDicomTest, JisTextsAgreeWithPython) {
    const std::string texts[] = {"頭部CT", "ヤマダ タロウ", "胸部 単純"};
    // The encoded texts come back as hex digits, because they contain escape bytes that might not
    // survive as plain output.
    const std::vector<std::string> encoded =
        kytest::pythonForEach("out = b.decode('utf-8').encode('iso2022_jp').hex()",
                              std::vector<std::string>(std::begin(texts), std::end(texts)));
    kytest::TempDir dir;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        std::string bytes;
        // Two digits make one byte; the test on j + 1 keeps the loop from reading half a pair at
        // the end.
        for (std::size_t j = 0; j + 1 < encoded[i].size(); j += 2)
            bytes.push_back(static_cast<char>(std::stoi(encoded[i].substr(j, 2), nullptr, 16)));
        // The character set has an empty first value, which stands for the default repertoire, and
        // ISO 2022 IR 87 as second, reached through escape sequences in the text. The encoded
        // bytes go into the dump as they are.
        const std::string dump = "(0008,0005) CS [\\ISO 2022 IR 87]\n(0008,1030) LO [" + bytes +
                                 "]\n(0008,103e) LO [" + bytes + "]\n";
        const std::string name = "jis" + std::to_string(i) + ".dcm";
        ASSERT_TRUE(dicomfix::makeFromDump(dir, dump, name));
        const DicomFileRef file = imagerecfix::open(dir.file(name));
        ASSERT_TRUE(file);
        ImageInfo image(nullptr, false, 0);
        ImageDicomConvUtil::toImageInfo(*file, nullptr, image, true);
        // Decoding the bytes back first proves that the fixture holds the intended text, so a
        // later mismatch points to the record's own decoding.
        const std::string decoded = kytest::pythonForEach("out = b.decode('iso2022_jp')", {bytes}).at(0);
        EXPECT_EQ(decoded, texts[i]);
        EXPECT_EQ(image.getAttribute(ImageAttribute::StudyDescription), decoded);
        EXPECT_EQ(image.getAttribute(ImageAttribute::SeriesDescription), decoded);
    }
}

} // namespace

namespace {

// Files cut short anywhere: whatever part of the data set the reader keeps, the record reads
// it without going out of bounds (the sanitizer build watches this).
TEST(ImageInfoDicomTest, TruncatedFilesAreReadWithinBounds) {
    ASSERT_TRUE(corpus().made);
    kytest::TempDir dir;
    for (const char* name : {"enhanced", "nm", "luts", "ftv", "dx_teeth", "mg", "shutter_poly", "b_un"}) {
        const std::string bytes = kytest::readFile(corpus().path(name));
        ASSERT_FALSE(bytes.empty()) << name;
        int read = 0;
        // Starts beyond the 128-byte preamble and the 4-byte prefix. The odd step makes the cuts
        // fall on odd and even offsets alike, within tags, lengths and values.
        for (std::size_t cut = 200; cut < bytes.size(); cut += 37) {
            const std::string path = dir.file(name + std::to_string(cut) + ".dcm");
            kytest::writeFile(path, bytes.substr(0, cut));
            const DicomFileRef file(std::make_unique<SFDicomFile>(dicomfix::dictionary()));
            // The result is not checked, because opening a cut file may fail. The record is filled
            // from whatever elements were kept, and that is the case under test.
            file->open(path, false, nullptr, nullptr, nullptr);
            // Several frame numbers, up to 5, so that indexes into shortened vectors and sequences
            // are also tried past their end.
            for (int frame : {0, 1, 2, 5}) {
                ImageInfo image(nullptr, false, 0);
                ImageDicomConvUtil::toImageInfo(*file, nullptr, image, true);
                // Set before the file is attached, so that the header is read for this frame.
                image.setAttribute(ImageAttribute::FrameNumber, std::to_string(frame));
                imagerec::setDicom(image, file.get());
                imagerec::resetFromDicom(image, file.get());
                read += image.getFileHeader() != nullptr;
            }
        }
        // Guards against an empty success: for each fixture, at least one cut must have left
        // enough data for a file header.
        EXPECT_GT(read, 0) << name;
    }
}

} // namespace
