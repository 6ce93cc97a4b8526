// The tumour-response judgement record: judgement files written by Python's configparser,
// lesions measured anew on images made with DCMTK (lengths compared with Python), and the CSV
// read back by Python's csv module from CP932.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/files/LogWriter.h"
#include "core/i18n/CharsetSetup.h"
#include "core/messages/Messages.h"
#include "core/text/TextUtil.h"
#include "dialogs/VeltoJudgeData.h"
#include "records/study/ImageInfo.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"
#include "support/DicomFixtures.h"
#include "support/TestSupport.h"

namespace velto_judge_data_test {

using dialogs::VeltoJudgeData;
using enum StudyColumn;

/// Writes an INI file with configparser from a Python dict literal of sections.
void writeIni(const std::string& path, const std::string& sections) {
    // The sections text is pasted in as Python source, so it must be a valid dict literal, and the
    // path must hold no single quote. Setting optionxform to str keeps the case of the keys, which
    // configparser would otherwise lower, and switching interpolation off keeps a percent sign
    // literal.
    const kytest::RunResult result = kytest::runPython("import configparser\n"
                                                       "c = configparser.ConfigParser(interpolation=None)\n"
                                                       "c.optionxform = str\n"
                                                       "c.read_dict(" +
                                                       sections +
                                                       ")\n"
                                                       "with open('" +
                                                       path +
                                                       "', 'w', encoding='cp932') as f:\n"
                                                       "    c.write(f, space_around_delimiters=False)\n");
    // A failed ASSERT leaves this helper only. The calling test is marked as failed but runs on,
    // without the file it expected.
    ASSERT_EQ(result.exitCode, 0) << result.err;
}

/// The CSV's rows as Python's csv module reads them from CP932, each row's cells joined by "|"
/// (a cell keeps its own line breaks); the file's line ends must be CR LF.
std::vector<std::string> csvRows(const std::string& path) {
    // With newline='' Python leaves CR LF inside a cell as it is. JSON then carries those breaks
    // back intact, where plain printed lines would split one row into several. Equal counts of LF
    // and CR LF mean that no LF stands alone.
    const kytest::RunResult result =
        kytest::runPython("import csv, io, json\n"
                          "data = open('" +
                          path +
                          "', 'rb').read()\n"
                          "assert data.count(b'\\n') == data.count(b'\\r\\n'), 'bare LF'\n"
                          "text = io.StringIO(data.decode('cp932'), newline='')\n"
                          "print(json.dumps(['|'.join(row) for row in csv.reader(text)]))\n");
    // ASSERT cannot be used in a function that returns a value. If Python failed and printed
    // nothing, the parse below throws, which fails the test as well.
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return nlohmann::json::parse(result.out).get<std::vector<std::string>>();
}

// Holds a study whose fields fill the CSV's heading row and its date row, and a folder for the
// files. The locale it sets is shared state outside the fixture, so the destructor puts it back to
// empty for the tests that follow.
class VeltoJudgeDataTest : public ::testing::Test {
protected:
    VeltoJudgeDataTest() : study(kSourceLocalDatabase) {
        util::loadMessageTable("en");
        i18n::internalLocale.set("Japanese_Japan.932");
        study.setValue(StudyDate, "2024/01/05");
        study.setValue(PatientId, "P1");
        study.setValue(VeltoVisit, "3");
        study.setValue(VeltoCycle, "第2サイクル");
        study.setValue(VeltoMarker, "Above");
        // The quote in the date is deliberate: it has to survive both the formula text and the CSV
        // quoting around it.
        study.setValue(VeltoDate, "2024\"01");
    }
    ~VeltoJudgeDataTest() override { i18n::internalLocale.set(""); }

    // Each call writes the same file name, so a second export in one test has to replace the first
    // one completely. A failed write is reported, and reading goes on regardless.
    std::vector<std::string> exported(VeltoJudgeData& data) {
        const std::string csv = dir.file("P1_3.csv");
        EXPECT_TRUE(data.writeCsv(csv, study));
        return csvRows(csv);
    }

    kytest::TempDir dir;
    StudyInfo study;
};

TEST_F(VeltoJudgeDataTest, TheCsvCarriesTheStoredResultsAndTheVerdictsInForce) {
    // The lesions have end points, but recalculate is not called, so the stored RESULT and TOTAL
    // values are what must come out. RECIST:4 is marked as not existing, and its 99 must appear
    // neither in its column nor in the sum.
    writeIni(dir.file("judge.ini"),
             "{'RECIST:1': {'EXIST': 'true', 'SOP_IUID': '1.2.1', 'RESULT': '12.4', 'FORMULA': '12.4',"
             "              '1:START': '0,0', '1:END': '1,1'},"
             " 'RECIST:2': {'EXIST': 'true', 'RESULT': '8.5', '1:START': '0,0', '1:END': '1,1'},"
             " 'RECIST:3': {'EXIST': 'true', 'RESULT': '-3.5', '1:START': '0,0', '1:END': '1,1'},"
             " 'RECIST:4': {'EXIST': 'false', 'RESULT': '99'},"
             " 'RECIST_NON:1': {'EXIST': 'true', 'JUDGE': '2', 'START': '0,0', 'END': '5,5'},"
             " 'RECIST_NON:2': {'EXIST': 'true', 'JUDGE': '1', 'START': '0,0', 'END': '5,5'},"
             " 'RECIST_NON:4': {'EXIST': 'true', 'JUDGE': '4', 'START': '0,0', 'END': '5,5'},"
             " 'RECIST_NEW': {'EXIST': 'true', 'RESULT': '7.6', 'START': '0,0', 'END': '5,5'},"
             " 'WHO:2': {'EXIST': 'true', 'TOTAL': '120.5', 'AXIS': '15', 'FORMULA': '(10*12.05)',"
             "           '1:1:START': '0,0', '1:1:END': '1,0', '1:2:START': '0,0', '1:2:END': '0,1'},"
             " 'SUMMARY': {'RECIST': '3', 'RECIST_EDIT': '0', 'RECIST_NON': '2', 'RECIST_NON_EDIT': '1',"
             "             'RECIST_NEW': '2', 'WHO': '4', 'RECIST_MANY': 'true',"
             "             'RECIST_MANY_COMMENT': 'liver and lung', 'COMMENT': 'first<br>二行目'}}");
    VeltoJudgeData data;
    data.load(dir.file("judge.ini"));
    // The file holds the line break as "<br>", since an INI value sits on one line; loading turns
    // it into CR LF.
    EXPECT_EQ(data.comment, "first\r\n二行目");
    const auto rows = exported(data);
    ASSERT_EQ(rows.size(), 15u) << "the comment keeps its line break in its one cell";
    // Each value is written as a formula giving a text, ="...", so that a spreadsheet shows the
    // date and the numbers as typed instead of converting them.
    EXPECT_EQ(rows[0], "=\"2024/01/05\"|=\"P1\"|=\"3\"|=\"第2サイクル\"|=\"Above\"");
    EXPECT_EQ(rows[1], "");
    // Results are rounded to whole numbers with halves going away from zero: 12.4 gives 12, 8.5
    // gives 9 and -3.5 gives -4. The two columns without an existing lesion stay empty but keep
    // their separators.
    EXPECT_EQ(rows[2], "12|9|-4||");
    // The sum of the existing lesions: 12.4 + 8.5 - 3.5 = 17.4, shown as 17.
    EXPECT_EQ(rows[3], "17");
    EXPECT_EQ(rows[4], "PR");
    // The values stand in the second of five columns because the section is WHO:2. The total 120.5
    // rounds up to 121.
    EXPECT_EQ(rows[5], "|121|||");
    EXPECT_EQ(rows[6], "|(10*12.05)|||");
    EXPECT_EQ(rows[7], "SD");
    // Five judgement cells come first: 2 gives CR, 4 gives PD, and the lesions 3 and 5 are not in
    // the file. After them stand the mark for many lesions and its comment.
    EXPECT_EQ(rows[8], "CR|||PD||exist|=\"liver and lung\"") << "a judgement of 1 leaves its field empty";
    EXPECT_EQ(rows[9], "CR") << "the correction counts only above 1";
    // The summary's 2 for the new lesion adds the words on repetition to the label, and 7.6 is
    // rounded to 8.
    EXPECT_EQ(rows[10], "new lession10mm or less repetition|8");
    EXPECT_EQ(rows[11], "");
    EXPECT_EQ(rows[12], "");
    // Inside the formula a quote is doubled, so 2024"01 reads back from the CSV as ="2024""01".
    // The CSV's own doubling has already been undone by Python at this point.
    EXPECT_EQ(rows[13], "=\"2024\"\"01\"") << "a quote stays inside its one cell";
    EXPECT_EQ(rows[14], "first\r\n二行目");
}

// Two kinds of cell are covered. The cycle and the comment on many lesions are written as ="..."
// formulas, while the WHO formula and the general comment are free text, where a leading = or @
// gets an apostrophe so that a spreadsheet does not evaluate it.
TEST_F(VeltoJudgeDataTest, TypedTextsStayInTheirOwnCells) {
    // The cycle comes from the cycle dialog, the comments and formula from the viewer's file.
    const struct {
        const char* value;
        const char* asText; ///< what a free-text cell reads back as
    } cases[] = {
        {"cycle 2, second half", "cycle 2, second half"},
        {"say \"hi\"", "say \"hi\""},
        {"two\r\nlines", "two\r\nlines"},
        {"=1+2", "'=1+2"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"第2サイクル、後半,終", "第2サイクル、後半,終"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const std::string value = c.value;
        // Builds the expected formula cell by doubling the quotes: say "hi" becomes ="say ""hi""".
        // Commas and line breaks stay as they are, because the CSV reader has already removed the
        // outer quoting.
        std::string formula = "=\"";
        for (const char ch : value)
            formula += ch == '"' ? std::string("\"\"") : std::string(1, ch);
        formula += "\"";
        // The study is shared by the passes of the loop and its cycle is overwritten in each. The
        // judgement is made anew and filled directly, with no file loaded.
        study.setValue(VeltoCycle, value);
        VeltoJudgeData data;
        data.manyNonTargets = true;
        data.manyNonTargetsComment = value;
        data.who[0].exists = true;
        data.who[0].formula = value;
        data.comment = value;
        const auto rows = exported(data);
        ASSERT_EQ(rows.size(), 15u);
        EXPECT_EQ(rows[0], "=\"2024/01/05\"|=\"P1\"|=\"3\"|" + formula + "|=\"Above\"");
        // The first WHO entry fills the first of five columns, so four empty cells follow it.
        EXPECT_EQ(rows[6], std::string(c.asText) + "||||");
        EXPECT_EQ(rows[8], "|||||exist|" + formula);
        EXPECT_EQ(rows[14], c.asText);
    }
}

// The two verdicts take their correction from different values on. The RECIST one is replaced from
// 1 upwards, the non-target one only from 2 upwards, and 0 means no correction for both.
TEST_F(VeltoJudgeDataTest, TheCorrectedVerdictCountsFromOne) {
    struct Case {
        int judged;
        int corrected;
        const char* recist;
        const char* nonTarget;
    };
    // With 3 judged and 1 corrected, RECIST takes the 1 and shows NE, while the non-target verdict
    // keeps its 3 and shows NonCR-NonPD. With 5 corrected both take the 5, which reads PD for one
    // and NE for the other.
    for (const Case& c : {Case{3, 0, "PR", "NonCR-NonPD"}, Case{3, 5, "PD", "NE"},
                          Case{3, 1, "NE", "NonCR-NonPD"}, Case{2, 1, "NE", "CR"}, Case{0, 0, "NE", "NE"}}) {
        // The same pair of numbers goes to both verdicts, so a difference between the two rows
        // comes from their rules and not from the input.
        writeIni(dir.file("judge.ini"), "{'SUMMARY': {'RECIST': '" + std::to_string(c.judged) +
                                            "', 'RECIST_EDIT': '" + std::to_string(c.corrected) +
                                            "', 'RECIST_NON': '" + std::to_string(c.judged) +
                                            "', 'RECIST_NON_EDIT': '" + std::to_string(c.corrected) + "'}}");
        VeltoJudgeData data;
        data.load(dir.file("judge.ini"));
        const auto rows = exported(data);
        ASSERT_GE(rows.size(), 10u);
        EXPECT_EQ(rows[4], c.recist) << c.judged << "/" << c.corrected;
        EXPECT_EQ(rows[9], c.nonTarget) << c.judged << "/" << c.corrected;
    }
}

// Loading a missing file neither throws nor stops the export: the record keeps its defaults. The
// sum is then 0, the verdicts are NE and the row of many lesions ends at "non-exist" with no
// comment cell after it.
TEST_F(VeltoJudgeDataTest, AnUnreadableFileGivesAnEmptyJudgement) {
    VeltoJudgeData data;
    data.load(dir.file("missing.ini"));
    const auto rows = exported(data);
    ASSERT_EQ(rows.size(), 14u) << "an empty comment adds no row";
    EXPECT_EQ(rows[2], "||||");
    EXPECT_EQ(rows[3], "0");
    EXPECT_EQ(rows[4], "NE");
    EXPECT_EQ(rows[7], "NE");
    EXPECT_EQ(rows[8], "|||||non-exist");
    EXPECT_EQ(rows[9], "NE");
    EXPECT_EQ(rows[10], "new lession|");
}

TEST_F(VeltoJudgeDataTest, AFileThatCannotBeWrittenLeavesNothing) {
    VeltoJudgeData data;
    // The parent folder does not exist, and writeCsv must not create it: it returns false.
    const std::string inside = dir.file("no-such-folder/P1_3.csv");
    EXPECT_FALSE(data.writeCsv(inside, study));
    EXPECT_FALSE(std::filesystem::exists(inside));
    std::filesystem::create_directory(dir.file("locked"));
    // Read and search rights without write: the folder can be listed for the check below, but no
    // file can be created in it.
    std::filesystem::permissions(dir.file("locked"),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    // Root is not held back by permission bits, so the write would succeed there and the check is
    // skipped.
    if (::geteuid() != 0) {
        EXPECT_FALSE(data.writeCsv(dir.file("locked/P1_3.csv"), study));
        // Looks at the whole folder rather than the one name, so a temporary file left behind
        // would be found too.
        EXPECT_TRUE(std::filesystem::is_empty(dir.file("locked")));
    }
}

// Images of known spacing made with dump2dcm: "a.dcm" (1.2.1) 0.5 mm rows by 0.25 mm columns,
// "b.dcm" (1.2.2) four frames of 2 mm square pixels, with records of its frames 1 to 3.
class VeltoRecalculation : public VeltoJudgeDataTest {
protected:
    // The base class is built first, so the folder and the study are ready here. The series must
    // exist before the first addRecord, which adds to it.
    VeltoRecalculation() : log(LOG_DEBUG, logs.path().c_str(), "client", 30) {
        makeImage("a.dcm", "1.2.1", "0.5\\0.25", 1);
        makeImage("b.dcm", "1.2.2", "2\\2", 4);
        series = new SeriesInfo(&study, false);
        study.addChild(series);
        addRecord("1.2.1", 1, dir.file("a.dcm"));
        ImageInfo* multiFrame = addRecord("1.2.2", 4, dir.file("b.dcm"));
        // The record of the whole file is already in the series; frames 1 to 3 get records of
        // their own beside it. Frame 4 is in the file but has no such record, and a frame 5 exists
        // nowhere.
        for (int frame = 1; frame <= 3; ++frame)
            series->addImage(multiFrame->createFrame(frame));
        // The study knows this image, but its file was never made, which leads to the case of an
        // image that fails to load.
        addRecord("1.2.9", 1, dir.file("missing.dcm"));
    }

    void makeImage(const std::string& name, const std::string& sop, const std::string& spacing, int frames) {
        // Sixteen values make one frame of 4 by 4 pixels, separated by backslashes as dump2dcm
        // expects: 16 for one frame, 64 for four. The values are all zero because the measurements
        // depend on the spacing alone.
        std::string pixels = "0";
        for (int i = 1; i < 16 * frames; ++i)
            pixels += "\\0";
        const std::string dump = "(0002,0010) UI =LittleEndianExplicit\n(0008,0016) UI =CTImageStorage\n"
                                 "(0008,0018) UI [" +
                                 sop +
                                 "]\n(0008,0060) CS [CT]\n(0020,000d) UI [1.2]\n(0020,000e) UI [1.2.0]\n"
                                 "(0028,0002) US 1\n(0028,0004) CS [MONOCHROME2]\n(0028,0008) IS [" +
                                 std::to_string(frames) +
                                 "]\n(0028,0010) US 4\n(0028,0011) US 4\n(0028,0030) DS [" + spacing +
                                 "]\n(0028,0100) US 16\n(0028,0101) US 16\n(0028,0102) US 15\n"
                                 "(0028,0103) US 0\n(7fe0,0010) OW " +
                                 pixels + "\n";
        // An ASSERT needs a function without a return value, which a constructor is not allowed to
        // stand in for. On failure it leaves this helper only, and the fixture goes on being
        // built.
        ASSERT_TRUE(dicomfix::makeFromDump(dir, dump, name));
    }

    // The image is added to the series before it is returned, so the pointer is for further use,
    // such as making frames, and the caller must not delete it.
    ImageInfo* addRecord(const std::string& sop, int frames, const std::string& path) {
        auto* image = new ImageInfo(&study, false, 0);
        image->setAttribute(ImageAttribute::SopInstanceUid, sop);
        image->setFrameCount(frames);
        image->setDicomPath(path);
        series->addImage(image);
        return image;
    }

    /// Python's length of the segments, each (x1, y1, x2, y2) in pixels, with the spacing.
    static double pythonLength(const std::string& segments, double columnSpacing, double rowSpacing) {
        // The x distance is scaled by the column spacing and the y distance by the row spacing,
        // and the lengths of the segments are added up. The spacings pass through std::to_string,
        // which keeps six decimals; 0.25, 0.5 and 2 come through exactly.
        const kytest::RunResult result =
            kytest::runPython("import math\n"
                              "print(repr(sum(math.hypot((x2 - x1) * " +
                              std::to_string(columnSpacing) + ", (y2 - y1) * " + std::to_string(rowSpacing) +
                              ") for x1, y1, x2, y2 in " + segments + ")))\n");
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return std::stod(result.out);
    }

    // The folder must be declared before the log writer, because members are built in this order
    // and the writer takes the folder's path.
    kytest::TempDir logs;
    LogWriter log;
    SeriesInfo* series = nullptr;
};

TEST_F(VeltoRecalculation, LesionsAreMeasuredOnTheirImages) {
    // The stored values of the lesions that can be measured are 1, which none of the measured
    // lengths equals, so a lesion left unmeasured would show. The other two hold 4.4 and 6.6,
    // which must stay.
    writeIni(
        dir.file("judge.ini"),
        "{'RECIST:1': {'EXIST': 'true', 'SOP_IUID': '1.2.1', 'FRAME': '0', 'RESULT': '1',"
        "              '1:START': '10,10', '1:END': '40,50', '2:START': '0,0', '2:END': '3,4'},"
        " 'RECIST:2': {'EXIST': 'true', 'SOP_IUID': '1.2.2', 'FRAME': '3', 'RESULT': '1',"
        "              '1:START': '0,0', '1:END': '3,4'},"
        " 'RECIST:3': {'EXIST': 'true', 'SOP_IUID': '1.2.9', 'RESULT': '4.4', 'FORMULA': 'kept',"
        "              '1:START': '0,0', '1:END': '3,4'},"
        " 'RECIST:4': {'EXIST': 'true', 'SOP_IUID': '1.2.2', 'FRAME': '5', 'RESULT': '6.6',"
        "              '1:START': '0,0', '1:END': '3,4'},"
        " 'RECIST_NEW': {'EXIST': 'true', 'SOP_IUID': '1.2.1', 'RESULT': '1', 'START': '0,0', 'END': '8,6'},"
        " 'WHO:1': {'EXIST': 'true', 'SOP_IUID': '1.2.2', 'FRAME': '3', 'TOTAL': '1',"
        "           '1:1:START': '0,0', '1:1:END': '5,0', '1:2:START': '0,0', '1:2:END': '0,2'}}");
    VeltoJudgeData data;
    // The log and the tag dictionary are set before recalculate, which reads image files and
    // reports those it cannot load.
    data.log = &log;
    data.tagDictionary = dicomfix::dictionary();
    data.load(dir.file("judge.ini"));
    data.recalculate(study);

    // The first segment is 30 by 40 pixels, so 7.5 by 20 mm and 21.36 long; the second is 0.75 by
    // 2 mm and 2.136 long. The sum is about 23.496. Swapped spacings would give a different value,
    // which is why this image's pixels are not square.
    EXPECT_NEAR(data.recist[0].result, pythonLength("[[10,10,40,50],[0,0,3,4]]", 0.25, 0.5), 1e-9);
    // Three by four pixels of 2 mm are 6 by 8 mm, so the length is 10.
    EXPECT_NEAR(data.recist[1].result, pythonLength("[[0,0,3,4]]", 2, 2), 1e-9) << "frame 3's own image";
    EXPECT_DOUBLE_EQ(data.recist[2].result, 4.4) << "an image that cannot be loaded keeps the stored value";
    EXPECT_EQ(data.recist[2].formula, "kept");
    EXPECT_DOUBLE_EQ(data.recist[3].result, 6.6) << "a frame the study does not hold is left as read";
    EXPECT_NEAR(data.newLesion.result, pythonLength("[[0,0,8,6]]", 0.25, 0.5), 1e-9);
    // The segments are 5 and 2 pixels long, so 10 and 4 mm. The total is their product, 40, the
    // axis is 10, and the formula shows the lengths without decimals.
    EXPECT_NEAR(data.who[0].total, 10.0 * 4.0, 1e-9);
    EXPECT_NEAR(data.who[0].axis, 10.0, 1e-9);
    EXPECT_EQ(data.who[0].formula, "(10*4)");
    // The unreadable image must also leave a trace: the message and its level are looked up in the
    // log file the writer is using.
    const std::string logged = kytest::readFile(log.currentFile());
    EXPECT_NE(logged.find("Failed to read image during RECIST recalculation"), std::string::npos) << logged;
    EXPECT_NE(logged.find("ERROR"), std::string::npos);
}

} // namespace velto_judge_data_test
