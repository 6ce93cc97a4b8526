/*
 * Checks the conversion of the old SUBSERIES keys into still image profiles, the parsing of video
 * profile keys, and the lookup of a video profile by modality and AE title. Python is the
 * yardstick twice: converted stores are saved and read back with configparser, and key parsing is
 * compared with a regular expression run on the same items. The later tests go through
 * SubseriesSettings::load, which also runs the conversion and so writes into the store it is
 * given.
 */
#include <gtest/gtest.h>

#include <map>

#include "ProfilesTestSupport.h"
#include "core/files/LogWriter.h"
#include "core/messages/Messages.h"
#include "core/text/TextUtil.h"
#include "profiles/LegacySubseriesSettings.h"
#include "profiles/SubseriesSettings.h"
#include "support/TestSupport.h"

namespace {

/// Every key of the converted profile sections and TOTAL, as Python's own INI reader reads the
/// store once it is saved: "section|key=value" lines in section order.
std::string dumpedByPython(IniFileManager& settings) {
    kytest::TempDir folder;
    const std::string path = folder.file("converted.ini");
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this
    // function must return text.
    EXPECT_TRUE(settings.save(path.c_str()));
    // Setting optionxform to str keeps the case of the keys, which configparser would otherwise
    // lower, and without interpolation a percent sign stays as written. The path stands between
    // single quotes in the script, so it must hold neither a quote nor a backslash.
    const kytest::RunResult result = kytest::runPython(
        "import configparser, sys\n"
        "p = configparser.RawConfigParser(interpolation=None, strict=False)\n"
        "p.optionxform = str\n"
        "p.read(sys.argv[1] if len(sys.argv) > 1 else '" +
        path +
        "', encoding='utf-8')\n"
        "for s in p.sections():\n"
        "    if s == 'PROFILE_STILLIMAGE' or s.startswith('PROFILE_STILLIMAGE:') or s == 'MAMMOGRAPH':\n"
        "        for k, v in p.items(s):\n"
        "            print(f'{s}|{k}={v}')\n");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result.out;
}

// The lines stand in the order in which the conversion's keys are read back, because the whole
// text is compared; a key added or moved there must be added or moved here. With tuned set,
// TOSHIBA is true, the angle accuracy is 0.1 and dynamicSplit is used; without it dynamicSplit is
// ignored and the line says false.
std::string profileLines(const std::string& section, const std::string& modality, const std::string& protocol,
                         bool secondary, bool enable, int key, bool tuned,
                         const std::string& dynamicSplit = "false") {
    const std::string s = section + "|";
    return s + "MODALITY=" + modality + "\n" + s + "BODY_PART=\n" + s + "DEVICE_NAME=\n" + s + "AETITLE=\n" +
           s + "PROTOCOLNAME=" + protocol + "\n" + s + "INSTITUTION=\n" + s + "SERIES_DESCRIPTION=\n" + s +
           "SECONDARY=" + (secondary ? "true" : "false") + "\n" + s + "EXACT_SUBKEY=false\n" + s +
           "ENABLE_SUBSERIES=" + (enable ? "true" : "false") + "\n" + s + "DONT_SUBSERIES_DIFFANGLE=false\n" +
           s + "SUBSERIES_SPLITSCOUT=false\n" + s + "TOSHIBA=" + (tuned ? "true" : "false") + "\n" + s +
           "DYNAMICSPLIT=" + (tuned ? dynamicSplit : "false") + "\n" + s +
           "SUBSERIES_KEY=" + std::to_string(key) + "\n" + s + "NOSUBSERIES_DIFFRANGE_IMAGEPOSITION=0\n" + s +
           "DONT_SUBSERIES_DIFFANGLE_ACCID=" + (tuned ? "0.1" : "0") + "\n";
}

// Fits only while DYNAMICSPLIT is off; a case that turns it on has to spell out its default
// profile with profileLines.
std::string defaultLines(int key) {
    return profileLines("PROFILE_STILLIMAGE:DEFAULT", "", "", false, true, key, true);
}

std::string numbered(int n) {
    return "PROFILE_STILLIMAGE:" + std::to_string(n);
}

// Where converted is false the conversion steps aside, and expected then holds only what the text
// had before, which may be nothing.
struct LegacyCase {
    const char* name;
    std::string ini;
    bool converted;
    std::string expected; // what Python reads back
};

class LegacyConversion : public ::testing::TestWithParam<LegacyCase> {};

TEST_P(LegacyConversion, WritesTheProfilesPythonReadsBack) {
    const LegacyCase& c = GetParam();
    auto settings = kytest::settingsFrom(c.ini);
    EXPECT_EQ(convertLegacySubseriesSettings(*settings), c.converted) << c.name;
    EXPECT_EQ(dumpedByPython(*settings), c.expected) << c.name;
}

// The key follows the source: 3 for each image, 2 for time, 1 for position, and that is also the
// order of precedence. In the overlap case US is in all three lists and gets 3, PT is in two and
// gets 2, CT is left with 1, so TOTAL is 3. A switch without a list puts its key into the default
// profile; when that is time, the position list yields no profile. MG gets a MAMMOGRAPH key
// instead of a profile. Protocol lists become rules for any modality, with the slash turned into a
// bar.
const LegacyCase kLegacyCases[] = {
    {"no legacy keys", "[OTHER]\nA=1\n", true, defaultLines(0) + "PROFILE_STILLIMAGE|TOTAL=0\n"},
    {"disabled", "[SUBSERIES]\nDISABLE_SUBSERIES=true\nUSE_IMAGETIME=true\n", false, ""},
    {"profiles present", "[SUBSERIES]\nUSE_IMAGETIME=true\n[PROFILE_STILLIMAGE]\nTOTAL=0\n", false,
     "PROFILE_STILLIMAGE|TOTAL=0\n"},
    {"each image with MG", "[SUBSERIES]\nSUBSERIES_EACHIMAGE_MODALITY=MG/US\n", true,
     defaultLines(0) + "MAMMOGRAPH|SPLIT_BY_SOPINSTANCEUID=true\n" +
         profileLines(numbered(1), "US", "", false, true, 3, false) + "PROFILE_STILLIMAGE|TOTAL=1\n"},
    {"time modalities", "[SUBSERIES]\nUSE_IMAGETIME=true\nIMAGETIME_MODALITY=CT/MR\nDYNAMICSPLIT=true\n",
     true,
     profileLines("PROFILE_STILLIMAGE:DEFAULT", "", "", false, true, 0, true, "true") +
         profileLines(numbered(1), "CT", "", false, true, 2, true, "true") +
         profileLines(numbered(2), "MR", "", false, true, 2, true, "true") + "PROFILE_STILLIMAGE|TOTAL=2\n"},
    {"both switches, no time modality",
     "[SUBSERIES]\nUSE_IMAGETIME=true\nUSE_IMAGEPOSITION=true\n"
     "IMAGEPOSITION_MODALITY=MR\n",
     true, defaultLines(2) + "PROFILE_STILLIMAGE|TOTAL=0\n"},
    {"both switches, lists overlap",
     "[SUBSERIES]\nUSE_IMAGETIME=true\nUSE_IMAGEPOSITION=true\n"
     "IMAGETIME_MODALITY=PT/US\nIMAGEPOSITION_MODALITY=CT/PT/US\n"
     "SUBSERIES_EACHIMAGE_MODALITY=US\n",
     true,
     defaultLines(0) + profileLines(numbered(1), "US", "", false, true, 3, false) +
         profileLines(numbered(2), "PT", "", false, true, 2, true) +
         profileLines(numbered(3), "CT", "", false, true, 1, true) + "PROFILE_STILLIMAGE|TOTAL=3\n"},
    {"position only, empty list", "[SUBSERIES]\nUSE_IMAGEPOSITION=true\n", true,
     defaultLines(1) + "PROFILE_STILLIMAGE|TOTAL=0\n"},
    {"protocol lists and secondary",
     "[SUBSERIES]\nUSE_IMAGETIME=true\nLIMIT_SUBSERIES=A/B\nDONT_SUBSERIES=C\n"
     "DONT_SUBSERIES_SECONDARY=true\n",
     true,
     defaultLines(2) + profileLines(numbered(1), "*", "A|B", false, true, 2, true) +
         profileLines(numbered(2), "*", "C", false, false, 0, false) +
         profileLines(numbered(3), "*", "", true, false, 0, false) + "PROFILE_STILLIMAGE|TOTAL=3\n"},
};

INSTANTIATE_TEST_SUITE_P(Settings, LegacyConversion, ::testing::ValuesIn(kLegacyCases),
                         [](const auto& info) { return kytest::caseName(info.param.name); });

// Entries are compared by exact text, so ct stays while both CT entries and the empty one go; the
// rest keep their order.
TEST(LegacyConversion, RemoveListedDropsEveryEqualEntry) {
    std::vector<std::string> list{"CT", "MR", "CT", "ct", ""};
    removeListed(list, {"CT", ""});
    EXPECT_EQ(list, (std::vector<std::string>{"MR", "ct"}));
}

TEST(SystemProfileKey, ParsesTheItemsPythonsPatternAccepts) {
    const std::vector<std::string> items{"US",      "XA:ANGIO1", "US:ECHO_A|ECHO_B",
                                         "us",      " XA",       "US:",
                                         "US:A||B", "US:A|",     "CT 2:é|ü",
                                         ":A",      "A:B:C",     "US\n",
                                         "US:A\n",  "X_1 2",     "US:|A",
                                         "US:a b",  "ÉCHO",      "US:A|B|C"};
    // The script sees one item as the bytes in b and answers through out. By this pattern a
    // leading blank belongs to the name, A:B:C splits at the first colon into A and B:C, and
    // US:A||B fails on its empty alternative. A line feed is refused in a name but accepted in a
    // value.
    const std::vector<std::string> python = kytest::pythonForEach(
        "import re\n"
        "m = re.fullmatch(r'^([A-Z0-9 _]+)(?::([^\\|]+(?:\\|[^\\|]+)*)){0,1}$', b.decode('utf-8'))\n"
        "out = '-' if m is None else (m.group(1) + '/' + (m.group(2) or '')).replace('\\n', '<LF>')\n",
        items);
    ASSERT_EQ(python.size(), items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Starts with known contents, so that a refused item can be shown to leave the key
        // untouched.
        SystemProfile::Key key("old", "value");
        const bool parsed = key.parse(items[i]);
        std::string ours = parsed ? key.name + "/" + key.value : std::string("-");
        for (std::size_t at; (at = ours.find('\n')) != std::string::npos;)
            ours.replace(at, 1, "<LF>");
        EXPECT_EQ(ours, python[i]) << items[i];
        if (!parsed) {
            EXPECT_EQ(key.toString(), "old:value");
        }
    }
}

struct LookupCase {
    const char* name;
    const char* list;
    const char* modality;
    const char* aeTitle;
    const char* profile;
    int method;
};

class VideoProfileLookup : public ::testing::TestWithParam<LookupCase> {
protected:
    void SetUp() override { util::loadMessageTable("en"); }
};

// The same sections are present in each case and only LIST changes, so a section counts only when
// LIST names its key. With US:A|B listed, the sections for US and US:A exist, yet modality US with
// AE title A gets the default's 21.
TEST_P(VideoProfileLookup, FindsTheExactKeyThenTheModalityThenTheDefault) {
    const LookupCase& c = GetParam();
    auto settings = kytest::settingsFrom(std::string("[PROFILE]\nLIST=") + c.list +
                                         "\n[PROFILE:XA:ANGIO1:SUBSERIES]\nSPLITMOVIEMETHOD=20\n"
                                         "[PROFILE:US:SUBSERIES]\nSPLITMOVIEMETHOD=10\n"
                                         "[PROFILE:US:A:SUBSERIES]\nSPLITMOVIEMETHOD=11\n"
                                         "[PROFILE:CT:SUBSERIES]\nSPLITMOVIEMETHOD=zz\n"
                                         "[PROFILE:DEFAULT:SUBSERIES]\nSPLITMOVIEMETHOD=21\n");
    SubseriesSettings subseries;
    subseries.load(*settings);
    const auto found = subseries.findVideoProfile(c.modality, c.aeTitle);
    EXPECT_EQ(found.name, c.profile) << c.name;
    EXPECT_EQ(found.splitMovieMethod, c.method) << c.name;
}

// A blank after a comma stays in the item, and as key names may hold blanks the item parses, but
// its name is then not equal to XA. CT is found, and its method zz is no number, so it reads as 0
// rather than as the default's 21.
const LookupCase kLookupCases[] = {
    {"exact key", "US,XA:ANGIO1", "XA", "ANGIO1", "XA:ANGIO1", 20},
    {"no XA alone listed", "US,XA:ANGIO1", "XA", "OTHER", "<Default>", 21},
    {"modality alone", "US,XA:ANGIO1", "US", "B", "US", 10},
    {"lower case is skipped", "us", "US", "", "<Default>", 21},
    {"a blank after the comma", "US, XA:ANGIO1", "XA", "ANGIO1", "<Default>", 21},
    {"empty items dropped", "US,,CT", "CT", "X", "CT", 0},
    {"AE title beats the modality", "US:A,US", "US", "A", "US:A", 11},
    {"other AE takes the modality", "US:A,US", "US", "B", "US", 10},
    {"empty modality", "US,CT", "", "", "<Default>", 21},
    {"bars never match", "US:A|B", "US", "A", "<Default>", 21},
};

INSTANTIATE_TEST_SUITE_P(Keys, VideoProfileLookup, ::testing::ValuesIn(kLookupCases),
                         [](const auto& info) { return kytest::caseName(info.param.name); });

TEST(SubseriesSettingsLoad, ReadsTheSwitchesAndReportsBarredKeysOnce) {
    // Kept in a variable because load changes the store: the TOTAL checked below comes only from
    // the conversion.
    auto settings =
        kytest::settingsFrom("[SUBSERIES]\nDISABLE_SUBSERIES_MOVIE=true\n[MODALITY]\nMOVIE=XA/ES\n"
                             "[MAMMOGRAPH]\nCOMBINE=no\nUSENEWER=true\nSORTVIEWPOSITION=yes\n"
                             "[PROFILE]\nLIST=US:A|B,CT\n");
    SubseriesSettings subseries;
    subseries.load(*settings);
    EXPECT_FALSE(subseries.isSubseriesDisabled());
    EXPECT_TRUE(subseries.isMovieSplitDisabled());
    EXPECT_TRUE(subseries.combinesMammography()); // default true: any value but "false"
    EXPECT_TRUE(subseries.usesNewer());
    EXPECT_FALSE(subseries.sortsViewPosition()); // default false: only "true"
    EXPECT_EQ(subseries.getMovieModalities(), (std::vector<std::string>{"XA", "ES"}));
    // The legacy conversion ran on the same store.
    EXPECT_EQ(settings->getString("PROFILE_STILLIMAGE", "TOTAL", ""), "0");
    EXPECT_TRUE(subseries.getStillImageProfiles().getDefault().m_enable);

    kytest::TempDir logs;
    LogWriter log(0, logs.path().c_str(), "sub", 30);
    // The keys were loaded before there was a log, so they are reported once a writer is set. The
    // second call must add nothing.
    subseries.setLogWriter(&log);
    subseries.setLogWriter(&log);
    const std::string text = kytest::readFile(log.currentFile());
    EXPECT_NE(text.find("\"US:A|B\""), std::string::npos);
    // The first and the last find agree only if the text occurs once.
    EXPECT_EQ(text.find("\"US:A|B\""), text.rfind("\"US:A|B\""));
    EXPECT_EQ(text.find("\"CT\""), std::string::npos);
}

} // namespace
