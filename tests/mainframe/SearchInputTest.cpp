// The check of the search fields before a search, and the text replacement of the search road.

#include <gtest/gtest.h>

#include <string>

#include "BarTestSupport.h"
#include "core/messages/Messages.h"
#include "mainframe/ExtraKeyInfo.h"
#include "mainframe/ReplaceAll.h"

// The text is changed in place and the number of replacements returned. The search goes on behind
// each match and never looks into what was just inserted: in "xaxa" both a's become "aa", giving
// "xaaxaa" and a count of 2, where a fresh search from the start would never end.
TEST(ReplaceAll, ReplacesEveryOccurrenceOnceAndCountsThem) {
    // In the multibyte rows the bytes 81 84 are the tail of the second character, so they do not
    // match although they are there. The last result is written as two literals because a letter a
    // right after \x84 would be read as another hex digit.
    const struct {
        const char* description;
        std::string text;
        const char* from;
        const char* to;
        int count;
        const char* result;
    } cases[] = {
        {"two adjacent matches count two", "aaaa", "aa", "b", 2, "bb"},
        {"a longer text containing the match is never searched again", "xaxa", "a", "aa", 2, "xaaxaa"},
        {"the backslashes of a DICOM multi-value", "CT\\MR\\PT", "\\", ",", 2, "CT,MR,PT"},
        {"no match leaves the text", "abc", "d", "e", 0, "abc"},
        {"an empty from-text replaces nothing", "abc", "", "x", 0, "abc"},
        {"an empty to-text removes", "a-b-c", "-", "", 2, "abc"},
        {"a match never starts inside a character", "\xE3\x81\x82\xE3\x81\x84", "\x81\x84", "x", 0,
         "\xE3\x81\x82\xE3\x81\x84"},
        {"a whole multibyte character matches", "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x82", "\xE3\x81\x82", "a",
         2,
         "a\xE3\x81\x84"
         "a"},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(replaceAll(text, std::string(c.from), std::string(c.to)), c.count) << c.description;
        EXPECT_EQ(text, c.result) << c.description;
        // A fresh copy is needed, as the call above has already changed the first one. Both
        // overloads must agree on every row.
        std::string again = c.text;
        EXPECT_EQ(replaceAll(again, c.from, c.to), c.count) << c.description << " (C strings)";
        EXPECT_EQ(again, c.result) << c.description << " (C strings)";
    }
    std::string text = "abc";
    // A null for either text replaces nothing and leaves the text as it was.
    EXPECT_EQ(replaceAll(text, nullptr, "x"), 0);
    EXPECT_EQ(replaceAll(text, "b", nullptr), 0);
    EXPECT_EQ(text, "abc");
}

TEST(SearchInput, OnlyTheMainConditionsAllowASearch) {
    // Members of the input that a row does not name stay empty, so each row tests one condition by
    // itself.
    const struct {
        const char* description;
        kytest::BarInput input;
        bool findAll;
        bool allowed;
    } cases[] = {
        {"nothing", {}, false, false},
        {"an extra key value alone", {.extraKey = "studyID", .extraValue = "S1"}, false, false},
        {"modality boxes alone", {.modalities = "CT|MR"}, false, false},
        {"FINDALL allows anything", {.modalities = "CT"}, true, true},
        {"a from date alone", {.from = "2024/01/01"}, false, true},
        {"a to date alone", {.to = "2024/01/01"}, false, true},
        {"a patient ID", {.ids = "P1"}, false, true},
        {"a patient name", {.names = "X"}, false, true},
        {"an accession number", {.accession = "A"}, false, true},
    };
    for (const auto& c : cases) {
        kytest::BarApp app(c.findAll ? "[SEARCH]\nFINDALL=true\n" : "");
        auto bar = app.makeBar();
        // The settings are loaded before the check because FINDALL decides whether the main
        // conditions are needed at all.
        bar->loadSettings(nullptr, app.app().getIniFile(1));
        kytest::fillBar(*bar, c.input);
        // A copy taken before the check, so that any trimming or rewriting of the fields by it
        // would show.
        const auto before = bar->fields.texts;
        EXPECT_EQ(bar->validateConditions(), c.allowed) << c.description;
        // A refusal shows exactly one message and a permitted search none.
        ASSERT_EQ(app.messageBoxes.size(), c.allowed ? 0u : 1u) << c.description;
        if (!c.allowed) {
            EXPECT_EQ(app.messageBoxes[0],
                      "The search condition are not specified.\r\nSpecify either patient ID, "
                      "patient's name, accession No., or study date.");
        }
        EXPECT_EQ(bar->fields.texts, before) << "the fields stay as typed";
    }
}

// The order matters as well as the content: positions in the key lists follow these rows, less the
// keys that are switched off.
TEST(ExtraKeyTable, ElevenKeysInTheOrderOfTheKeyLists) {
    const struct {
        const char* name;
        const char* requestKey;
        const char* requestLongKey;
        bool multiValue;
        // True where the row's server format is not empty; station is the one key without it.
        bool onServer;
    } expected[] = {
        {"studyID", "SID", "STUDY_ID", true, true},
        {"bodypart", "BPART", "BODYPART", true, true},
        {"reqService", "RQSERV", "SERVICE", false, true},
        {"reqPhysician", "RQPHYS", "REQUEST", false, true},
        {"refPhysician", "RFPHYS", "REFFERENCE", false, true},
        {"readPhysician", "RDPHYS", "READ", false, true},
        {"aeTitle", "DEV", "DEVICE", false, true},
        {"station", "STA", "STATION", false, false},
        {"institution", "INS", "INSTITUTION", false, true},
        {"other", "OTHER", "FILMNO", false, true},
        {"comment", "COM", "COMMENT", false, true},
    };
    // The labels are looked up when the table is first asked for.
    util::loadMessageTable("en");
    const ExtraKeyInfo* row = getExtraKeyTable();
    for (const auto& key : expected) {
        // The walk must stop here if the table is too short, since reading past its end row would
        // be undefined.
        ASSERT_NE(row->name, nullptr) << key.name;
        EXPECT_STREQ(row->name, key.name);
        EXPECT_STREQ(row->requestKey, key.requestKey) << key.name;
        EXPECT_STREQ(row->requestLongKey, key.requestLongKey) << key.name;
        EXPECT_EQ(row->multiValue, key.multiValue) << key.name;
        EXPECT_EQ(*row->serverFormat != '\0', key.onServer) << key.name;
        EXPECT_FALSE(row->label.empty()) << key.name;
        ++row;
    }
    // Code that walks the table stops at the row with the null name, so a new key has to go in
    // front of it.
    EXPECT_EQ(row->name, nullptr) << "the end row follows the eleventh";
}
