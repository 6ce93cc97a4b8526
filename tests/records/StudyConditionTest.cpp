// Study conditions: the field catalogue, the stored text form, the WHERE text builder on both
// targets, condition lists in settings files (read back by Python's configparser), the query
// condition set and the list colour conditions.

#include "core/settings/IniFileManager.h"
#include "core/text/DateUtil.h"
#include "records/conditions/StudyColorConditionList.h"
#include "records/conditions/StudyConditionList.h"
#include "records/conditions/StudyQueryCondition.h"
#include "records/study/StudyInfo.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using C = StudyCondition;

// Gives -1 for a key the catalogue does not hold, the same number a condition that names no field
// reports, so a misspelt key in a test yields a condition without a field instead of a null
// dereference.
int columnOf(const char* key) {
    const StudyConditionField* field = StudyCondition::findField(std::string(key));
    return field != nullptr ? field->column : -1;
}

// The caller owns the result. Pushing it into a list hands it over, as the list frees what it
// holds; elsewhere the tests wrap it in a unique_ptr.
StudyCondition* cond(const char* key, int op, const std::string& value, bool orFlag = false) {
    return new StudyCondition(columnOf(key), op, value, orFlag);
}

// Python's configparser view of a file: "section|key|value" lines in file order.
std::string configParserDump(const std::string& path) {
    // The path goes in through standard input, so it needs no quoting inside the script. The
    // parser options keep the file's text as written: no % interpolation, key case kept by
    // optionxform, repeated keys accepted, and '=' as the one delimiter, so that the colon in a
    // key such as LISTCOLOR:BACK stays part of the key.
    const auto r = kytest::runPython(R"(
import configparser, sys
cp = configparser.ConfigParser(interpolation=None, strict=False, delimiters=('=',), comment_prefixes=(';',))
cp.optionxform = str
cp.read(sys.stdin.readline().strip(), encoding='utf-8')
for s in cp.sections():
    for k, v in cp.items(s, raw=True):
        print(s + '|' + k + '|' + v)
)",
                                     path + "\n");
    // An ASSERT cannot stand in a function that returns a value, so a failed script is reported
    // here and the output, whatever there is of it, still goes back to the caller's comparison.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

} // namespace

TEST(StudyConditionTest, CatalogueHasItsRowsAndEndRow) {
    int rows = 0;
    // The table has no stored length: a row with a null key ends it and is not counted.
    for (const StudyConditionField* f = StudyCondition::getFieldTable(); f->key != nullptr; ++f) {
        ++rows;
    }
    EXPECT_EQ(rows, 74);
    EXPECT_EQ(StudyCondition::findField(std::string("SOFTWAREVERSION"))->localColumn,
              std::string("Software_Version"));
    EXPECT_EQ(StudyCondition::findField(std::string("PATIENT_ID"))->label, "Patient ID");
    // A plain number picks the overload that searches by column, a std::string the one that
    // searches by key. Column 0 is a real field, so 0 must not be taken to mean "none"; -1 does
    // that.
    EXPECT_EQ(StudyCondition::findField(0)->key, std::string("EXAM_ID"));
    EXPECT_EQ(StudyCondition::findField(-1), nullptr);
    // Keys are compared with their case, in contrast to the values that conditions compare in
    // memory.
    EXPECT_EQ(StudyCondition::findField(std::string("patient_id")), nullptr);
}

// The text is an optional & or | flag, then key, operator and value, split at the first two
// commas. Later commas belong to the value: "&SEX,=,M,F" gives the value "M,F". The second comma
// is required even when the value is empty, so "PATIENT_ID,=," parses and "PATIENT_ID,=" does not.
TEST(StudyConditionTest, StoredTextParsesAndFails) {
    const struct {
        const char* text;
        bool ok;
        int column;
        int op;
        const char* value;
        bool orFlag;
    } cases[] = {
        {"PATIENT_ID,=,", true, 1, C::kEqual, "", false},
        {"PATIENT_ID,=", false, 1, 0, "", false},
        {"PATIENT_ID,==,x", false, 1, 0, "", false},
        {"patient_id,=,x", false, -1, 0, "", false},
        {"&SEX,=,M,F", true, 8, C::kEqual, "M,F", false},
        {"|STUDY_DATE,>=,2020/01/01", true, 117, C::kSameOrOver, "2020/01/01", true},
        {"|,=,x", false, -1, 0, "", true},
        {"VIEW_NAME,nbtm,SATO", true, 112, C::kNotEndingWith, "SATO", false},
        {"no comma", false, -1, 0, "", false},
    };
    for (const auto& c : cases) {
        StudyCondition condition;
        EXPECT_EQ(condition.parseIniText(c.text), c.ok) << c.text;
        // Column and flag are checked after a failed parse too, because parsing leaves what it had
        // read by then: "PATIENT_ID,==,x" fails on the operator but keeps column 1, and "|,=,x"
        // fails on the key but keeps the OR flag.
        EXPECT_EQ(condition.getColumn(), c.column) << c.text;
        EXPECT_EQ(condition.isOr(), c.orFlag) << c.text;
        // For a failed parse the operator and value in the table are mere fillers, so they are not
        // compared.
        if (c.ok) {
            EXPECT_EQ(condition.getOperator(), c.op) << c.text;
            EXPECT_EQ(condition.getValue(), c.value) << c.text;
        }
    }
    StudyCondition study(columnOf("STUDY_ID"), C::kEqual, "A", false);
    // The argument tells whether the condition is the first of its list. The first has nothing
    // before it to join to, so its flag is left out; otherwise & or | is written, & included
    // although parsing also takes a text without a flag as AND.
    EXPECT_EQ(study.toIniText(false), "&STUDY_ID,=,A");
    EXPECT_EQ(study.toIniText(true), "STUDY_ID,=,A");
    EXPECT_EQ(StudyCondition(columnOf("VIEW_NAME"), C::kIncluding, "SATO", true).toIniText(false),
              "|VIEW_NAME,in,SATO");
    // Without a field there is no key to write, so the whole text is empty rather than a row of
    // bare commas.
    EXPECT_EQ(StudyCondition().toIniText(true), "");
}

TEST(StudyConditionTest, DisplayTexts) {
    EXPECT_EQ(StudyCondition(1, C::kEqual, "12345", false).getDisplayText(), "Patient ID is 12345");
    EXPECT_EQ(StudyCondition(1, C::kEqual, "", false).getDisplayText(), "Patient ID is (empty)");
    // The operator number 14 has no wording, and the text comes out empty as a whole, without the
    // label standing alone.
    EXPECT_EQ(StudyCondition(1, 14, "x", false).getDisplayText(), "");
    EXPECT_EQ(StudyCondition().getDisplayText(), "");
    StudyConditionList list;
    EXPECT_EQ(list.getDisplayText(), "");
    list.push_back(cond("MODALITY", C::kEqual, "CT"));
    list.push_back(cond("SEX", C::kNotEqual, "M", true));
    // The word between two conditions comes from the flag of the second one: SEX carries the OR
    // flag, hence "or" before it. The first condition's flag does not show.
    EXPECT_EQ(list.getDisplayText(), "Modality is CT or Patient sex is not M");
}

// makeSQL(false) names the server's columns with their tables, makeSQL(true) the local database's
// without. A field can span several columns; these are joined by OR for a positive operator and by
// AND for a negated one, since "not SATO" has to hold in all the name columns at once.
TEST(StudyConditionTest, PredicatesForBothTargets) {
    // The date format is shared state that other tests set as well, so it is fixed here before
    // dates such as 2024/03/05 are turned into '20240305'.
    util::setDateFormat(0);
    // Under "equal" a * is a wildcard and turns the test into Like: A*B becomes 'A%B'. Under
    // "starting with" it is plain text, so O'B* becomes 'O''B*%', with the quote doubled. An
    // underscore, itself a Like wildcard, is spliced in as CHAR(95). An empty value under "equal"
    // also has to find NULL, and for a number field it becomes IS NULL alone.
    const struct {
        const char* key;
        int op;
        // A comma separates the items for the "included in" operators. For a number field the
        // leading number counts: 170.5cm gives 170.5, nan gives 0, and -1e999 is held at the
        // lowest double, so that no text without a numeric meaning gets into the statement.
        const char* value;
        // Empty where the target has no column for the field, as with HEIGHT on the server, or
        // where the operator does not suit it, as "including" on READ_JUDGE.
        const char* server;
        const char* local;
    } cases[] = {
        {"PATIENT_ID", C::kEqual, "123*", "PatientInfo.Patient_ID Like '123%'", "Patient_ID Like '123%'"},
        {"VIEW_NAME", C::kIncluding, "SATO",
         "PatientInfo.Patient_Name Like '%SATO%' OR PatientInfo.Patient_Kana Like '%SATO%' OR "
         "PatientInfo.Patient_Alphabet Like '%SATO%' OR PatientInfo.Patient_Name_Unicode Like '%SATO%'",
         "Patient_Name Like '%SATO%' OR Patient_Kana Like '%SATO%' OR Patient_Alphabet Like '%SATO%'"},
        {"VIEW_NAME", C::kNotEqual, "SATO",
         "PatientInfo.Patient_Name!='SATO' AND PatientInfo.Patient_Kana!='SATO' AND "
         "PatientInfo.Patient_Alphabet!='SATO' AND PatientInfo.Patient_Name_Unicode!='SATO'",
         "Patient_Name!='SATO' AND Patient_Kana!='SATO' AND Patient_Alphabet!='SATO'"},
        {"SERIES_COUNT", C::kSameOrOver, "3",
         "( SELECT COUNT(Exam_ID) FROM SeriesInfo WHERE BaseInfo.Exam_ID = "
         "SeriesInfo.Exam_ID )>=3",
         "(SELECT COUNT(DISTINCT Series_Instance_UID) FROM LocalImage WHERE LocalImage.Study_Instance_UID = "
         "LocalStudy.Study_Instance_UID)>=3"},
        {"STUDY_DATE", C::kIncludedIn, "2024/03/05,2024/04/01",
         "StudyInfo.Study_Date IN ('20240305','20240401')", "Study_Date IN ('20240305','20240401')"},
        {"PATIENT_ID", C::kEqual, "A_B", "PatientInfo.Patient_ID='A'+CHAR(95)+'B'",
         "Patient_ID='A'+CHAR(95)+'B'"},
        {"PATIENT_ID", C::kEqual, "A*B", "PatientInfo.Patient_ID Like 'A%B'", "Patient_ID Like 'A%B'"},
        {"PATIENT_ID", C::kEqual, "", "(PatientInfo.Patient_ID='' OR PatientInfo.Patient_ID IS NULL)",
         "(Patient_ID='' OR Patient_ID IS NULL)"},
        {"PATIENT_ID", C::kNotEqual, "",
         "(PatientInfo.Patient_ID!='' AND PatientInfo.Patient_ID IS NOT NULL)",
         "(Patient_ID!='' AND Patient_ID IS NOT NULL)"},
        {"IMAGE_COUNT", C::kEqual, "",
         "( SELECT COUNT(Exam_ID) FROM ImageInfo WHERE BaseInfo.Exam_ID = "
         "ImageInfo.Exam_ID ) IS NULL",
         "Frame_Count IS NULL"},
        {"READ_JUDGE", C::kIncludedIn, "1,2", "ReadJudge.Judge IN (1,2)", "Readed_Status IN (1,2)"},
        {"READ_JUDGE", C::kNotIncludedIn, "", "", ""},
        {"READ_JUDGE", C::kIncluding, "1", "", ""},
        {"HEIGHT", C::kOver, "170.5cm", "", "TRY_CONVERT(float, NULLIF(Patient_Size, ''))>170.5"},
        {"WEIGHT", C::kEqual, "", "", "TRY_CONVERT(float, NULLIF(Patient_Weight, '')) IS NULL"},
        {"HEIGHT", C::kUnder, "-1e999", "", "TRY_CONVERT(float, NULLIF(Patient_Size, ''))<-1.79769e+308"},
        {"HEIGHT", C::kNotEqual, "nan", "", "TRY_CONVERT(float, NULLIF(Patient_Size, ''))!=0"},
        {"WEIGHT", C::kIncludedIn, "60,70.5", "",
         "TRY_CONVERT(float, NULLIF(Patient_Weight, '')) IN (60,70.5)"},
        {"SERVER_NAME", C::kEqual, "x", "", ""},
        {"EXAM_ID", C::kEqual, "x", "StudyInfo.Exam_ID='x'", ""},
        {"PATIENT_ID", C::kStartingWith, "O'B*", "PatientInfo.Patient_ID Like 'O''B*%'",
         "Patient_ID Like 'O''B*%'"},
        {"PATIENT_ID", C::kNotEndingWith, "9", "PatientInfo.Patient_ID Not Like '%9'",
         "Patient_ID Not Like '%9'"},
        {"PATIENT_ID", C::kIncluding, "", "PatientInfo.Patient_ID Like '%%'", "Patient_ID Like '%%'"},
        {"STUDY_DATE", C::kUnder, "2024/03/05", "StudyInfo.Study_Date<'20240305'", "Study_Date<'20240305'"},
        {"STUDY_TIME", C::kEqual, "10:15:00", "StudyInfo.Study_Time='101500'", "Study_Time='101500'"},
        {"COMMENT", C::kNotIncluding, "it's",
         "StudyInfo.Comment1 Not Like '%it''s%' AND StudyInfo.Comment2 Not Like "
         "'%it''s%'",
         "Study_Description Not Like '%it''s%'"},
    };
    for (const auto& c : cases) {
        const std::unique_ptr<StudyCondition> condition(cond(c.key, c.op, c.value));
        // One object is asked for both targets in turn, so building the server text must not
        // change anything the local text is made from.
        EXPECT_EQ(condition->makeSQL(false), c.server) << c.key << " " << c.op << " " << c.value;
        EXPECT_EQ(condition->makeSQL(true), c.local) << c.key << " " << c.op << " " << c.value;
    }
}

// In the expected texts the second condition's flag gives the joiner inside a group, a condition
// with the other flag opens a new group, and the other joiner stands between groups. So A, B, |C
// is (A AND B) OR (C), while A, |B, C, |D is (A OR B) AND (C OR D). This differs from plain
// left-to-right reading.
TEST(StudyConditionTest, WhereTextGroupsByTheOrFlags) {
    // Conditions on PATIENT_ID with values A to E stand for the predicates A to E.
    auto list = [](std::initializer_list<std::pair<const char*, bool>> items) {
        auto* l = new StudyConditionList;
        for (const auto& [value, orFlag] : items) {
            l->push_back(cond("PATIENT_ID", C::kEqual, value, orFlag));
        }
        return std::unique_ptr<StudyConditionList>(l);
    };
    // The cases hold the lists by unique_ptr, which frees them, and with them their conditions,
    // when the table goes out of scope.
    const struct {
        std::unique_ptr<StudyConditionList> list;
        const char* where;
    } cases[] = {
        {list({}), ""},
        {list({{"A", false}}), "(Patient_ID='A')"},
        {list({{"A", false}, {"B", false}}), "((Patient_ID='A') AND (Patient_ID='B'))"},
        {list({{"A", false}, {"B", false}, {"C", true}}),
         "(((Patient_ID='A') AND (Patient_ID='B')) OR ((Patient_ID='C')))"},
        {list({{"A", false}, {"B", true}, {"C", false}, {"D", true}}),
         "(((Patient_ID='A') OR (Patient_ID='B')) AND ((Patient_ID='C') OR (Patient_ID='D')))"},
        {list({{"A", false}, {"B", false}, {"C", true}, {"D", false}, {"E", false}}),
         "(((Patient_ID='A') AND (Patient_ID='B')) OR ((Patient_ID='C') AND (Patient_ID='D') AND "
         "(Patient_ID='E')))"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.list->buildWhere(true), c.where);
    }
    // A condition that yields nothing drops out, its OR flag with it.
    StudyConditionList mixed;
    mixed.push_back(cond("PATIENT_ID", C::kEqual, "A"));
    // This field and operator make no predicate, as the table of predicates above shows. B then
    // joins straight to A by its own AND flag.
    mixed.push_back(cond("READ_JUDGE", C::kIncluding, "1", true));
    mixed.push_back(cond("PATIENT_ID", C::kEqual, "B"));
    EXPECT_EQ(mixed.buildWhere(true), "((Patient_ID='A') AND (Patient_ID='B'))");
    StudyConditionList empty;
    // An empty value is a condition in its own right and must not drop out. Its predicate brings
    // its own brackets, and buildWhere adds the outer pair.
    empty.push_back(cond("PATIENT_ID", C::kEqual, ""));
    EXPECT_EQ(empty.buildWhere(true), "((Patient_ID='' OR Patient_ID IS NULL))");
    StudyConditionList none;
    // SERVER_NAME has no column on either target, so a list that is not empty can still give an
    // empty text. Code that writes WHERE has to look at the text, not at the size of the list.
    none.push_back(cond("SERVER_NAME", C::kEqual, "x"));
    EXPECT_EQ(none.buildWhere(false), "");
}

TEST(StudyConditionTest, ListsInSettingsFiles) {
    kytest::TempDir folder;
    const std::string path = folder.file("Condition.ini");
    // Conditions are numbered from Cond1 and loading ends at the first number that is missing or
    // does not parse. Gap therefore gives just Cond1, since Cond2 is absent, and BadFirst gives
    // none although its Cond2 is sound.
    kytest::writeFile(path, "[Gap]\nCond1=MODALITY,=,CT\nCond3=SEX,=,M\n"
                            "[BadFirst]\nCond1=NOKEY,=,x\nCond2=SEX,=,M\n"
                            "[Stale]\nCond5=SEX,=,F\n");
    IniFileManager ini;
    ASSERT_TRUE(ini.load(path.c_str()));
    StudyConditionList gap;
    gap.loadIni(ini, "Gap");
    ASSERT_EQ(gap.size(), 1u);
    EXPECT_EQ(gap[0]->getValue(), "CT");
    StudyConditionList bad;
    bad.loadIni(ini, "BadFirst");
    EXPECT_TRUE(bad.empty());

    StudyConditionList list;
    list.push_back(new StudyCondition()); // names no field: skipped, the next is first
    // The OR flag is set on purpose: this becomes the first condition written, so the flag is left
    // out of the file and is gone when the list is read back.
    list.push_back(cond("VIEW_NAME", C::kIncluding, "佐藤", true));
    // No field has column 999, so this one is passed over like the empty one and uses up no
    // number: the next condition is saved as Cond2, which keeps the numbering without a gap.
    list.push_back(new StudyCondition(999, C::kEqual, "x", false));
    list.push_back(cond("STUDY_DATE", C::kSameOrOver, "2020/01/01,x", true));
    // Saving into a section that already has keys leaves them there. The old Cond5 stays ahead of
    // the new Cond1 and Cond2, and loading does not reach it because Cond3 is missing.
    list.saveIni(ini, "Stale");
    ASSERT_TRUE(ini.save(path.c_str()));
    // In the last expected line the first two bars are the dump's separator around the key and the
    // next one is the stored OR flag; the comma inside the value comes through unquoted.
    EXPECT_EQ(configParserDump(path),
              "Gap|Cond1|MODALITY,=,CT\nGap|Cond3|SEX,=,M\nBadFirst|Cond1|NOKEY,=,x\n"
              "BadFirst|Cond2|SEX,=,M\nStale|Cond5|SEX,=,F\n"
              "Stale|Cond1|VIEW_NAME,in,佐藤\nStale|Cond2||STUDY_DATE,>=,2020/01/01,x\n");

    StudyConditionList reread;
    reread.loadIni(ini, "Stale");
    ASSERT_EQ(reread.size(), 2u);
    EXPECT_FALSE(reread[0]->isOr());
    EXPECT_TRUE(reread[1]->isOr());
    EXPECT_EQ(reread[1]->getValue(), "2020/01/01,x");

    StudyConditionList other(true);
    other.push_back(cond("SEX", C::kEqual, "F"));
    // The contents change places, so the two conditions read back are now in other and its single
    // one is in reread.
    reread.swapConditions(other);
    EXPECT_EQ(reread.size(), 1u);
    EXPECT_EQ(other.size(), 2u);
    std::unique_ptr<StudyConditionList> copy(other.clone());
    EXPECT_EQ(copy->buildWhere(true), other.buildWhere(true));
    // The clone must hold conditions of its own. Were the pointers shared, both lists would free
    // the same objects.
    EXPECT_NE((*copy)[0], other[0]);
}

// A start date and a day count exclude each other. With FROM present the count becomes -1 and ONLY
// is dropped, whatever the file says; ONLY also needs a count above 0, so DAY=0 clears it while
// DAY=7 keeps it.
TEST(StudyConditionTest, QueryConditionSetKeepsTheDateRules) {
    kytest::TempDir folder;
    const std::string path = folder.file("prev.ini");
    kytest::writeFile(path, "[Range]\nFROM=20240101\nDAY=7\nONLY=true\n"
                            "[Days]\nDAY=0\nONLY=true\n"
                            "[Week]\nDAY=7\nONLY=true\nNAME=week\n");
    IniFileManager ini;
    ASSERT_TRUE(ini.load(path.c_str()));
    StudyQueryCondition range;
    range.loadIni(ini, "Range");
    EXPECT_EQ(range.dayCount, -1);
    EXPECT_FALSE(range.dayOnly);
    EXPECT_EQ(range.dateFrom, "20240101");
    StudyQueryCondition days;
    days.loadIni(ini, "Days");
    EXPECT_EQ(days.dayCount, 0);
    EXPECT_FALSE(days.dayOnly);
    StudyQueryCondition week;
    week.loadIni(ini, "Week");
    EXPECT_EQ(week.dayCount, 7);
    EXPECT_TRUE(week.dayOnly);

    week.push_back(cond("SEX", C::kEqual, "F"));
    std::unique_ptr<StudyQueryCondition> copy(week.clone());
    EXPECT_EQ(copy->name, "week");
    EXPECT_EQ(copy->size(), 1u);
    // The value contains the delimiter itself: the key ends at the first '=', and the rest of the
    // line, later '=' signs included, has to come back as the value.
    copy->patientName = "佐藤=花子";
    copy->saveIni(ini, "DetailSearch");
    ASSERT_TRUE(ini.save(path.c_str()));
    const std::string dumped = configParserDump(path);
    // Fields without a value are written as well, as the bare PATIENT_ID line shows, and their
    // order in the section is fixed. The search is for a stretch of lines because the file still
    // holds the three sections it began with.
    EXPECT_NE(dumped.find(
                  "DetailSearch|NAME|week\nDetailSearch|PATIENT_ID|\nDetailSearch|PATIENT_NAME|佐藤=花子\n"),
              std::string::npos)
        << dumped;
    EXPECT_NE(dumped.find("DetailSearch|TO|\nDetailSearch|DAY|7\nDetailSearch|ONLY|true\n"),
              std::string::npos)
        << dumped;
}

namespace {

// The received columns are filled first and buildDerivedValues runs last, because it makes the
// columns conditions look at, such as the modality, from them.
std::unique_ptr<StudyInfo> studyAt(const char* date, const char* time) {
    auto study = std::make_unique<StudyInfo>(kSourceLocalDatabase);
    study->setValue(StudyColumn::StudyDateReceived, date);
    study->setValue(StudyColumn::StudyTimeReceived, time);
    study->setValue(StudyColumn::ModalityReceived, "CT");
    study->buildDerivedValues();
    return study;
}

// The clock reading is put on the calendar day as it stands, with no time zone applied. So
// at(2024, 3, 6, 23) lies exactly 24 hours after a study of 20240305 at 230000.
StudyColorCondition::Moment at(int y, unsigned m, unsigned d, int h, int mi = 0) {
    using namespace std::chrono;
    return sys_days{year{y} / m / d} + hours{h} + minutes{mi};
}

} // namespace

// Age is counted in full 24-hour steps from the moment of the study, not in calendar days: a study
// from 23:00 still counts as today at 8:00 the next morning and stops doing so at 23:00.
TEST(StudyColorConditionTest, DateTermsCountWholeDays) {
    const auto lateOwned = studyAt("20240305", "230000");
    const StudyInfo& lateYesterday = *lateOwned;
    StudyColorCondition today;
    today.dateTerm = 0;
    EXPECT_TRUE(today.matches(lateYesterday, at(2024, 3, 6, 8))); // 9 hours: still day 0
    EXPECT_FALSE(today.matches(lateYesterday, at(2024, 3, 6, 23, 1)));

    StudyColorCondition oneAgo;
    oneAgo.dateTerm = 1;
    // With oneDay the study's day number has to equal dateTerm; without it anything up to dateTerm
    // matches, which takes in day 0 and also studies dated in the future.
    oneAgo.oneDay = true;
    StudyColorCondition upToOne;
    upToOne.dateTerm = 1;
    const struct {
        StudyColorCondition::Moment now;
        bool exact;
        bool upTo;
    } cases[] = {
        {at(2024, 3, 6, 22), false, true},    // 23 hours
        {at(2024, 3, 6, 23), true, true},     // 24 hours
        {at(2024, 3, 7, 22, 59), true, true}, // just under 48 hours
        {at(2024, 3, 7, 23), false, false},   // 48 hours
        {at(2024, 3, 1, 0), false, true},     // the study lies in the future
    };
    for (const auto& c : cases) {
        EXPECT_EQ(oneAgo.matches(lateYesterday, c.now), c.exact);
        EXPECT_EQ(upToOne.matches(lateYesterday, c.now), c.upTo);
    }
    // A time without a date gives no moment to count from, so a date term cannot match.
    EXPECT_FALSE(today.matches(*studyAt("", "120000"), at(2024, 3, 6, 8)));
    // A condition with neither a date term nor list entries matches no study. An unused entry of a
    // colour list thus colours nothing, instead of colouring all rows.
    StudyColorCondition nothing;
    EXPECT_FALSE(nothing.isValid());
    EXPECT_FALSE(nothing.matches(lateYesterday, at(2024, 3, 6, 8)));
}

TEST(StudyColorConditionTest, ConditionsMatchInMemory) {
    const auto owned = studyAt("20240305", "100000");
    StudyInfo& study = *owned;
    // Lower case and a trailing blank on purpose: the comparisons in memory ignore both, so this
    // value equals "CT".
    study.setValue(StudyColumn::PatientId, "ct ");
    study.setValue(StudyColumn::Name, "佐藤^花子");
    // "Included in" looks for the study's value inside the condition's text: CT is found in
    // "MR,CT" but not in "T". The order operators compare numbers, and a text without digits reads
    // as 0, so 0 > 5 fails and 0 <= 0 holds. An ending longer than the value, XCT against CT, is
    // simply no match.
    const struct {
        const char* key;
        int op;
        const char* value;
        bool matches;
    } cases[] = {
        {"PATIENT_ID", C::kEqual, "CT", true},
        {"PATIENT_ID", C::kIncludedIn, "MR,CT", true},
        {"PATIENT_ID", C::kIncludedIn, "T", false},
        {"PATIENT_ID", C::kOver, "5", false}, // "CT" reads 0
        {"PATIENT_ID", C::kSameOrUnder, "0", true},
        {"PATIENT_ID", C::kStartingWith, "c", true},
        {"PATIENT_ID", C::kEndingWith, "XCT", false},
        {"PATIENT_ID", C::kNotEndingWith, "T", false},
        {"PATIENT_COMMENT", C::kIncludedIn, "anything", true}, // an empty value is in every text
        {"SERVER_NAME", C::kEqual, "", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(std::unique_ptr<StudyCondition>(cond(c.key, c.op, c.value))->matches(study), c.matches)
            << c.key << " " << c.op << " " << c.value;
    }
    // Column 4 is the received name, caret included. The display name of VIEW_NAME is made by
    // buildDerivedValues, which had already run when the name was set.
    StudyCondition kanji(4, C::kStartingWith, "佐藤", false);
    EXPECT_TRUE(kanji.matches(study));

    StudyColorCondition chain; // A OR B AND C, left to right
    chain.push_back(cond("PATIENT_ID", C::kEqual, "MR"));
    chain.push_back(cond("PATIENT_ID", C::kEqual, "CT", true));
    chain.push_back(cond("PATIENT_ID", C::kEqual, "XX"));
    // Step by step: MR is false, OR CT makes it true, AND XX makes it false again. Without the
    // last condition the result stays true, which the check after pop_back shows.
    EXPECT_FALSE(chain.matches(study, at(2024, 3, 6, 8)));
    // pop_back takes the pointer out without freeing the condition, so the unique_ptr has to take
    // it over first.
    const std::unique_ptr<StudyCondition> dropped(chain.back()); // the chain owns what it holds
    chain.pop_back();
    EXPECT_TRUE(chain.matches(study, at(2024, 3, 6, 8)));
}

TEST(StudyColorConditionTest, RowColoursAndSettings) {
    using platform::gfx::makeRgb;
    kytest::TempDir folder;
    const std::string path = folder.file("user.ini");
    kytest::writeFile(path, "[SEARCH]\nLISTCOLOR:BACK=1,2,3\n"
                            "[LISTCOLOR:1]\nCond1=PATIENT_ID,=,MR\nBACK=200,0,0\n"
                            "[LISTCOLOR:2]\nStudyDateTerm=0\nTEXT=0,0,200\n"
                            "[LISTCOLOR:3]\nCond1=PATIENT_ID,=,CT\nBACK=0,200,0\nTEXT=9,9,9\n");
    IniFileManager ini;
    ASSERT_TRUE(ini.load(path.c_str()));
    StudyColorConditionList colors;
    // All 12 entries are made although the file has sections for three. The rest stay in the list
    // as conditions that match nothing, so an entry's index plus one is its section number.
    colors.loadIni(false, ini, "LISTCOLOR", 12);
    ASSERT_EQ(colors.size(), 12u);
    EXPECT_EQ(colors.back, makeRgb(1, 2, 3));
    // The file gives no colour for odd rows, so this is the built-in one.
    EXPECT_EQ(colors.backOdd, makeRgb(230, 230, 230));

    const auto ownedCt = studyAt("20240305", "100000");
    StudyInfo& ct = *ownedCt;
    ct.setValue(StudyColumn::PatientId, "CT");
    platform::gfx::DRAWITEMSTRUCT row;
    // The row carries the record's address as an integer, and the colour functions read the study
    // through it; the record has to live as long as the row is used.
    row.itemData = reinterpret_cast<std::uintptr_t>(&ct);
    const auto sameDay = at(2024, 3, 5, 12);
    const auto later = at(2024, 3, 9, 12);
    // Background from the third condition, text from the second (today) or the third.
    EXPECT_EQ(colors.getBackColor(row, sameDay), makeRgb(0, 200, 0));
    EXPECT_EQ(colors.getTextColor(row, sameDay), makeRgb(0, 0, 200));
    EXPECT_EQ(colors.getTextColor(row, later), makeRgb(9, 9, 9));
    row.itemState = platform::gfx::ODS_SELECTED; // a selected row shows the two swapped
    EXPECT_EQ(colors.getBackColor(row, later), makeRgb(9, 9, 9));
    EXPECT_EQ(colors.getTextColor(row, later), makeRgb(0, 200, 0));

    const auto ownedOther = studyAt("20240305", "100000");
    StudyInfo& other = *ownedOther;
    // This study has no patient ID and is four days old at the later moment, so none of the
    // conditions match and the default colours show: fixed ones for a selected row, otherwise the
    // list's own by odd or even itemID.
    row.itemData = reinterpret_cast<std::uintptr_t>(&other);
    EXPECT_EQ(colors.getBackColor(row, later), makeRgb(10, 36, 100));
    EXPECT_EQ(colors.getTextColor(row, later), makeRgb(255, 255, 255));
    row.itemState = 0;
    row.itemID = 3;
    EXPECT_EQ(colors.getBackColor(row, later), makeRgb(230, 230, 230));
    EXPECT_EQ(colors.getTextColor(row, later), makeRgb(0, 0, 0));
    row.itemID = 2;
    EXPECT_EQ(colors.getBackColor(row, later), makeRgb(1, 2, 3));

    EXPECT_EQ(colors[0]->getDisplayText(), "Patient ID is MR");
    EXPECT_EQ(colors[1]->getDisplayText(), "Today");
    StudyConditionList moved;
    moved.push_back(cond("MODALITY", C::kEqual, "CT"));
    // set takes the conditions over and leaves the source list empty, so they have one owner. A
    // term of 2 covers days 0, 1 and 2 and is therefore worded "3 days"; with oneDay it means day
    // 2 alone, "2 days ago".
    colors[1]->set(2, false, moved);
    EXPECT_TRUE(moved.empty());
    EXPECT_EQ(colors[1]->getDisplayText(), "3 days and Modality is CT");
    colors[1]->oneDay = true;
    EXPECT_EQ(colors[1]->getDisplayText(), "2 days ago and Modality is CT");
    // TEXT was the second key of this section and now has to follow the new keys, with its colour
    // unchanged by the call to set.
    colors[1]->saveIni(ini, "LISTCOLOR:2");
    ASSERT_TRUE(ini.save(path.c_str()));
    const std::string dumped = configParserDump(path);
    EXPECT_NE(dumped.find("LISTCOLOR:2|StudyDateTerm|2\nLISTCOLOR:2|StudyDateOneDay|true\n"
                          "LISTCOLOR:2|Cond1|MODALITY,=,CT\nLISTCOLOR:2|TEXT|0,0,200\n"),
              std::string::npos)
        << dumped;
    std::unique_ptr<StudyColorCondition> copy(colors[1]->clone());
    // From 5 March 10:00 to 7 March 12:00 is 50 hours, which is day 2, so the clone must have kept
    // the term, oneDay and the modality condition for this to match.
    EXPECT_TRUE(copy->matches(ct, at(2024, 3, 7, 12)));
    EXPECT_TRUE(copy->hasTextColor);
}
