// Search presets: the user settings they are kept in (read back by Python's configparser), a
// hand-edited file with hostile detail conditions, and presets going into and out of the bar.

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "BarTestSupport.h"
#include "ClientTestSupport.h"
#include "core/files/LogWriter.h"
#include "core/settings/IniFileManager.h"
#include "mainframe/ModalityCheckBoxList.h"
#include "mainframe/SearchBar.h"
#include "mainframe/SearchPreset.h"
#include "records/conditions/StudyConditionList.h"
#include "server/ZubRequester.h"
#include "support/TestSupport.h"

namespace {

/// Preset n with every member its own value; some members left empty by turns.
void fillPreset(SearchPreset& p, int n) {
    // The values depend on n alone, because the save test calls this twice with the same n, once
    // to write and once to build the expected preset.
    const std::string tag = std::to_string(n);
    p.name = n % 4 == 0 ? "" : "Name" + tag;
    p.patientId = "P" + tag;
    p.patientName = n % 3 == 0 ? "" : "Yamada^" + tag;
    p.accessionNumber = "A" + tag;
    // Even n get dates and odd n get a day count, not both, since loading lets explicit dates win
    // and the day count would not come back. For n = 4 the range is 2024/01/14 with an open end.
    if (n % 2 == 0) {
        p.dateFrom = "2024/01/" + std::to_string(10 + n);
        p.dateTo = n % 4 == 0 ? "" : "2024/02/01";
    } else {
        p.days = n;
        // True for n = 1, 7, 13 and 19, so odd presets cover both readings of the day count; n = 5
        // gives false.
        p.daysOnly = n % 3 == 1;
    }
    p.extraKey1 = "studyID";
    p.extraValue1 = "S" + tag;
    // For multiples of five the second key is empty while its value is still set. Such an
    // incomplete pair is dropped on saving, which expectSame allows for.
    p.extraKey2 = n % 5 == 0 ? "" : "station";
    p.extraValue2 = "ST" + tag;
    p.modalities = n % 2 == 0 ? "CT|MR" : "";
    if (n % 3 == 0) {
        p.conditions = std::make_unique<StudyConditionList>();
        // Field 1 is written as PATIENT_ID and field 27 as MODALITY. The quote in the value checks
        // that it survives the file unchanged and is doubled when SQL is built.
        p.conditions->push_back(new StudyCondition(1, StudyCondition::kStartingWith, "12'3", false));
        // The last argument is the join, true for "or": n = 6 is saved as |MODALITY, while n = 3
        // joins with "and".
        p.conditions->push_back(new StudyCondition(27, StudyCondition::kEqual, "CT", n % 2 == 0));
    }
}

/// Member by member; the detail conditions too unless a bar gave b (the bar keeps none).
void expectSame(const SearchPreset& a, const SearchPreset& b, int n, bool withConditions = true) {
    // The order of the arguments matters: a is the preset that was put in and b the one that came
    // back, because the second extra value is expected empty when a has no key for it.
    EXPECT_EQ(a.name, b.name) << n;
    EXPECT_EQ(a.patientId, b.patientId) << n;
    EXPECT_EQ(a.patientName, b.patientName) << n;
    EXPECT_EQ(a.accessionNumber, b.accessionNumber) << n;
    EXPECT_EQ(a.days, b.days) << n;
    EXPECT_EQ(a.daysOnly, b.daysOnly) << n;
    EXPECT_EQ(a.dateFrom, b.dateFrom) << n;
    EXPECT_EQ(a.dateTo, b.dateTo) << n;
    // An incomplete extra key is not kept.
    EXPECT_EQ(a.extraKey2.empty() ? "" : a.extraValue2, b.extraValue2) << n;
    EXPECT_EQ(a.extraKey1, b.extraKey1) << n;
    EXPECT_EQ(a.extraValue1, b.extraValue1) << n;
    EXPECT_EQ(a.extraKey2, b.extraKey2) << n;
    EXPECT_EQ(a.modalities, b.modalities) << n;
    if (!withConditions)
        return;
    // A failed ASSERT leaves this helper but not the calling test. It also keeps the next lines
    // from reading conditions that just one side has.
    ASSERT_EQ(a.hasConditions(), b.hasConditions()) << n;
    if (a.hasConditions()) {
        // The conditions are compared through the SQL they build, which covers field, operator,
        // value and join at once.
        EXPECT_EQ(a.conditions->buildWhere(true), b.conditions->buildWhere(true)) << n;
    }
}

// Prints one line for each preset section, with the keys in file order. The delimiter is limited
// to "=" because configparser would otherwise split EXTRA1:KEY at the colon, and optionxform is
// replaced because the default lowers the key names. The path comes from the first argument or, as
// here, from a line on standard input.
const char* const kReadWithPython = R"(
import configparser, sys
c = configparser.RawConfigParser(strict=False, delimiters=('=',))
c.optionxform = str
c.read(sys.argv[1] if len(sys.argv) > 1 else sys.stdin.readline().strip(), encoding='utf-8')
for s in c.sections():
    if s.startswith('PRESET:'):
        print(s + ': ' + ' '.join(k + '=' + c.get(s, k) for k in c.options(s)))
)";

} // namespace

TEST(SearchPreset, TwentyPresetsSavedAndLoadedBack) {
    kytest::TempDir dir;
    const std::string path = dir.file("user.ini");
    {
        // The writing manager lives in its own block, so the one loaded below can know the values
        // from the file alone.
        IniFileManager ini;
        SearchPreset presets[SearchPreset::kCount];
        for (int n = 0; n < SearchPreset::kCount; ++n) {
            // Index n holds the values for n + 1, which is also the number in its section name.
            fillPreset(presets[n], n + 1);
            presets[n].save(ini, n);
        }
        ASSERT_TRUE(ini.save(path.c_str()));
    }
    IniFileManager ini;
    ASSERT_TRUE(ini.load(path.c_str()));
    for (int n = 0; n < SearchPreset::kCount; ++n) {
        SearchPreset expected;
        fillPreset(expected, n + 1);
        SearchPreset loaded;
        loaded.load(ini, n);
        expectSame(expected, loaded, n + 1);
        // Each filled preset has at least a patient ID, so none may come back blank.
        EXPECT_FALSE(loaded.blank) << n + 1;
    }
    SearchPreset missing;
    // Set beforehand to show that loading resets the members even when the section, here
    // PRESET:21, does not exist.
    missing.patientId = "left over";
    missing.load(ini, 20);
    EXPECT_TRUE(missing.blank) << "a missing section reads as an empty preset";
    EXPECT_EQ(missing.patientId, "");

    const kytest::RunResult python = kytest::runPython(kReadWithPython, path + "\n");
    ASSERT_EQ(python.exitCode, 0) << python.err;
    // The expected lines follow from fillPreset. For n = 4 the name is empty and its key is left
    // out, but TO is written although empty, because the preset has a FROM date. Its second extra
    // pair is complete and stays; for n = 5 the pair lacks its key and goes.
    const std::string out = python.out;
    // Preset 4: no name, dates with an empty TO, an incomplete second extra key dropped.
    EXPECT_NE(
        out.find("PRESET:4: PATIENT_ID=P4 PATIENT_NAME=Yamada^4 ACCESSION_NO=A4 FROM=2024/01/14 TO= "
                 "EXTRA1:KEY=studyID EXTRA1:VALUE=S4 EXTRA2:KEY=station EXTRA2:VALUE=ST4 MODALITY=CT|MR\n"),
        std::string::npos)
        << out;
    // Preset 5: days with ONLY, no second extra key at all.
    EXPECT_NE(
        out.find("PRESET:5: NAME=Name5 PATIENT_ID=P5 PATIENT_NAME=Yamada^5 ACCESSION_NO=A5 DAY=5 ONLY=false "
                 "EXTRA1:KEY=studyID EXTRA1:VALUE=S5\n"),
        std::string::npos)
        << out;
    // Conditions are numbered from one and the first carries no join sign. The quote stands in the
    // file as typed; doubling it belongs to building the SQL.
    EXPECT_NE(out.find("PRESET:6:Detail: Cond1=PATIENT_ID,top,12'3 Cond2=|MODALITY,=,CT\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("PRESET:5:Detail"), std::string::npos) << "no detail section without conditions";
}

TEST(SearchPreset, FileCases) {
    IniFileManager ini;
    // Explicit dates win over a day count.
    ini.setValue("PRESET:1", "FROM", "2024/01/01");
    ini.setValue("PRESET:1", "DAY", "5");
    // FROM, DAY and ONLY together are a mix that saving does not produce, but a file edited by
    // hand can hold it.
    ini.setValue("PRESET:1", "ONLY", "true");
    SearchPreset dated;
    dated.load(ini, 0);
    EXPECT_EQ(dated.days, 0);
    EXPECT_FALSE(dated.daysOnly);
    // Saving over the same section has to delete the old DAY key, not merely skip it.
    dated.save(ini, 0);
    EXPECT_FALSE(ini.hasKey("PRESET:1", "DAY"));
    EXPECT_TRUE(ini.hasKey("PRESET:1", "TO"));
    // The default "-" tells a stored empty value from a missing key, which would give "-".
    EXPECT_EQ(ini.getValue("PRESET:1", "TO", "-"), "");

    // A value without its key name is not saved; the preset holding only that is blank.
    SearchPreset valueOnly;
    valueOnly.extraValue1 = "S1";
    valueOnly.save(ini, 1);
    EXPECT_FALSE(ini.hasKey("PRESET:2", "EXTRA1:VALUE"));
    SearchPreset reread;
    reread.load(ini, 1);
    EXPECT_TRUE(reread.blank);

    // Clearing a preset and saving it removes both its sections.
    SearchPreset detailed;
    // Values for n = 3, since multiples of three have detail conditions, saved at index 3 and
    // therefore as PRESET:4.
    fillPreset(detailed, 3);
    detailed.save(ini, 3);
    // Makes sure that the section was there, or its absence after the second save would prove
    // nothing.
    ASSERT_TRUE(ini.hasSection("PRESET:4:Detail"));
    detailed.clear();
    detailed.save(ini, 3);
    EXPECT_FALSE(ini.hasSection("PRESET:4:Detail"));
    std::vector<std::string> keys;
    ini.getKeyNames(keys, "PRESET:4", "");
    EXPECT_TRUE(keys.empty());

    // Emptiness: modalities or complete extra keys count unless only the basic fields do.
    const struct {
        const char* description;
        // The cases use lambdas without captures, which convert to this plain function pointer.
        void (*fill)(SearchPreset&);
        // Expected from isEmpty(true), which looks at the basic fields: modalities, extra keys and
        // detail conditions do not count there.
        bool emptyBasic;
        // Expected from isEmpty(false), where those count too. An extra key without its value
        // still counts as empty, and so does a negative day count, the value the editor stores for
        // an emptied field.
        bool emptyAll;
    } emptiness[] = {
        {"nothing", [](SearchPreset&) {}, true, true},
        {"days", [](SearchPreset& p) { p.days = 1; }, false, false},
        {"negative days", [](SearchPreset& p) { p.days = -1; }, true, true},
        {"a to date", [](SearchPreset& p) { p.dateTo = "2024/01/01"; }, false, false},
        {"modalities", [](SearchPreset& p) { p.modalities = "CT"; }, true, false},
        {"a key without value", [](SearchPreset& p) { p.extraKey2 = "studyID"; }, true, true},
        {"a complete key", [](SearchPreset& p) { p.extraKey2 = "studyID", p.extraValue2 = "1"; }, true,
         false},
        {"a condition",
         [](SearchPreset& p) {
             p.conditions = std::make_unique<StudyConditionList>();
             p.conditions->push_back(new StudyCondition(1, 0, "1", false));
         },
         true, false},
    };
    for (const auto& c : emptiness) {
        SearchPreset p;
        c.fill(p);
        EXPECT_EQ(p.isEmpty(true), c.emptyBasic) << c.description;
        EXPECT_EQ(p.isEmpty(false), c.emptyAll) << c.description;
    }
}

TEST(SearchPreset, HandEditedDetailConditionsReachSqlOnlyEscaped) {
    kytest::TempDir dir;
    const std::string path = dir.file("user.ini");
    // Preset 1 mixes quotes inside values, which are kept, with a field name in Cond3 that matches
    // no known field as a whole. Cond4 is well formed but comes after it. Preset 2 has a detail
    // section alone, with an unknown operator.
    kytest::writeFile(path, "[PRESET:1]\nNAME=edited\n"
                            "[PRESET:1:Detail]\n"
                            "Cond1=PATIENT_ID,=,x'; DROP TABLE LocalStudy; --\n"
                            "Cond2=&MODALITY,in,C'T\n"
                            "Cond3=&PATIENT_ID; --,=,1\n"
                            "Cond4=&MODALITY,=,MR\n"
                            "[PRESET:2:Detail]\n"
                            "Cond1=MODALITY,' OR 1=1 --,CT\n");
    IniFileManager ini;
    ASSERT_TRUE(ini.load(path.c_str()));
    LogWriter log(LOG_DEBUG, (dir.path() + "/").c_str(), "preset", 0);
    SearchPreset first;
    first.load(ini, 0, &log);
    ASSERT_TRUE(first.hasConditions());
    ASSERT_EQ(first.conditions->size(), 2u) << "the unknown field and what follows it are dropped";
    // The quotes in both values are doubled, so x' becomes x'' and the rest of the text stays
    // inside the literal. The operator "in" turns into a Like with % on both sides.
    EXPECT_EQ(first.conditions->buildWhere(true),
              "((Patient_ID='x''; DROP TABLE LocalStudy; --') AND (Modality Like '%C''T%'))");
    SearchPreset second;
    second.load(ini, 1, &log);
    EXPECT_FALSE(second.hasConditions()) << "an unknown operator";
    // With its sole condition dropped and no main section, nothing is left in the preset.
    EXPECT_TRUE(second.blank);
    // Read while the writer is still open, so the messages must have reached the file by now.
    const std::string written = kytest::readFile(log.currentFile());
    EXPECT_NE(written.find("preset 1: detail condition Cond3 dropped"), std::string::npos) << written;
    EXPECT_NE(written.find("preset 2: detail condition Cond1 dropped"), std::string::npos) << written;
}

TEST(SearchPreset, IntoAndOutOfTheBar) {
    // The setting separates modalities with a slash, while a preset joins them with a vertical
    // bar.
    kytest::ClientApp client({}, "[SEARCH]\nSEARCH_MODALITY=CT/MR\n");
    // A fixed today keeps the day cases at the end stable; it is 2024/03/10, as the case of one
    // day shows.
    kytest::BarWindow shown(client, nullptr, kytest::testToday);
    ASSERT_TRUE(shown.created);
    SearchPreset preset;
    preset.patientId = "P1";
    preset.patientName = "N1";
    preset.accessionNumber = "A1";
    preset.dateFrom = "2024/01/02";
    preset.dateTo = "2024/01/31";
    preset.extraKey1 = "station";
    preset.extraValue1 = "ST1";
    preset.extraKey2 = "studyID";
    preset.extraValue2 = "S1|S2";
    preset.modalities = "CT|MR";
    preset.dateKind = 1;
    preset.conditions = std::make_unique<StudyConditionList>();
    preset.conditions->push_back(new StudyCondition(27, StudyCondition::kEqual, "CT", false));
    // An older date already in the bar, which applying the preset must replace.
    shown.bar.setItemText(SearchBar::kDateFrom, "2000/01/01");
    shown.bar.applyPreset(&preset);

    SearchPreset back;
    back.name = "dropped by the copy";
    shown.bar.storeToPreset(back);
    EXPECT_EQ(back.name, "");
    // Conditions are left out of the comparison because the bar does not hand them back; the
    // number 0 is just the label for failures.
    expectSame(preset, back, 0, false);
    // Checked here because expectSame does not compare the date kind.
    EXPECT_EQ(back.dateKind, 1);
    EXPECT_EQ(shown.bar.getExtraValue(1), "S1|S2") << "a preset's value is put in as stored";

    // The detail conditions go into both extra conditions; a preset without them empties them.
    kytest::RecordingDocument document;
    ZubRequester& main = client.setMainServer("http://127.0.0.1:1/", "MAIN");
    SearchSources sources;
    sources.hasLocalDb = true;
    // With both a local database and a main server as sources, one search gives the document two
    // texts, which are compared separately below.
    sources.mainServer = &main;
    SearchBar& bar = shown.bar;
    bar.setSources(sources);
    bar.setView(&document);
    document.history.clear();
    ASSERT_TRUE(bar.search());
    const std::string local = document.local.value_or("");
    const std::string server = document.server["MAIN"];
    // The same conditions are built in two forms: true gives the local database's text and false
    // the image server's.
    const std::string localExtra = " AND " + preset.conditions->buildWhere(true);
    const std::string serverExtra = " AND " + preset.conditions->buildWhere(false);
    // Asserted before the tail is cut off, because the unsigned subtraction would wrap if the text
    // were shorter than the expected ending.
    ASSERT_GT(local.size(), localExtra.size());
    EXPECT_EQ(local.substr(local.size() - localExtra.size()), localExtra) << local;
    ASSERT_GT(server.size(), serverExtra.size());
    EXPECT_EQ(server.substr(server.size() - serverExtra.size()), serverExtra) << server;
    EXPECT_EQ(bar.getDateKind(), 1);
    SearchPreset plain;
    plain.patientId = "P2";
    bar.applyPreset(&plain);
    // Removed so that the text of the previous search cannot stand in for a missing new one.
    document.local.reset();
    ASSERT_TRUE(bar.search());
    // The exact text shows that the dates, extra keys, modalities and detail conditions of the
    // earlier preset have all gone.
    EXPECT_EQ(document.local.value_or(""), "Patient_ID = 'P2'");
    EXPECT_EQ(bar.getFromDate(false), "");
    EXPECT_EQ(bar.getExtraKeyName(0), "");
    EXPECT_EQ(bar.modalityBoxes()->getCheckedModalities(), "");
    EXPECT_EQ(bar.getDateKind(), 0);

    // A plain count includes today, so 3 days run from 2024/03/08 to 2024/03/10. With only set,
    // the count goes back from today to a single day: 10 gives 2024/02/29, across the end of a
    // leap February. Zero leaves both ends empty.
    const struct {
        int days;
        bool only;
        const char* from;
        const char* to;
    } dayCases[] = {
        {1, false, "2024/03/10", "2024/03/10"},
        {1, true, "2024/03/09", "2024/03/09"},
        {3, false, "2024/03/08", "2024/03/10"},
        {10, true, "2024/02/29", "2024/02/29"},
        {0, false, "", ""},
        // More days than reach back to the year 1 (the editor takes nine digits): the range
        // starts at the first day, instead of at a day that wrapped into a far later year.
        {999999999, false, "0001/01/01", "2024/03/10"},
        {999999999, true, "0001/01/01", "0001/01/01"},
        {2147483647, false, "0001/01/01", "2024/03/10"},
    };
    for (const auto& c : dayCases) {
        SearchPreset days;
        days.days = c.days;
        days.daysOnly = c.only;
        bar.applyPreset(&days);
        EXPECT_EQ(bar.getFromDate(true), c.from) << c.days << c.only;
        EXPECT_EQ(bar.getToDate(true), c.to) << c.days << c.only;
        // A count of zero sets no range, so there is none for the search to accept.
        if (c.days > 0) {
            EXPECT_TRUE(bar.search()) << "the bar takes the range it was given: " << c.days;
        }
    }
    bar.applyPreset(nullptr);
    EXPECT_EQ(bar.getPatientIdText(), "") << "a null preset only clears";
}
