/*
 * Checks what an annotation's base state looks like once stored, in three forms: INI keys, XML
 * elements and DICOM graphic items. An annotation is given distinctive values and written to a
 * store, and the result is then either loaded into a second object or handed to an independent
 * reader such as Python's configparser, xmllint, dcmdump or dcmpschk. Other cases feed the loader
 * missing, out-of-range or oversized values and check what it puts in their place. The INI cases
 * share one section name, and the locale case switches the process-wide numeric locale for the
 * length of one callback.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>

#include "annot/AntObject.h"
#include "annot/TestAnt.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFileManager.h"
#include "core/streams/MemZubStream.h"
#include "core/streams/XMLGroup.h"
#include "dicom/SFDicomFile.h"
#include "dicom/SFElementSQ.h"
#include "dicom/Tags.h"
#include "support/DcmDump.h"
#include "support/DicomFixtures.h"
#include "support/TestSupport.h"

using annottest::TestAnt;
namespace gfx = platform::gfx;

namespace {

const std::string kSection = "ANT:1";

/// Sets every base field away from its default.
void fill(TestAnt& ant) {
    AntStyle style;
    style.color = gfx::makeRgb(10, 20, 30);
    style.qlvColor = gfx::makeRgb(40, 50, 60);
    style.drawType = 2;
    style.lineWidth = 3;
    style.fontSize = 140;
    style.fill = true;
    style.rate = 1.5;
    style.jscale = 1.25;
    ant.setStyle(style);
    // The three rates differ (1.5 from the style, 2.5 and 0.5 here), so a loader or writer that
    // swapped two of them would be caught.
    ant.m_wRate = 2.5;
    ant.m_fRate = 0.5;
    ant.setCaption("first\nsecond\tend");
    // Halves and a fraction are chosen to show the rounding on save: 12.5 becomes 13, -3.5 becomes
    // -4 (half away from zero) and -44.6 becomes -45.
    ant.setCenter(12.5, -3.5);
    ant.setDegree(-44.6);
    ant.m_resultOffset = {7, -9};
    ant.setUserId("doctor");
}

std::string saved(const AntObject& ant) {
    IniFileManager ini;
    ant.saveIni(ini, kSection);
    return ini.toString();
}

// Saves and loads through the same in-memory IniFileManager, so no text is parsed here. Quoting
// and blank handling, which depend on the parser, are covered by the caption test that goes
// through toString and parseText.
TEST(AntObjectIni, BaseKeysRoundTrip) {
    TestAnt source;
    fill(source);
    IniFileManager ini;
    source.saveIni(ini, kSection);
    TestAnt read;
    ASSERT_TRUE(read.loadIni(ini, kSection));
    EXPECT_TRUE(read.isLoaded());
    EXPECT_EQ(read.getColor(), source.getColor());
    EXPECT_EQ(read.getQlvColor(), source.getQlvColor());
    EXPECT_EQ(read.getDrawType(), 2);
    EXPECT_EQ(read.getStoredLineWidth(), 3);
    EXPECT_EQ(read.getStoredFontSize(), 140);
    EXPECT_TRUE(read.isFilled());
    EXPECT_DOUBLE_EQ(read.getRate(), 1.5);
    EXPECT_DOUBLE_EQ(read.getJScale(), 1.25);
    EXPECT_DOUBLE_EQ(read.getWRate(), 2.5);
    EXPECT_DOUBLE_EQ(read.getFRate(), 0.5);
    EXPECT_EQ(read.getCaption(), "first\nsecond\tend");
    // Centre and turn come back whole: they are written rounded.
    EXPECT_DOUBLE_EQ(read.getCenterD().x, 13);
    EXPECT_DOUBLE_EQ(read.getCenterD().y, -4);
    EXPECT_DOUBLE_EQ(read.getDegree(), -45);
    EXPECT_EQ(read.getResultOffset(), (gfx::Point{7, -9}));
    EXPECT_FALSE(read.isResultLeave());
    // "USERID" belongs to the set's loader, which hands it to the factory.
    EXPECT_EQ(read.getUserId(), "");
    EXPECT_EQ(ini.getString(kSection, "USERID", ""), "doctor");
}

TEST(AntObjectIni, KeysAreWrittenInOrderAndConfigParserReadsThem) {
    util::loadMessageTable("ja");
    TestAnt ant;
    fill(ant);
    ant.setCaption("所見\r\nあり\t確認"); // a Japanese caption with a line break and a tab
    const std::string text = saved(ant);
    // configparser acts as a second opinion on the format. Strict mode rejects a key written
    // twice, switching interpolation off keeps "%CR%" from being read as a reference, and the
    // identity optionxform keeps key names in upper case. A character that cp932 cannot hold
    // raises an exception, which shows up as a non-zero exit code.
    const kytest::RunResult r = kytest::runPython(R"(
import configparser, sys
text = sys.stdin.buffer.read().decode('utf-8')
text.encode('cp932')  # the .at5 store writes it in cp932
p = configparser.ConfigParser(interpolation=None, delimiters=('=',), strict=True)
p.optionxform = str
p.read_string(text)
s = p['ANT:1']
print(','.join(s.keys()))
print(s['CAPTION'])
)",
                                                  text);
    ASSERT_EQ(r.exitCode, 0) << r.err << text;
    // The key order is part of the expectation, so a new or moved key has to be entered here too.
    // RESULTPOS appears because fill sets a non-zero offset without the leave flag. The CR LF pair
    // in the caption comes out as a single %CR%.
    EXPECT_EQ(r.out,
              "RATE,JSCALE,RESULTPOS,COLOR,QLV_COLOR,DRAWTYPE,LINEWIDTH,W_RATE,FONTSIZE,F_RATE,CAPTION,"
              "FILL,OBJ_CENTER,OBJ_DEGREE,USERID,UNIT_DISTANCE,UNIT_AREA\n"
              "所見%CR%あり%TAB%確認\n");
}

// The writer adds outer quotes just where the reader would otherwise eat part of the caption. For
// example, "quoted" with its own quotes is written with a second pair, the reader strips the outer
// one, and the original pair survives. A lone quote at one end forms no pair and stays bare, and a
// leading tab is already hidden inside %TAB%.
TEST(AntObjectIni, CaptionsReadBackAsTypedThroughTheWrittenText) {
    // The reader drops leading blanks and one pair of outer quotes; other text stays bare.
    const struct {
        std::string caption;
        std::string written;
    } cases[] = {
        {"  two blanks", "\"  two blanks\""},
        {"\"quoted\"", "\"\"quoted\"\""},
        {"\"\"", "\"\"\"\""},
        {" \"both\" ", "\" \"both\" \""},
        {"\"half", "\"half"},
        {"ends \"", "ends \""},
        {"trailing  ", "trailing  "},
        {"plain", "plain"},
        {"\tlead tab", "%TAB%lead tab"},
    };
    for (const auto& c : cases) {
        TestAnt ant;
        ant.setCaption(c.caption);
        IniFileManager written;
        ant.saveIni(written, kSection);
        const std::string text = written.toString();
        const std::size_t at = text.find("CAPTION=");
        ASSERT_NE(at, std::string::npos) << c.caption;
        const std::size_t from = at + std::string("CAPTION=").size();
        // Takes the raw value up to the line end, before any parser has touched it. If no line end
        // follows, the count derived from npos is still larger than the rest, so substr runs to
        // the end of the text.
        EXPECT_EQ(text.substr(from, text.find_first_of("\r\n", from) - from), c.written) << c.caption;
        IniFileManager reread;
        // Parsing the text into a fresh manager brings the reader's stripping of blanks and quotes
        // into play; loading from the manager that was written would bypass it.
        reread.parseText(text.data(), static_cast<int>(text.size()));
        TestAnt read;
        ASSERT_TRUE(read.loadIni(reread, kSection));
        EXPECT_EQ(read.getCaption(), c.caption);
    }
}

// Pins the literal spelling of the values, which a round trip cannot do: a writer and a loader
// that changed together would still agree with each other while older files became unreadable.
TEST(AntObjectIni, ValueForms) {
    IniFileManager ini;
    TestAnt ant;
    fill(ant);
    ant.saveIni(ini, kSection);
    EXPECT_EQ(ini.getString(kSection, "COLOR", ""), "10,20,30");
    EXPECT_EQ(ini.getString(kSection, "RATE", ""), "1.5");
    EXPECT_EQ(ini.getString(kSection, "OBJ_CENTER", ""), "13,-4");
    EXPECT_EQ(ini.getString(kSection, "OBJ_DEGREE", ""), "-45");
    EXPECT_EQ(ini.getString(kSection, "FILL", ""), "true");
    EXPECT_EQ(ini.getString(kSection, "CAPTION", ""), "first%CR%second%TAB%end");
}

// The leave flag picks the key for the offset, RESULTPOINT when set and RESULTPOS when not. A zero
// offset writes neither, and then the flag is not stored either, so a leave flag on a zero offset
// does not survive saving.
TEST(AntObjectIni, ResultPlacementKeys) {
    const struct {
        gfx::Point offset;
        bool leave;
        const char* written;
        const char* absent;
    } cases[] = {
        {{0, 0}, false, nullptr, "RESULTPOS"},
        {{0, 0}, true, nullptr, "RESULTPOINT"},
        {{5, 6}, false, "RESULTPOS", "RESULTPOINT"},
        {{5, 6}, true, "RESULTPOINT", "RESULTPOS"},
    };
    for (const auto& c : cases) {
        TestAnt ant;
        ant.m_resultOffset = c.offset;
        ant.m_resultLeave = c.leave;
        IniFileManager ini;
        ant.saveIni(ini, kSection);
        // Each row names the key that must be missing. For the zero offsets that is the very key
        // the row's flag would have picked.
        EXPECT_FALSE(ini.hasKey(kSection, c.absent));
        if (!c.written) {
            EXPECT_FALSE(ini.hasKey(kSection, "RESULTLEAVE"));
            continue;
        }
        EXPECT_EQ(ini.getString(kSection, c.written, ""), "5,6");
        EXPECT_EQ(ini.hasKey(kSection, "RESULTLEAVE"), c.leave);
        TestAnt read;
        read.loadIni(ini, kSection);
        EXPECT_EQ(read.getResultOffset(), c.offset);
        EXPECT_EQ(read.isResultLeave(), c.leave);
    }
}

TEST(AntObjectIni, EmptySectionAndTextFallback) {
    IniFileManager ini;
    TestAnt empty;
    // Loading from a section that does not exist still succeeds and falls back to the loader's own
    // defaults. These are not the constructor's: a missing COLOR gives white, while a newly made
    // object is green (0, 220, 0).
    ASSERT_TRUE(empty.loadIni(ini, kSection));
    EXPECT_EQ(empty.getColor(), gfx::makeRgb(255, 255, 255));
    EXPECT_EQ(empty.getQlvColor(), gfx::makeRgb(255, 255, 255));
    EXPECT_EQ(empty.getCenterInt(), (gfx::Point{0, 0}));
    EXPECT_EQ(empty.getStoredFontSize(), 120);

    // TEXT is read as the caption when CAPTION is missing, with the same %CR% decoding. Once both
    // keys are present CAPTION wins, and loading again into the same object replaces the earlier
    // caption.
    ini.setString(kSection, "TEXT", "old%CR%caption");
    TestAnt old;
    old.loadIni(ini, kSection);
    EXPECT_EQ(old.getCaption(), "old\ncaption");
    ini.setString(kSection, "CAPTION", "new");
    old.loadIni(ini, kSection);
    EXPECT_EQ(old.getCaption(), "new");

    ini.setString(kSection, "COLOR", "300,0,0"); // out of range: the default, nothing raised
    old.loadIni(ini, kSection);
    // A component out of range discards the whole colour. Clamping would have given (255, 0, 0)
    // instead of white.
    EXPECT_EQ(old.getColor(), gfx::makeRgb(255, 255, 255));
}

// A rate is used as a divisor, so zero, negative, infinite and NaN values are replaced by 1. The
// text 1e999 is too large for a double and ends up the same way. The two rates without a key in
// each case must read 1 as well.
TEST(AntObjectIni, NumbersFromFilesThatWouldBreakTheDrawingAreTamed) {
    const struct {
        const char* key;
        const char* value;
    } rates[] = {{"RATE", "0"},   {"RATE", "-2"},       {"RATE", "inf"},    {"RATE", "nan"},
                 {"W_RATE", "0"}, {"F_RATE", "-1e308"}, {"W_RATE", "1e999"}};
    for (const auto& c : rates) {
        IniFileManager ini;
        ini.setString(kSection, c.key, c.value);
        TestAnt ant;
        ant.loadIni(ini, kSection);
        EXPECT_DOUBLE_EQ(ant.getRate(), 1.0) << c.key << "=" << c.value;
        EXPECT_DOUBLE_EQ(ant.getWRate(), 1.0) << c.key << "=" << c.value;
        EXPECT_DOUBLE_EQ(ant.getFRate(), 1.0) << c.key << "=" << c.value;
    }
    IniFileManager ini;
    // An infinite magnification falls back to 0, the value a new object has when none is recorded.
    // The angle 1e300 is finite, so it is not reset but brought into the range above -180 up to
    // 180; the test checks the range, not the exact result.
    ini.setString(kSection, "JSCALE", "inf");
    ini.setString(kSection, "OBJ_DEGREE", "1e300");
    ini.setString(kSection, "LINEWIDTH", "-2147483648");
    ini.setString(kSection, "FONTSIZE", "2147483647");
    TestAnt ant;
    ant.loadIni(ini, kSection);
    EXPECT_DOUBLE_EQ(ant.getJScale(), 0);
    EXPECT_GT(ant.getDegree(), -180);
    EXPECT_LE(ant.getDegree(), 180);
    // Zoom 4 would push the largest font size far beyond int, and the line width INT_MIN has no
    // positive counterpart. Both must stop at kMaxDeviceSize. The font height is negative because
    // LOGFONT takes a negative lfHeight as character height.
    auto image = annottest::imageAt(4.0);
    EXPECT_EQ(ant.getLineWidth(image.get()), AntObject::kMaxDeviceSize);
    EXPECT_EQ(ant.getFont(image.get())->lfHeight, -AntObject::kMaxDeviceSize);
}

TEST(AntObjectIni, PointListsFromFilesAreCutToWhatHandleCodesAddress) {
    // A handle code has 16 bits for the point number, which gives 65536 distinct points from 0 to
    // 65535. Of 70000 points the last 4464 are dropped and the call returns true; a second call
    // finds nothing to cut and returns false.
    std::vector<gfx::Point> points(70000);
    EXPECT_TRUE(AntObject::limitPointList(points, kSection));
    EXPECT_EQ(points.size(), 65536u);
    EXPECT_FALSE(AntObject::limitPointList(points, kSection));
}

/// Runs the body under a German LC_NUMERIC, where "%g" writes a decimal comma.
bool withGermanNumbers(const std::function<void()>& body) {
    // The compiled locale is kept between runs; it is made aside and moved in whole, so that a
    // suite running beside this one never reads a half-made one.
    const std::string folder = std::filesystem::temp_directory_path() / "ky-annot-locale";
    std::filesystem::create_directories(folder);
    // Compiling a locale is slow, so an existing one is used as it is. Exit code 1 from localedef
    // is accepted because it means warnings with the output still written; higher codes mean there
    // is no usable result.
    if (!std::filesystem::exists(folder + "/de_DE.UTF-8")) {
        const kytest::TempDir scratch;
        if (kytest::run({"localedef", "-i", "de_DE", "-f", "UTF-8", scratch.file("de_DE.UTF-8")}).exitCode >
            1) {
            return false;
        }
        std::error_code taken; // another suite may have moved its own in first
        // The error_code overload keeps a lost race from throwing, and the code itself is not
        // looked at. Whether a usable locale is in place is decided by setlocale below.
        std::filesystem::rename(scratch.file("de_DE.UTF-8"), folder + "/de_DE.UTF-8", taken);
    }
    // glibc looks for compiled locales in LOCPATH, so this has to be set before setlocale is asked
    // for the German one.
    setenv("LOCPATH", folder.c_str(), 1);
    // The name is copied into a string because the buffer that setlocale returns may be
    // overwritten by the next call.
    const std::string old = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
        return false;
    }
    body();
    std::setlocale(LC_NUMERIC, old.c_str());
    return true;
}

TEST(AntObjectIni, NumbersAreWrittenWithAPointWhateverTheLocale) {
    std::string text;
    std::string xml;
    // The lambda returns void, as ASSERT macros require. A failed ASSERT leaves just the lambda,
    // so withGermanNumbers still restores the old locale. The texts are captured by reference and
    // compared after that.
    const bool ran = withGermanNumbers([&] {
        char probe[16];
        std::snprintf(probe, sizeof probe, "%g", 1.5);
        ASSERT_STREQ(probe, "1,5"); // the locale is in force
        TestAnt ant;
        fill(ant);
        text = saved(ant);
        MemZubStream stream;
        ant.writeXml(stream);
        xml.assign(reinterpret_cast<const char*>(stream.getData()), stream.getWritePosition());
    });
    if (!ran) {
        GTEST_SKIP() << "no German locale can be made here";
    }
    // Searching for RATE=1.5 cannot match inside W_RATE or F_RATE, because fill gives those 2.5
    // and 0.5.
    EXPECT_NE(text.find("RATE=1.5\n"), std::string::npos) << text;
    EXPECT_NE(text.find("W_RATE=2.5\n"), std::string::npos) << text;
    EXPECT_NE(xml.find("<rate>1.5</rate>"), std::string::npos) << xml;
}

TEST(AntObjectXml, BaseElementsInARootPassXmllint) {
    TestAnt ant;
    fill(ant);
    ant.setCaption("a < b & \"c\"");
    MemZubStream stream;
    {
        // writeXml emits a run of sibling elements without a parent, so the test supplies the root
        // and the annotation element. The inner scope matters: both groups must be destroyed,
        // inner one first, before the stream is read, or the closing tags would be missing.
        XMLGroup root(&stream, "annotations");
        XMLGroup object(&stream, "annotation", " type=\"line\"");
        ant.writeXml(stream);
    }
    const std::string xml(reinterpret_cast<const char*>(stream.getData()), stream.getWritePosition());
    const kytest::TempDir folder;
    const std::string path = folder.file("ky-annot-base.xml");
    kytest::writeFile(path, xml);
    const kytest::RunResult lint = kytest::run({"xmllint", "--noout", path});
    EXPECT_EQ(lint.exitCode, 0) << lint.err << xml;
    // A second parser confirms that the escaped caption decodes to the typed text. The element
    // order differs from that of the INI keys, with rate and jscale after fill, and there is no
    // element for the user id.
    const kytest::RunResult order = kytest::runPython(R"(
import sys, xml.etree.ElementTree as ET
root = ET.fromstring(sys.stdin.read())
print(','.join(e.tag for e in root[0]))
print(root[0].find('caption').text)
)",
                                                      xml);
    EXPECT_EQ(order.out,
              "resultOffset,color,drawtype,linewidth,w_rate,fontsize,f_rate,fill,rate,jscale,caption,"
              "obj_center,obj_degree\na < b & \"c\"\n");
}

TEST(AntObjectGraphic, ItemsAsDcmdumpReadsThem) {
    TestAnt ant;
    // Stored coordinates are divided by the rate to get image pixels. At rate 2 the segment end
    // (30, 40) becomes 15\20, and the 40 by 20 ellipse box becomes 20 by 10, with axes 0\5 to 20\5
    // and 10\0 to 10\10.
    ant.m_rate = 2;
    SFDicomFile file(dicomfix::dictionary());
    file.setTransferSyntax(1, 0);
    file.setString(0x0008, 0x0016, "UI", "1.2.840.10008.5.1.4.1.1.11.1");
    file.setString(0x0008, 0x0018, "UI", "1.2.3.4.5");
    ant.writeGraphic(file);
    const kytest::TempDir folder;
    const std::string path = folder.file("ky-annot-graphic.dcm");
    ASSERT_TRUE(file.save(path, false));
    const std::string dump = dcmdump::run(path, {"+P", "0070,0009", "+P", "0070,0008", "+P", "0070,0021"});
    // The segment (10, 20)-(30, 40) at rate 2, as column and row pairs.
    EXPECT_NE(dump.find("(0070,0022) FL 5\\10\\15\\20"), std::string::npos) << dump;
    // A closed polyline repeats its first point at the end, so three corners give four points and
    // the data ends with 1\2 again.
    EXPECT_NE(dump.find("(0070,0022) FL 1\\2\\3\\4\\5\\6\\1\\2"), std::string::npos) << dump;
    // The ellipse box (0, 0, 40, 20): the major axis across, then the minor one.
    EXPECT_NE(dump.find("(0070,0022) FL 0\\5\\20\\5\\10\\0\\10\\10"), std::string::npos) << dump;
    EXPECT_NE(dump.find("(0070,0021) US 4"), std::string::npos) << dump; // three closed points
    EXPECT_NE(dump.find("(0070,0014) FL 4\\3"), std::string::npos) << dump;
    EXPECT_NE(dump.find("[CENTER]"), std::string::npos) << dump;
    EXPECT_NE(dump.find("[note]"), std::string::npos) << dump;
    // The empty list added nothing: three graphic items, one text item.
    const std::string all = dcmdump::run(path, {});
    // Counts Graphic Type elements. A graphic object carries one and a text object has none, so
    // the number equals that of the graphic items.
    std::size_t items = 0;
    for (std::size_t at = all.find("(0070,0023)"); at != std::string::npos;
         at = all.find("(0070,0023)", at + 1)) {
        ++items;
    }
    EXPECT_EQ(items, 3u) << all;
}

/// Writes every kind of graphic and text item the annotations make.
class EveryGraphic : public TestAnt {
public:
    // The base class items come first and the remaining shapes are added after them. The
    // coordinates given here stay below 16, so at the rate of 2 used by the test they fall inside
    // the 8 by 8 image.
    void writeGraphic(SFElementSet& set) const override {
        TestAnt::writeGraphic(set);
        addRectGraphic(set, {4, 4, 12, 10});
        addCircleGraphic(set, {8, 8}, {12, 8});
        addPointGraphic(set, 3.5, 6.25);
        addPolylineGraphic(set, {{1, 1}, {7, 2}, {3, 9}}, false);
        addTextGraphic(set, {2, 2}, "left", 0);
        addTextGraphic(set, {14, 2}, "right", 1);
    }
};

/// dcmpschk's verdict on a presentation state that dcmpsmk made for an 8 × 8 monochrome image, with
/// the annotation's items put into one Graphic Annotation item on a declared layer; spoil
/// changes the items before saving.
std::string checkedByDcmpschk(const AntObject& ant, const std::function<void(SFElementSet&)>& spoil) {
    const kytest::TempDir dir;
    // 64 bytes match 8 rows by 8 columns at one byte per pixel, as the dump below declares.
    kytest::writeFile(dir.file("pixels.raw"), std::string(64, '\x40'));
    const std::string image = "(0008,0016) UI =SecondaryCaptureImageStorage\n"
                              "(0008,0018) UI [2.25.44]\n"
                              "(0020,000d) UI [2.25.45]\n"
                              "(0020,000e) UI [2.25.46]\n"
                              "(0028,0002) US 1\n"
                              "(0028,0004) CS [MONOCHROME2]\n"
                              "(0028,0010) US 8\n"
                              "(0028,0011) US 8\n"
                              "(0028,0100) US 8\n"
                              "(0028,0101) US 8\n"
                              "(0028,0102) US 7\n"
                              "(0028,0103) US 0\n"
                              "(7fe0,0010) OB =" +
                              dir.file("pixels.raw") + "\n";
    if (!dicomfix::makeFromDump(dir, image, "image.dcm")) {
        // Each early return hands back a short reason in place of the verdict. None of them
        // contains "Test passed", so the caller's check fails and prints the reason.
        return "no image";
    }
    const std::string made = dir.file("ps-made.dcm");
    const kytest::RunResult mk = kytest::run({"dcmpsmk", dir.file("image.dcm"), made});
    if (mk.exitCode != 0) {
        return "dcmpsmk: " + mk.err;
    }
    SFDicomFile file(dicomfix::dictionary());
    if (!file.open(made, false, nullptr, nullptr, nullptr)) {
        return "unreadable";
    }
    constexpr const char* kLayer = "ANNOTATION";
    // An annotation refers to its layer by name, and that name has to be declared in the Graphic
    // Layer Sequence. Using kLayer in both places keeps the two in step.
    SFElementSet* layer = file.createSequence(tags::kGraphicLayerSequence)->addItem();
    layer->setString(tags::kGraphicLayer, kLayer);
    layer->setString(tags::kGraphicLayerOrder, "1");
    SFElementSet* item = file.createSequence(tags::kGraphicAnnotationSequence)->addItem();
    item->setString(tags::kGraphicLayer, kLayer);
    ant.writeGraphic(*item);
    spoil(*item);
    const std::string path = dir.file("ps-ours.dcm");
    if (!file.save(path, false)) {
        return "unsaved";
    }
    const kytest::RunResult check = kytest::run({"dcmpschk", path});
    return check.out + check.err;
}

TEST(AntObjectGraphic, ItemsInAPresentationStatePassDcmpschk) {
    EveryGraphic ant;
    ant.m_rate = 2;
    const std::string verdict = checkedByDcmpschk(ant, [](SFElementSet&) {});
    EXPECT_NE(verdict.find("Test passed"), std::string::npos) << verdict;
    // Nor a warning: dcmpschk passes some items it complains about.
    EXPECT_EQ(verdict.find("presentation state contains"), std::string::npos) << verdict;

    // The check reads our items: one without points (what an empty list would make) fails it.
    const std::string spoiled = checkedByDcmpschk(ant, [](SFElementSet& item) {
        item.getSequenceItem(tags::kGraphicObjectSequence, 1)->removeElement(tags::kGraphicData);
    });
    EXPECT_NE(spoiled.find("presentation state contains a graphic object"), std::string::npos) << spoiled;
}

} // namespace
