// The studies XML export and import on real databases: a seeded installation exported, the file
// checked by xmllint, imported into fresh installations of both kinds, the tables dumped by the
// database shells and the study folders compared file by file.

#include "LocalInstallation.h"

#include "localdb/StudyXmlFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <future>

using kytest::Backend;
using kytest::LocalInstallation;

namespace {

// Exports a seeded installation to one Shift_JIS index.xml with the study files beside it, imports
// that into fresh installations and compares rows and files on both sides. A hand-written index
// then feeds the importer what an export would not contain: odd numbers, unusable UIDs, links,
// broken, oversized or very deep documents, and rows the database refuses. The helpers above the
// tests seed the source, dump tables in a fixed order and compare them field by field. Each import
// test starts with an empty installation, and most check the returned flag together with the rows,
// the folders or the log, because a true answer alone does not say that a study was stored.
const char* const kStudyColumns =
    "Study_Instance_UID,Patient_ID,Patient_Name,Patient_Alphabet,Patient_Kana,Patient_Sex,Patient_Birth_Date,"
    "Patient_Age,Patient_Size,Patient_Weight,Patient_Comment,Study_ID,Study_Date,Study_Time,Study_"
    "Description,"
    "Requesting_Service,Requesting_Physician,Referring_Physician,Reading_Physician,Institution_Name,"
    "Department,"
    "Device_Name,Accession_Number,Other_Name,Modality,Body_Part_Examined,Manufacture,Software_Version,"
    "Station_Name,AE_Title,Reserve1,Reserve2,Reserve3,Reserve4,Reserve5,Create_Date";
// Both sides are dumped with this one list, so fields compare by position. A column missing from
// the list would not be compared at all.
const char* const kImageColumns =
    "Study_Instance_UID,SOP_Instance_UID,Series_Instance_UID,SOP_Class_UID,Modality,Body_Part_Examined,"
    "Study_Description,Series_Description,Protocol_Name,Series_Number,Image_Number,Acquisition_Number,"
    "Scan_Options,Slice_Thickness,Patient_Orientation,Image_Position,Image_Orientation,Repetition_Time,"
    "Echo_Time,Scaning_Sequence,Flip_Angle,Slice_Location,Image_Time,View_Position,View_Modifier,Laterality,"
    "Nipple_Position,Offset_Pos_Row,Offset_Pos_Col,Acquisition_Time,Image_Comments,Pixel_Spacing_Row,"
    "Pixel_Spacing_Col,Window_Level,Window_Width,Number_Of_Frame,Document_Date,Document_Time,Complete_Flag,"
    "Complete_Description,Concept_Code,Concept_Name";

// The form feed is dropped by the export, the emoji and the capital sharp s have no code in code
// page 932, and the fullwidth tilde has one that other tables read differently.
const std::string kComment = "before\fafter \xF0\x9F\x98\x80 \xE1\xBA\x9E \xEF\xBD\x9E"; // 😀 ẞ ～

// Builds the column list and the markers side by side, so two pairs give "(a,b) VALUES (?,?)". The
// values are bound and may hold quotes or any UTF-8, but the table and column names go into the
// statement as they are and have to be plain names.
void insertRow(LocalInstallation& at, const std::string& table,
               const std::vector<std::pair<std::string, std::string>>& values) {
    std::string columns;
    std::string markers;
    std::vector<std::string> params;
    for (const auto& [column, value] : values) {
        columns += (columns.empty() ? "" : ",") + column;
        markers += markers.empty() ? "?" : ",?";
        params.push_back(value);
    }
    at.exec("INSERT INTO " + table + " (" + columns + ") VALUES (" + markers + ")", params);
}

// Plants one study with many fields and one with hardly any, so the export meets both filled and
// NULL columns. Their create dates differ in form as well, which puts their folders at different
// depths.
void seed(LocalInstallation& at) {
    insertRow(at, "LocalStudy",
              {{"Study_Instance_UID", "1.2.392.100"},
               {"Patient_ID", "P1"},
               {"Patient_Name", "山田^太郎"},
               {"Patient_Kana", "ヤマダ^タロウ"},
               {"Patient_Alphabet", "O'Brien & <Sons> \"x\""},
               {"Patient_Comment", kComment},
               {"Patient_Size", "170.5"},
               {"Study_Description", "A_B [c] 100%"},
               {"AE_Title", "AE1"},
               {"Accession_Number", "ACC1"},
               {"Reserve1", "r1"},
               {"Create_Date", "20240305"}});
    // This date has only seven digits, so the study's folder lies directly under the store root,
    // without year and day levels.
    insertRow(at, "LocalStudy",
              {{"Study_Instance_UID", "1.2.392.200"}, {"Patient_Name", "佐藤"}, {"Create_Date", "2024040"}});
    // The numeric columns get positive, negative, fractional and zero values, since databases and
    // shells may print the same number differently.
    const std::vector<std::vector<std::pair<std::string, std::string>>> images = {
        {{"Study_Instance_UID", "1.2.392.100"},
         {"SOP_Instance_UID", "1.2.392.100.1"},
         {"Series_Instance_UID", "1.2.392.100.9"},
         {"Series_Description", "axial & <thin>"},
         {"Nipple_Position", "2"},
         {"Offset_Pos_Row", "0.5"},
         {"Offset_Pos_Col", "12"},
         {"Number_Of_Frame", "3"}},
        {{"Study_Instance_UID", "1.2.392.100"},
         {"SOP_Instance_UID", "1.2.392.100.2"},
         {"Series_Instance_UID", "1.2.392.100.9"},
         {"Nipple_Position", "0"},
         {"Offset_Pos_Row", "-1.25"},
         {"Offset_Pos_Col", "0"},
         {"Number_Of_Frame", "1"}},
        {{"Study_Instance_UID", "1.2.392.200"},
         {"SOP_Instance_UID", "1.2.392.200.1"},
         {"Nipple_Position", "0"},
         {"Offset_Pos_Row", "0"},
         {"Offset_Pos_Col", "0"},
         {"Number_Of_Frame", "1"}},
    };
    for (const auto& image : images) {
        insertRow(at, "LocalImage", image);
    }
    const std::string root = at.db->getStoreRoot();
    // The subfolder makes the export and the import prove that they carry nested files too.
    std::filesystem::create_directories(root + "2024.03/05/1.2.392.100/sub");
    std::filesystem::create_directories(root + "1.2.392.200");
    kytest::writeFile(root + "2024.03/05/1.2.392.100/1.2.392.100.1.dcm", "dicom one");
    kytest::writeFile(root + "2024.03/05/1.2.392.100/1.2.392.100.1.bmp", "thumb");
    kytest::writeFile(root + "2024.03/05/1.2.392.100/sub/note.at5", "[ANT]");
    kytest::writeFile(root + "1.2.392.200/1.2.392.200.1.dcm", "dicom two");
}

// The rows of the imported columns, by key; form feeds dropped when asked (the export drops them).
std::vector<std::string> dump(const LocalInstallation& at, const char* table, const char* columns,
                              const char* key, bool dropFormFeeds = false) {
    // Without the ORDER BY, either database could return the rows in any order and equal tables
    // could seem different.
    auto rows = at.shellRows(std::string("SELECT ") + columns + " FROM " + table + " ORDER BY " + key);
    if (dropFormFeeds) {
        for (auto& row : rows) {
            std::erase(row, '\f');
        }
    }
    return rows;
}

// Field by field; numbers compare by value (the shells print 12.0 and 12).
void expectSameRows(const std::vector<std::string>& expected, const std::vector<std::string>& actual) {
    // A failed ASSERT leaves only this helper, not the test that called it, so the caller goes on
    // with its next check.
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t r = 0; r < expected.size(); ++r) {
        std::vector<std::string> a;
        std::vector<std::string> b;
        util::split(a, expected[r], "|");
        util::split(b, actual[r], "|");
        ASSERT_EQ(a.size(), b.size()) << expected[r] << "\n" << actual[r];
        for (size_t f = 0; f < a.size(); ++f) {
            char* endA = nullptr;
            char* endB = nullptr;
            const double x = std::strtod(a[f].c_str(), &endA);
            const double y = std::strtod(b[f].c_str(), &endB);
            if (!a[f].empty() && !b[f].empty() && *endA == '\0' && *endB == '\0') {
                EXPECT_EQ(x, y) << "row " << r << " field " << f;
            } else {
                EXPECT_EQ(a[f], b[f]) << "row " << r << " field " << f;
            }
        }
    }
}

std::string xpath(const std::string& file, const std::string& expression) {
    const auto r = kytest::run({"xmllint", "--xpath", expression, file});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // One trailing newline of the tool's output is cut off, so that the expected values can be
    // written without it.
    return r.out.ends_with('\n') ? r.out.substr(0, r.out.size() - 1) : r.out;
}

// The pair holds the database to export from and then the one to import into.
class StudyXmlRoundTrip : public testing::TestWithParam<std::pair<Backend, Backend>> {};

} // namespace

TEST_P(StudyXmlRoundTrip, ImportGivesEqualTablesAndFolders) {
    LocalInstallation source(GetParam().first);
    seed(source);
    kytest::TempDir exportDir;
    const std::string index = exportDir.file("index.xml");
    ASSERT_TRUE(source.db->exportAllStudiesXml(index)) << source.logText();

    // A separate XML parser checks that the file is well formed, so the export is not judged by
    // the program's own reader alone.
    const auto lint = kytest::run({"xmllint", "--noout", index});
    EXPECT_EQ(lint.exitCode, 0) << lint.err;
    const std::string a = "/doc/LocalStudy[Study_Instance_UID='1.2.392.100']";
    EXPECT_EQ(xpath(index, "string(" + a + "/Patient_Name)"), "山田^太郎");
    EXPECT_EQ(xpath(index, "string(" + a + "/Patient_Alphabet)"), "O'Brien & <Sons> \"x\"");
    // xmllint reads shift_jis by the JIS table, where 0x8160 is the wave dash, not code page
    // 932's fullwidth tilde.
    EXPECT_EQ(xpath(index, "string(" + a + "/Patient_Comment)"),
              "beforeafter \xF0\x9F\x98\x80 \xE1\xBA\x9E \xE3\x80\x9C");
    // The attribute-like test on the SOP Instance UID picks the image by key, so the order in
    // which images are exported does not matter here.
    EXPECT_EQ(xpath(index, "string(" + a + "/LocalImage[SOP_Instance_UID='1.2.392.100.1']/Offset_Pos_Row)"),
              "0.5");
    // The column was never filled. XPath gives an empty string for an empty element and for an
    // absent one alike, so this line does not tell them apart.
    EXPECT_EQ(xpath(index, "string(" + a + "/Institution_Name)"), "");
    EXPECT_EQ(xpath(index, "count(/doc/LocalStudy)"), "2");
    EXPECT_EQ(xpath(index, "count(" + a + "/LocalImage)"), "2");
    const std::string bytes = kytest::readFile(index);
    // With the start position 0, rfind can only match at the beginning, which makes this a test of
    // the exact first lines, including their CRLF ends.
    EXPECT_EQ(bytes.rfind("<?xml version=\"1.0\" encoding=\"shift_jis\" ?>\r\n<doc>\r\n<LocalStudy>\r\n", 0),
              0u);
    // Both pairs stand the other way round in kStudyColumns: the elements come in an order of
    // their own, by byte value in these two cases, where the capital E of AE_Title sorts before
    // the small c of Accession_Number.
    EXPECT_LT(bytes.find("<AE_Title>"), bytes.find("<Accession_Number>"));
    EXPECT_LT(bytes.find("<Station_Name>"), bytes.find("<Study_Date>"));
    // The export puts each study directly under dicom by its UID. The date levels are gone there
    // and are rebuilt by the import from the create date.
    EXPECT_EQ(kytest::filesBelow(exportDir.file("dicom/1.2.392.100")),
              kytest::filesBelow(source.db->getStoreRoot() + "2024.03/05/1.2.392.100"));
    EXPECT_EQ(kytest::filesBelow(exportDir.file("dicom/1.2.392.200")),
              kytest::filesBelow(source.db->getStoreRoot() + "1.2.392.200"));

    LocalInstallation target(GetParam().second);
    // The form feed is removed from the source's rows only. The target's rows are compared
    // untouched, so they must not contain one.
    const auto studies = dump(source, "LocalStudy", kStudyColumns, "Study_Instance_UID", true);
    const auto images = dump(source, "LocalImage", kImageColumns, "SOP_Instance_UID");
    for (int round = 0; round < 2; ++round) { // the second import updates every row
        ASSERT_TRUE(target.db->importStudiesXml(index)) << target.logText();
        expectSameRows(studies, dump(target, "LocalStudy", kStudyColumns, "Study_Instance_UID"));
        expectSameRows(images, dump(target, "LocalImage", kImageColumns, "SOP_Instance_UID"));
        // The image count is not in the compared columns and is checked here by itself. It must
        // still be 2 and 1 after the second round, so importing again must not add to it.
        EXPECT_EQ(target.shellRows("SELECT Image_Count FROM LocalStudy ORDER BY Study_Instance_UID"),
                  (std::vector<std::string>{"2", "1"}));
        EXPECT_EQ(kytest::filesBelow(target.db->getStoreRoot() + "2024.03/05/1.2.392.100"),
                  kytest::filesBelow(source.db->getStoreRoot() + "2024.03/05/1.2.392.100"));
        EXPECT_EQ(kytest::filesBelow(target.db->getStoreRoot() + "1.2.392.200"),
                  kytest::filesBelow(source.db->getStoreRoot() + "1.2.392.200"));
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, StudyXmlRoundTrip,
                         testing::Values(std::pair{Backend::SQLite, Backend::SQLite},
                                         std::pair{Backend::SQLite, Backend::PostgreSQL},
                                         std::pair{Backend::PostgreSQL, Backend::PostgreSQL},
                                         std::pair{Backend::PostgreSQL, Backend::SQLite}),
                         [](const auto& info) {
                             // Each parameter pair needs a test name of its own, so the name is
                             // made from both backends joined by "To".
                             return std::string(kytest::backendName(info.param.first)) + "To" +
                                    kytest::backendName(info.param.second);
                         });

namespace {

// Gives each test an empty installation and a folder that plays the part of an export, with
// index.xml at its top and the study files under dicom by UID.
class StudyXmlImport : public testing::TestWithParam<Backend> {
protected:
    StudyXmlImport() : at(GetParam()) {}

    /// index.xml of the import folder with the given elements inside "<doc>".
    std::string writeIndex(const std::string& body, const std::string& before = {}) {
        // Every call writes the same file, so a second call replaces the earlier index. The text
        // in before goes between the XML declaration and the document element.
        const std::string path = importDir.file("index.xml");
        kytest::writeFile(path, "<?xml version=\"1.0\" encoding=\"shift_jis\" ?>\r\n" + before + "<doc>\r\n" +
                                    body + "</doc>\r\n");
        return path;
    }

    LocalInstallation at;
    kytest::TempDir importDir;
};

// The arguments are pasted in without escaping, so they must already be valid XML. That also lets
// inner carry whole elements.
std::string study(const std::string& uid, const std::string& date, const std::string& inner = {}) {
    return "<LocalStudy><Study_Instance_UID>" + uid + "</Study_Instance_UID><Create_Date>" + date +
           "</Create_Date>" + inner + "</LocalStudy>\r\n";
}

} // namespace

TEST_P(StudyXmlImport, ReadsValuesAsTheirColumnKinds) {
    // "12abc" is read up to its last digit as 12, and the empty frame count as 0. Offset_Pos_Col
    // is absent and becomes 0 too. The second image has no SOP Instance UID and gives no row.
    const std::string image =
        "<LocalImage><SOP_Instance_UID>1.2.3.1</SOP_Instance_UID>"
        "<Nipple_Position>12abc</Nipple_Position><Offset_Pos_Row>1000000</Offset_Pos_Row>"
        "<Number_Of_Frame></Number_Of_Frame><Image_Comments>it&apos;s &#x41;</Image_Comments>"
        "</LocalImage><LocalImage><Series_Number>7</Series_Number></LocalImage>";
    // Of the five studies only 1.2.3 and 1.2.4 are stored. One lacks its UID, one its create date,
    // and 8.8 does not stand directly under the document element.
    const std::string body = study("1.2.3", "20240101", "<Patient_ID>P</Patient_ID>" + image) +
                             "<LocalStudy><Create_Date>20240101</Create_Date></LocalStudy>\r\n"
                             "<LocalStudy><Study_Instance_UID>9.9</Study_Instance_UID></LocalStudy>\r\n"
                             "<Other>" +
                             study("8.8", "20240101") + "</Other>\r\n" + study("1.2.4", "2024/1/1");
    std::filesystem::create_directories(importDir.file("dicom/1.2.4"));
    kytest::writeFile(importDir.file("dicom/1.2.4/a.dcm"), "a");
    ASSERT_TRUE(at.db->importStudiesXml(writeIndex(body))) << at.logText();

    EXPECT_EQ(
        at.shellRows("SELECT Study_Instance_UID,Patient_ID,Patient_Name,Create_Date FROM LocalStudy ORDER BY "
                     "Study_Instance_UID"),
        (std::vector<std::string>{"1.2.3|P||20240101", "1.2.4|||2024/1/1"}));
    // The comparison by value matters here, as a shell may print 1000000 in exponent form.
    expectSameRows({"1.2.3.1|12|1000000|0|0|it's A"},
                   at.shellRows("SELECT SOP_Instance_UID,Nipple_Position,Offset_Pos_Row,Offset_Pos_Col,"
                                "Number_Of_Frame,Image_Comments FROM LocalImage"));
    // A date that is no 8 digits gives no folder levels.
    EXPECT_EQ(kytest::readFile(at.db->getStoreRoot() + "1.2.4/a.dcm"), "a");
    // The import folder has no files for 1.2.3, yet its study folder is created.
    EXPECT_TRUE(std::filesystem::is_directory(at.db->getStoreRoot() + "2024.01/01/1.2.3"));
}

// Decimal values as another program may write them: C's words for the values no number holds
// read as no number, one beyond a double's range is clamped, and the rest keep the lenient
// decimal read. Imported twice, through the INSERT and then the UPDATE, on both databases.
TEST_P(StudyXmlImport, DecimalValuesFromOtherProgramsStoreAsNumbers) {
    // Reading stops at the first character that does not belong to a decimal number: "1,5" gives
    // 1, "2.5e1x" gives 25, and "0x1p3" gives 0 because the x ends it. The clamped values are
    // expected with six significant digits. They are compared as exact doubles, so the largest
    // double printed in full would not match them.
    const struct {
        const char* text;
        const char* stored;
    } cases[] = {
        {"nan", "0"},
        {"-nan", "0"},
        {"inf", "0"},
        {" -Infinity", "0"},
        {"1e999", "1.79769e+308"},
        {"-1e999", "-1.79769e+308"},
        {"-0", "0"},
        {"1e-400", "0"},
        {"0x1p3", "0"},
        {" 12 ", "12"},
        {"1,5", "1"},
        {"", "0"},
        {"2.5e1x", "25"},
    };
    std::string images;
    std::vector<std::string> expected;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string sop = "1.2.3." + std::to_string(10 + i); // ten onwards: sorted as numbered
        // The same text goes into both offset columns, so each case is checked twice per row.
        images += "<LocalImage><SOP_Instance_UID>" + sop + "</SOP_Instance_UID><Offset_Pos_Row>" +
                  cases[i].text + "</Offset_Pos_Row><Offset_Pos_Col>" + cases[i].text +
                  "</Offset_Pos_Col></LocalImage>";
        expected.push_back(sop + "|" + cases[i].stored + "|" + cases[i].stored);
    }
    const std::string index = writeIndex(study("1.2.3", "20240101", images));
    // The first pass finds no rows and inserts them, the second finds them all and updates. Both
    // have to store the same numbers.
    for (const char* pass : {"insert", "update"}) {
        ASSERT_TRUE(at.db->importStudiesXml(index)) << pass << "\n" << at.logText();
        expectSameRows(expected, at.shellRows("SELECT SOP_Instance_UID,Offset_Pos_Row,Offset_Pos_Col FROM "
                                              "LocalImage ORDER BY SOP_Instance_UID"));
    }
}

TEST_P(StudyXmlImport, SkipsStudiesWhoseUidCannotNameAFolder) {
    kytest::TempDir outside;
    kytest::writeFile(outside.file("secret.dcm"), "s");
    std::filesystem::create_directories(importDir.file("dicom"));
    // The UID 1.2.5 is well formed, but its folder in the import is a link that leads elsewhere.
    // Following it would copy a foreign file into the store.
    std::filesystem::create_symlink(outside.path(), importDir.file("dicom/1.2.5"));
    std::filesystem::create_directories(importDir.file("dicom/x"));
    kytest::writeFile(importDir.file("dicom/x/b.dcm"), "b");
    // Four studies that have to be left out stand before the good one, which shows that a skipped
    // study does not end the import.
    const std::string body = study("", "20240101") + study("../../x", "20240101") +
                             study("1.02.3", "20240101") + study("1.2.5", "20240101") +
                             study("1.2.6", "20240101");
    // Skipped studies do not turn the answer to false; only the log tells of them.
    ASSERT_TRUE(at.db->importStudiesXml(writeIndex(body))) << at.logText();

    EXPECT_EQ(at.shellRows("SELECT Study_Instance_UID FROM LocalStudy"), (std::vector<std::string>{"1.2.6"}));
    // Only files are compared. 1.2.6 brings none, and nothing may have come in from the linked
    // folder or from dicom/x.
    EXPECT_EQ(kytest::filesBelow(at.db->getStoreRoot()), (std::map<std::string, std::string>{}));
    const std::string log = at.logText();
    EXPECT_NE(log.find("invalid Study Instance UID."), std::string::npos) << log;
    EXPECT_NE(log.find("../../x"), std::string::npos) << log;
    EXPECT_NE(log.find("1.02.3"), std::string::npos) << log;
    EXPECT_NE(log.find("path outside its folder."), std::string::npos) << log;
}

TEST_P(StudyXmlImport, MovesAStudyToTheDateOfTheFile) {
    ASSERT_TRUE(
        at.db->importStudiesXml(writeIndex(study("1.2.3", "20240101", "<Patient_ID>old</Patient_ID>"))));
    // This file is put into the folder of the first date by hand, to see what becomes of it when
    // the date changes.
    kytest::writeFile(at.db->getStoreRoot() + "2024.01/01/1.2.3/old.dcm", "old");
    std::filesystem::create_directories(importDir.file("dicom/1.2.3"));
    kytest::writeFile(importDir.file("dicom/1.2.3/new.dcm"), "new");
    ASSERT_TRUE(at.db->importStudiesXml(writeIndex(study("1.2.3", "20240202")))) << at.logText();

    // The second index has no Patient_ID, and the old value is gone. An import replaces the
    // imported columns as a whole and does not merge them with what was there.
    EXPECT_EQ(at.shellRows("SELECT Patient_ID,Create_Date FROM LocalStudy"),
              (std::vector<std::string>{"|20240202"}));
    // The new file lands in the folder of the new date, while the old folder stays where it is
    // with its content, neither moved nor deleted.
    EXPECT_EQ(kytest::readFile(at.db->getStoreRoot() + "2024.02/02/1.2.3/new.dcm"), "new");
    EXPECT_EQ(kytest::readFile(at.db->getStoreRoot() + "2024.01/01/1.2.3/old.dcm"), "old");
}

TEST_P(StudyXmlImport, CommentBeforeTheDocumentElementImportsNothing) {
    // The answer is true although no study is read, so a caller cannot take true to mean that rows
    // were stored.
    EXPECT_TRUE(at.db->importStudiesXml(writeIndex(study("1.2.3", "20240101"), "<!-- by hand -->\r\n")));
    EXPECT_TRUE(at.shellRows("SELECT Study_Instance_UID FROM LocalStudy").empty());
    // The LocalStudy element is never closed. A document that is not well formed is a failure,
    // unlike the one above.
    kytest::writeFile(importDir.file("bad.xml"), "<doc><LocalStudy></doc>");
    EXPECT_FALSE(at.db->importStudiesXml(importDir.file("bad.xml")));
    // Nested 100,000 deep, once past the stack of the reader's recursion.
    std::string deep;
    // The opening and closing tags match, so the depth is the only reason left to refuse this
    // document. It has to end in a false answer and not in a crash.
    for (int i = 0; i < 100000; ++i)
        deep += "<LocalStudy>";
    for (int i = 0; i < 100000; ++i)
        deep += "</LocalStudy>";
    EXPECT_FALSE(at.db->importStudiesXml(writeIndex(deep)));
    EXPECT_TRUE(at.shellRows("SELECT Study_Instance_UID FROM LocalStudy").empty());
    EXPECT_FALSE(at.db->importStudiesXml(importDir.file("missing.xml")));
}

// The index is read whole: one past the size bound is refused before a byte is read, one of
// more nodes than an export holds while it is read, and a FIFO in its place is no file to wait
// on. Each says why in the log; a plain index still imports afterwards.
TEST_P(StudyXmlImport, OversizedDenseAndNonRegularIndexesAreRefused) {
    const std::string large = importDir.file("large.xml");
    kytest::writeFile(large, "<doc>");
    // The bound is 128 MiB, which is 134,217,728 bytes, and the file is one byte larger. Its
    // content would not parse, but the log line shows that the size alone was the reason.
    std::filesystem::resize_file(large, (std::uintmax_t{128} << 20) + 1); // sparse: no disk taken
    std::string dense = "<doc>";
    dense.reserve(8200000);
    // The loop runs 2,000,001 times, so the small elements alone pass the limit of 2,000,000. At
    // four bytes each they make about 8 MB, which fits the reserved string and stays far below the
    // size bound, so only the node count can refuse the file.
    for (int i = 0; i <= 2000000; ++i)
        dense += "<a/>";
    kytest::writeFile(importDir.file("dense.xml"), dense + "</doc>");
    const std::string fifo = importDir.file("fifo.xml");
    // Opening a FIFO for reading normally blocks until someone opens it for writing, so an import
    // that did not look at the file type first would hang.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path;
        std::string line;
    } cases[] = {
        {large, "too large " + large},
        {importDir.file("dense.xml"), "more than 2000000 elements, attributes and comments"},
        {fifo, "not a regular file " + fifo},
    };
    for (const auto& [path, line] : cases) {
        // The import runs on a thread of its own, so that the test can notice a hang and report
        // it. The init capture gives that thread its own copy of the path.
        auto import =
            std::async(std::launch::async, [&, index = path] { return at.db->importStudiesXml(index); });
        // A future from std::async waits for its task when it is destroyed, so giving up after the
        // timeout would not be enough: the blocked import has to be released as well.
        if (import.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << "the import waits on " << path;
            kytest::writeFile(path, "<doc/>"); // opening it for writing lets the import go on
        }
        EXPECT_FALSE(import.get()) << path;
        const std::string log = at.logText();
        EXPECT_NE(log.find(line), std::string::npos) << log;
    }
    // None of the three refused files may have left a row, and the import that follows shows that
    // the installation still works.
    EXPECT_TRUE(at.shellRows("SELECT Study_Instance_UID FROM LocalStudy").empty());
    ASSERT_TRUE(at.db->importStudiesXml(writeIndex(study("1.2.3", "20240101")))) << at.logText();
    EXPECT_EQ(at.shellRows("SELECT Study_Instance_UID FROM LocalStudy"), (std::vector<std::string>{"1.2.3"}));
}

TEST_P(StudyXmlImport, AFailedStudyTakesBackOnlyItsOwnRows) {
    // An image row the database refuses for another reason than a duplicate key.
    if (GetParam() == Backend::SQLite) {
        // The lambda is called on the spot: it writes the script and hands its path to
        // runScriptFile.
        at.database.runScriptFile([&] {
            const std::string path = importDir.file("refuse.sql");
            kytest::writeFile(path,
                              "CREATE TRIGGER refuse BEFORE INSERT ON LocalImage WHEN NEW.Modality='NO' "
                              "BEGIN SELECT RAISE(ABORT, 'refused'); END;\n");
            return path;
        }());
    } else {
        at.database.shellQuery("ALTER TABLE LocalImage ADD CONSTRAINT refuse CHECK (Modality <> 'NO')");
    }
    // The second study is there already, so its INSERT falls back to the UPDATE first.
    ASSERT_TRUE(at.db->importStudiesXml(writeIndex(study("1.2.4", "20240101"))));
    // This image comes after the acceptable one in the same study, so a row has already been
    // written when the refusal arrives and there is something to take back.
    const std::string refused =
        "<LocalImage><SOP_Instance_UID>1.2.4.2</SOP_Instance_UID><Modality>NO</Modality>"
        "</LocalImage>";
    const std::string fine = "<LocalImage><SOP_Instance_UID>1.2.4.1</SOP_Instance_UID></LocalImage>";
    // The failing study stands in the middle: the one before it has to stay and the one after it
    // shows whether the import goes on.
    EXPECT_FALSE(at.db->importStudiesXml(writeIndex(study("1.2.3", "20240101") +
                                                    study("1.2.4", "20240202", fine + refused) +
                                                    study("1.2.5", "20240101"))));

    // 1.2.3 is kept. 1.2.4 has its old date 20240101 again, so its UPDATE was taken back with the
    // images. 1.2.5 is absent, as the import ends at the study that failed.
    EXPECT_EQ(
        at.shellRows("SELECT Study_Instance_UID,Create_Date FROM LocalStudy ORDER BY Study_Instance_UID"),
        (std::vector<std::string>{"1.2.3|20240101", "1.2.4|20240101"}));
    EXPECT_TRUE(at.shellRows("SELECT SOP_Instance_UID FROM LocalImage").empty());
    EXPECT_NE(at.logText().find("SQL ERROR. : "), std::string::npos);
    // The connection is usable afterwards, in autocommit again.
    ASSERT_TRUE(at.db->importStudiesXml(writeIndex(study("1.2.6", "20240101"))));
    // 1.2.3, 1.2.4 and 1.2.6. The shell reads over a connection of its own and sees committed rows
    // only, so this count also proves that no transaction was left open.
    EXPECT_EQ(at.shellRows("SELECT count(*) FROM LocalStudy"), (std::vector<std::string>{"3"}));
}

INSTANTIATE_TEST_SUITE_P(Backends, StudyXmlImport, testing::ValuesIn(kytest::bothBackends()),
                         kytest::backendParamName);

TEST(StudyXmlExport, FailureLeavesNoFileBehind) {
    LocalInstallation at(Backend::SQLite);
    seed(at);
    kytest::TempDir exportDir;
    // The studies can still be read, so the export gets under way and fails only when it asks for
    // the images of a study.
    at.database.shellQuery("DROP TABLE LocalImage");
    EXPECT_FALSE(at.db->exportAllStudiesXml(exportDir.file("index.xml")));
    // The dicom folder was already made and stays, but no half-written index.xml may remain that
    // could be taken for a complete export.
    EXPECT_EQ(kytest::namesIn(exportDir.path()), (std::vector<std::string>{"dicom"}));
    const std::string log = at.logText();
    EXPECT_NE(log.find("SQL ERROR."), std::string::npos);
    // The second search starts where the first one matched, so the statement has to appear after
    // the error text. It is logged with its marker and not with the UID.
    EXPECT_NE(log.find("SELECT * FROM LocalImage WHERE Study_Instance_UID='?'", log.find("SQL ERROR.")),
              std::string::npos);
}

TEST(StudyXmlExport, EmptyTableGivesAnEmptyDocument) {
    LocalInstallation at(Backend::SQLite);
    kytest::TempDir exportDir;
    // An export without studies is a success and gives a document that is complete, declaration
    // and both doc tags included.
    ASSERT_TRUE(at.db->exportAllStudiesXml(exportDir.file("index.xml")));
    EXPECT_EQ(kytest::readFile(exportDir.file("index.xml")),
              "<?xml version=\"1.0\" encoding=\"shift_jis\" ?>\r\n<doc>\r\n</doc>\r\n");
}

TEST(StudyXmlExport, StudyNotThereAnswersFalse) {
    LocalInstallation at(Backend::SQLite);
    kytest::TempDir exportDir;
    StudyXmlFile file(exportDir.file("index.xml"));
    // Here one study is asked for by its UID, so finding none is a failure, unlike the export of
    // an empty table.
    EXPECT_FALSE(at.db->exportStudyXml(file, exportDir.path(), "1.2.3"));
    EXPECT_NE(at.logText().find("not found study."), std::string::npos);
}

TEST(StudyXmlFileTest, WritesShiftJisWithReferencesForTheRest) {
    // The two tildes look alike but are different characters: U+FF5E is written as the bytes 81
    // 60, while U+301C has no code in the table and becomes a numeric reference. A byte that is
    // not valid UTF-8 is written as a reference to U+FFFD, so bad input neither stops the export
    // nor breaks the document.
    const struct {
        std::string utf8;
        std::string written;
    } cases[] = {
        {"abc", "abc"},
        {"山田", "\x8E\x52\x93\x63"},
        {"\xEF\xBD\x9E", "\x81\x60"},           // fullwidth tilde: in code page 932
        {"\xE3\x80\x9C", "&#x301C;"},           // wave dash: not in it, as a reference
        {"a\xF0\x9F\x98\x80z", "a&#x1F600;z"},  // outside the basic plane
        {std::string("a\xFF", 2), "a&#xFFFD;"}, // not UTF-8
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StudyXmlFile::toShiftJis(c.utf8), c.written) << c.utf8;
    }
}
