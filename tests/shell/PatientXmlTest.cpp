// The XML patient hand-over: each XML file becomes a target file for the viewer. The fixtures
// are checked by xmllint, the target files read by Python's configparser.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "core/i18n/CharsetSetup.h"
#include "shell/KyClientApp.h"
#include "shell/StartupModeHome.h"
#include "support/TestSupport.h"

namespace patient_xml_test {

using startup_mode_home::ModeHome;
using startup_mode_home::readIni;
using startup_mode_home::returnsUnaided;

// One row of the table test. The name only labels a failure, the xml is written to a file of its
// own, and the target is compared as a whole, so a missing, extra or reordered entry fails the
// row.
struct XmlCase {
    const char* name;
    const char* xml;
    const char* target; ///< what configparser reads back
};

// The log checks after the loop name their files by position (case1, case2, case4, case5), so new
// rows belong at the end. Numbering differs between the two lists: an empty path takes no number,
// so the second row starts at PATH:1=a.dcm, while an empty study keeps its own. In the fourth row
// study, exam and series are 1, 2 and 3, the XML comment does not count, and exam yields nothing,
// which leaves STUDY:1 and STUDY:3.
const XmlCase kCases[] = {
    {"a file list alone", "<root><file_list><p>/m/a.dcm</p><p>/m/b.dcm</p></file_list></root>",
     "[FILELIST]\nPATH:1=/m/a.dcm\nPATH:2=/m/b.dcm\n"},
    {"an empty first path is not counted",
     "<root><file_list><path></path><path>a.dcm</path><other>b.dcm</other></file_list></root>",
     "[FILELIST]\nPATH:1=a.dcm\nPATH:2=b.dcm\n"},
    {"the patient, both study forms and the file list",
     "<root><patient><patient_id>P1</patient_id><patient_name><kana>K</kana><kanji>J</kanji>"
     "<alphabet>A^B</alphabet></patient_name><sex>M</sex><birth_date>19700101</birth_date></patient>"
     "<studylist><study><uid>1.2.3</uid><study_date>20190401</study_date><modality>CT</modality>"
     "<file_list><p>s1.dcm</p></file_list></study></studylist>"
     "<study><study_date>20200101</study_date><modality>MR</modality></study>"
     "<file_list><p>f.dcm</p></file_list></root>",
     "[ANNONYM]\nPATIENT_ID=P1\nNAME_KANA=K\nNAME_KANJI=J\nNAME_ALPHABET=A^B\nSEX=M\nBIRTH_DATE=19700101\n"
     "STUDY_DATE=20200101\nMODALITY=MR\n"
     "[STUDY:1]\nUID=1.2.3\nDATE=20190401\nMODALITY=CT\nPATH:1=s1.dcm\n"
     "[FILELIST]\nPATH:1=f.dcm\n"},
    {"studies under any name, an empty one numbered but without a section",
     "<root><studylist><study><uid>1.1</uid></study><!-- a note --><exam><other/></exam>"
     "<series><modality>US</modality><file_list><x></x><x>u.dcm</x></file_list></series></studylist></root>",
     "[STUDY:1]\nUID=1.1\n[STUDY:3]\nMODALITY=US\nPATH:1=u.dcm\n"},
    {"a value with a line break is left out",
     "<root><patient><patient_id>P\n2</patient_id><sex>F</sex></patient></root>", "[ANNONYM]\nSEX=F\n"},
};

/// Writes the XML and checks it with xmllint as a second reader.
std::string writeXml(const ModeHome& home, const std::string& name, const std::string& xml) {
    const std::string path = home.file(name);
    kytest::writeFile(path, xml);
    // The path goes back to the caller because the import takes it and the log checks search for
    // it.
    return path;
}

// The exit code tells well-formed from malformed; no document type is validated. Callers ask
// haveProgram first, so a machine without xmllint leaves out this second opinion and still runs
// the test.
bool xmllintAccepts(const std::string& path) {
    return kytest::run({"xmllint", "--noout", path}).exitCode == 0;
}

TEST(PatientXml, WritesTheTargetFileOfEachForm) {
    ModeHome home;
    KyClientApp app;
    // The qualified name calls the base class's start-up directly, even where KyClientApp
    // overrides it.
    ASSERT_TRUE(app.KyApp::InitInstance());
    int number = 0;
    for (const XmlCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // The increment comes first, so the first row is case1.xml, and the same number then names
        // its target1.tgt.
        const std::string xml = writeXml(home, "case" + std::to_string(++number) + ".xml", c.xml);
        if (kytest::haveProgram("xmllint")) {
            EXPECT_TRUE(xmllintAccepts(xml));
        }
        const std::string target = home.file("target" + std::to_string(number) + ".tgt");
        // A failed import leaves nothing to compare, so this ends the whole test and the later
        // rows do not run.
        ASSERT_TRUE(app.importPatientXml(xml, target));
        EXPECT_EQ(readIni(target), c.target);
    }
    // Read once after the loop, the log holds the messages of all rows; the path in a search ties
    // a message to its row. These rows were all imported, so an absent or empty part is logged
    // without failing the import.
    const std::string log = home.log(app);
    // The search texts must match the logged wording letter for letter, its spelling included.
    EXPECT_NE(log.find("notting <patient_id> node.\npath=" + home.file("case1.xml")), std::string::npos);
    EXPECT_NE(log.find("notting <studylist> node.\n" + home.file("case1.xml")), std::string::npos);
    EXPECT_NE(log.find("notting <fli_list><path> node.\n" + home.file("case2.xml")), std::string::npos);
    EXPECT_NE(log.find("notting <study><fli_list><path> node.\n" + home.file("case4.xml")),
              std::string::npos);
    EXPECT_NE(log.find("notting <root><file_list> node.\n" + home.file("case5.xml")), std::string::npos);
    EXPECT_NE(log.find("[ANNONYM] PATIENT_ID holds a line break"), std::string::npos);
}

TEST(PatientXml, ConvertsValuesToTheInterfaceCodePageButTheUidByteForByte) {
    ModeHome home;
    KyClientApp app;
    i18n::internalLocale.set("Japanese_Japan.932");
    const std::string name = "\xe5\xb1\xb1\xe7\x94\xb0"; // 山田 in UTF-8
    // The bytes c3 a9 are é in UTF-8, a letter code page 932 does not have, so a converted UID
    // could not come out with these bytes.
    const std::string uid = " 1.2\xc3\xa9 ";             // kept as read, blanks and all
    const std::string xml = writeXml(
        home, "ja.xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><root><patient><patient_name><kanji>" + name +
            "</kanji></patient_name></patient><studylist><s><uid>" + uid + "</uid></s></studylist></root>");
    const std::string target = home.file("target1.tgt");
    const bool imported = app.importPatientXml(xml, target);
    // Put back before the assertion, which leaves the function on failure and would otherwise pass
    // the Japanese locale on to later tests in this process.
    i18n::internalLocale.set("");
    ASSERT_TRUE(imported);
    // The raw bytes are searched because the file mixes a name in code page 932 with a UID in
    // UTF-8, and no single decoding fits both.
    const std::string bytes = kytest::readFile(target);
    // Python's own codec makes the expected bytes, independent of the converter under test: 山田
    // becomes 8e 52 93 63. They travel as hex, since they are not valid UTF-8 text.
    const std::vector<std::string> sjis =
        kytest::pythonForEach("out = b.decode('utf-8').encode('cp932').hex()", {name});
    EXPECT_NE(bytes.find("NAME_KANJI=" + kytest::fromHex(sjis.front())), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("UID=" + uid), std::string::npos) << bytes;
}

TEST(PatientXml, AnUnreadableXmlWritesNothing) {
    ModeHome home;
    KyClientApp app;
    ASSERT_TRUE(app.KyApp::InitInstance());
    const std::string malformed = writeXml(home, "bad.xml", "<root><patient><sex>M</patient></root>");
    if (kytest::haveProgram("xmllint")) {
        EXPECT_FALSE(xmllintAccepts(malformed)) << "the malformed fixture fails there too";
    }
    // Well-formed, but the root is not named root, which is refused just like broken XML.
    const std::string otherRoot =
        writeXml(home, "other.xml", "<patients><file_list><p>a</p></file_list></patients>");
    // The three inputs share one target name, which works only because none of them may create it.
    // The log grows from round to round, so the path is what shows that this round's file was
    // reported.
    for (const std::string& xml : {malformed, otherRoot, home.file("missing.xml")}) {
        SCOPED_TRACE(xml);
        EXPECT_FALSE(app.importPatientXml(xml, home.file("target1.tgt")));
        EXPECT_FALSE(std::filesystem::exists(home.file("target1.tgt")));
        EXPECT_NE(home.log(app).find("xmlfile read error. :"), std::string::npos);
        EXPECT_NE(home.log(app).find("\npath=" + xml), std::string::npos);
    }
    // This XML can be read, so the refusal below must come from writing the target, which has a
    // message of its own.
    const std::string good = writeXml(home, "good.xml", "<root><file_list><p>a.dcm</p></file_list></root>");
    // A file where the target's folder would be.
    EXPECT_FALSE(app.importPatientXml(good, home.file("good.xml/target1.tgt")));
    EXPECT_NE(home.log(app).find("tgtfile write error. : " + home.file("good.xml/target1.tgt")),
              std::string::npos);
}

std::string repeated(const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) {
        all += text;
    }
    return all;
}

/// A root holding elements nested to depth levels in all.
std::string nested(int depth) {
    // The root counts as a level, hence depth - 1 inner elements: nested(65) is the root and 64 of
    // them, one more than the 64 allowed.
    return "<root>" + repeated("<a>", depth - 1) + repeated("</a>", depth - 1) + "</root>";
}

TEST(PatientXml, HostileFilesAreRefusedOrReadAsPlainText) {
    ModeHome home;
    KyClientApp app;
    ASSERT_TRUE(app.KyApp::InitInstance());
    const std::string lol = "<!DOCTYPE root [<!ENTITY lol \"lol\"><!ENTITY lol2 \"&lol;&lol;&lol;&lol;\">"
                            "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;\">]>";
    // An outcome starting with "refused: " expects a failed import with the rest of the text in
    // the log; any other is the full target content. The accepted row at the bound has the root
    // and 63 nested elements, 64 levels, and the self-closing element inside them must not tip it
    // over. The last row exceeds 16 MiB by just the 13 bytes of its root tags.
    const struct {
        const char* name;
        std::string xml;
        const char* outcome; ///< the target configparser reads, or what the log says
    } cases[] = {
        // The reader recurses per level: 40,000 levels ended the process.
        {"elements nested 40,000 deep", nested(40000), "refused: elements nest deeper than 64 levels"},
        {"one level past the bound", nested(65), "refused: elements nest deeper than 64 levels"},
        // A quote in a name and a document type without a blank once hid 100,000 levels from the
        // depth check; the reader refuses them where it reads them.
        {"a quote in a name", "<root'>" + repeated("<a>", 100000) + repeated("</a>", 100000) + "<b'/></root>",
         "refused: not well-formed"},
        {"a document type without a blank",
         "<!DOCTYPE[>" + repeated("<a>", 100000) + repeated("</a>", 100000) + "]>",
         "refused: not well-formed"},
        {"a well-formed file nested past the bound", "<root>" + repeated("<a x='>'>", 100000) + "</root>",
         "refused: elements nest deeper than 64 levels"},
        {"the bound itself; tags in comments, CDATA, instructions and attribute values do not count",
         "<?xml version=\"1.0\"?><!DOCTYPE root [<!ELEMENT root ANY><!-- <x> -->]>"
         "<root><file_list><p>a.dcm</p></file_list>" +
             repeated("<a>", 63) + "<!-- <b><b> --><![CDATA[<c><c>]]><?pi <d>?><e x=\"a>b\" y='/>'/>" +
             repeated("</a>", 63) + "</root>",
         "[FILELIST]\nPATH:1=a.dcm\n"},
        {"entities of the document type stay unexpanded",
         lol + "<root><patient><sex>&lol3;</sex></patient></root>", "[ANNONYM]\nSEX=&lol3;\n"},
        {"external entities are neither fetched nor expanded",
         "<!DOCTYPE root [<!ENTITY x SYSTEM "
         "\"file:///etc/passwd\">]><root><patient><sex>&x;</sex></patient></root>",
         "[ANNONYM]\nSEX=&x;\n"},
        {"a file over 16 MiB", "<root>" + std::string(16 * 1024 * 1024, ' ') + "</root>",
         "refused: too large"},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string xml = writeXml(home, "hostile" + std::to_string(++number) + ".xml", c.xml);
        const std::string target = home.file("target" + std::to_string(number) + ".tgt");
        const std::string outcome = c.outcome;
        // With a start position of 0, rfind can match only at the beginning, which makes this a
        // prefix test.
        if (outcome.rfind("refused: ", 0) == 0) {
            EXPECT_FALSE(app.importPatientXml(xml, target));
            EXPECT_FALSE(std::filesystem::exists(target));
            const std::string log = home.log(app);
            // The 9 characters dropped are the prefix "refused: ".
            EXPECT_NE(log.find("xmlfile read error. :" + outcome.substr(9)), std::string::npos) << log;
            EXPECT_NE(log.find("\npath=" + xml), std::string::npos);
        } else {
            ASSERT_TRUE(app.importPatientXml(xml, target));
            EXPECT_EQ(readIni(target), outcome);
        }
    }

    // A FIFO answers at once, as a file that is not there does.
    const std::string fifo = home.file("fifo.xml");
    // Opening a FIFO for reading normally blocks until a writer opens it, and nothing here writes,
    // so the import has to recognise the file type instead of waiting for data.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Starts as true so that the check for false below passes only once the import's own result
    // has been stored.
    bool imported = true;
    EXPECT_TRUE(returnsUnaided(
        {fifo}, [&] { return app.importPatientXml(fifo, home.file("fifo.tgt")); }, imported));
    EXPECT_FALSE(imported);
    EXPECT_NE(home.log(app).find("not a regular file"), std::string::npos);
}

TEST(PatientXml, TheStartupLoopReplacesOldTargetsAndHandsTheNewOnesOn) {
    ModeHome home;
    KyClientApp app;
    const std::string profile = app.getProfilePath("");
    std::filesystem::create_directories(profile);
    // Only names of the form target, digits, .tgt count as old targets. target1.tgt and
    // target12.tgt are therefore cleared, while the other three must survive.
    for (const char* old : {"target1.tgt", "target12.tgt", "target.tgt", "targetx.tgt", "keep.txt"}) {
        kytest::writeFile(profile + old, "[OLD]\n");
    }
    // A link under a target's name is not followed: what it names stays.
    kytest::writeFile(home.file("elsewhere.tgt"), "[OLD]\n");
    std::filesystem::create_symlink(home.file("elsewhere.tgt"), profile + "target7.tgt");

    const std::string first = writeXml(home, "a.xml", "<root><file_list><p>a.dcm</p></file_list></root>");
    const std::string bad = writeXml(home, "b.xml", "<root>");
    const std::string third = writeXml(home, "c.xml", "<root><file_list><p>c.dcm</p></file_list></root>");
    // The middle file is malformed, to show that the loop goes on after a failure and what becomes
    // of the numbers.
    app.setRawCommandLine("x.dcm /PatientXml:" + first + " /PatientXml:" + bad + " /PatientXml:" + third);
    ASSERT_TRUE(app.readCommandLine());
    app.importPatientXmlFiles();

    // Numbers follow the position on the command line: the bad second file uses up 2, so the third
    // becomes target3.tgt. Targets are added after the files already named there.
    EXPECT_EQ(app.getViewerFiles(),
              (std::vector<std::string>{"x.dcm", profile + "target1.tgt", profile + "target3.tgt"}));
    // The loop uses up its list, so no file is left waiting for a second import.
    EXPECT_TRUE(app.getPatientXmlFiles().empty());
    EXPECT_EQ(home.boxes, std::vector<std::string>{"Failed to open XML"});
    // target12.tgt is gone, no target2.tgt was left by the failed import, and the link target7.tgt
    // is itself still there.
    EXPECT_EQ(kytest::namesIn(profile),
              (std::vector<std::string>{"keep.txt", "target.tgt", "target1.tgt", "target3.tgt", "target7.tgt",
                                        "targetx.tgt"}));
    EXPECT_EQ(readIni(profile + "target3.tgt"), "[FILELIST]\nPATH:1=c.dcm\n");
    EXPECT_TRUE(std::filesystem::exists(home.file("elsewhere.tgt")));
}

} // namespace patient_xml_test
