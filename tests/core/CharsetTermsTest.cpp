/*
 * Follows a character set value from its raw text to the decisions made with it. CCharset splits
 * the value into terms and looks each one up; rules from an ini file rewrite unknown terms so that
 * they can be found; CManager does both and judges the result against the internal character set.
 * setupCharsets() fills the shared state, namely locale, internal set, rules and rule key, which
 * the managers then read. Tests that change this state start with a CharsetStateGuard, and
 * describe() makes the terms comparable as one string.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <vector>

#include "CharsetTestSupport.h"
#include "core/files/LogWriter.h"
#include "core/i18n/CManager.h"
#include "core/i18n/CharsetSetup.h"
#include "core/settings/IniFileMap.h"
#include "support/TestSupport.h"

namespace {

using i18n::CCharset;
using i18n::ReplacementRule;
using i18n::ReplacementRuleSet;

// The terms of a parsed value as "text=name" ("text=?" for an unknown term).
std::string describe(const CCharset& charset) {
    std::string out;
    // The text stays as the value had it even after a rule named the term, so "ISO 2020 IR 87=ISO
    // 2022 IR 87" shows a repaired one.
    for (const auto& term : charset.terms()) {
        out += (out.empty() ? "" : "|") + term.text + "=" + (term.def ? std::string(term.def->name) : "?");
    }
    return out;
}

TEST(CharsetTermsTest, ParsesValuesIntoTerms) {
    struct Case {
        const char* value;
        const char* terms;
        // True once a term switches sets by escape sequences; that goes for the ISO 2022 terms and
        // also for ISO_IR 13 on its own.
        bool escapes;
        bool unknown;
        // One bit for each term found. Bit 0 is ISO_IR 6 but also stands in for unknown terms, so
        // "GB18030\ISO_IR 100" gives 1 + 4 = 5.
        std::uint64_t flags;
    };
    // A null value has no terms, while a blank one has a single term, the default repertoire.
    // Slash separates like backslash, and an empty first term means the default while an empty one
    // further on is dropped. Blanks around a term are ignored, but the lookup minds letter case
    // and inner blanks, so "iso_ir 100" and a doubled blank stay unknown.
    const Case cases[] = {
        {nullptr, "", false, false, 0},
        {"", "=ISO_IR 6", false, false, 1},
        {" \t ", "=ISO_IR 6", false, false, 1},
        {"ISO_IR 100", "ISO_IR 100=ISO_IR 100", false, false, 1u << 2},
        {" ISO_IR 192 ", "ISO_IR 192=ISO_IR 192", false, false, 1u << 4},
        {"\\ISO 2022 IR 87", "\\=ISO_IR 6|ISO 2022 IR 87=ISO 2022 IR 87", true, false, 1u | 1u << 8},
        {"/ISO 2022 IR 87", "\\=ISO_IR 6|ISO 2022 IR 87=ISO 2022 IR 87", true, false, 1u | 1u << 8},
        {"ISO 2022 IR 6/ISO 2022 IR 87", "ISO 2022 IR 6=ISO 2022 IR 6|ISO 2022 IR 87=ISO 2022 IR 87", true,
         false, 1u << 5 | 1u << 8},
        {"ISO 2022 IR 6\\ISO 2022 IR 87\\ISO 2022 IR 13",
         "ISO 2022 IR 6=ISO 2022 IR 6|ISO 2022 IR 87=ISO 2022 IR 87|ISO 2022 IR 13=ISO 2022 IR 13", true,
         false, 1u << 5 | 1u << 8 | 1u << 6},
        {"ISO_IR 13", "ISO_IR 13=ISO_IR 13", true, false, 1u << 1},
        {"ISO_IR 6", "ISO_IR 6=ISO_IR 6", false, false, 1},
        {"iso_ir 100", "iso_ir 100=?", false, true, 1},
        {"ISO_IR  100", "ISO_IR  100=?", false, true, 1},
        {"GB18030\\ISO_IR 100", "GB18030=?|ISO_IR 100=ISO_IR 100", false, true, 1u | 1u << 2},
        {"A\\B/C", "A=?|B=?|C=?", false, true, 1},
        {"ISO_IR 100\\\\ISO 2022 IR 166", "ISO_IR 100=ISO_IR 100|ISO 2022 IR 166=ISO 2022 IR 166", true,
         false, 1u << 2 | 1u << 20},
    };
    for (const auto& c : cases) {
        CCharset charset;
        // Unknown terms do not make parse() fail; hasUnknown() reports them.
        ASSERT_TRUE(charset.parse(c.value));
        const char* shown = c.value ? c.value : "(null)";
        EXPECT_EQ(describe(charset), c.terms) << shown;
        EXPECT_EQ(charset.hasEscapes(), c.escapes) << shown;
        EXPECT_EQ(charset.hasUnknown(), c.unknown) << shown;
        EXPECT_EQ(charset.flags(), c.flags) << shown;
    }
}

TEST(CharsetTermsTest, DefaultOnlyValues) {
    // One or two terms of the default repertoire count as default only, in either spelling. Three
    // of them do not, and neither does an object that has not parsed anything.
    const std::pair<const char*, bool> cases[] = {
        {"", true},
        {"ISO_IR 6", true},
        {"ISO 2022 IR 6", true},
        {"\\ISO 2022 IR 6", true},
        {"ISO_IR 6\\ISO 2022 IR 6", true},
        {"ISO 2022 IR 6\\ISO 2022 IR 6\\ISO 2022 IR 6", false},
        {"ISO 2022 IR 6\\ISO 2022 IR 87", false},
        {"ISO_IR 100", false},
        {"FOO", false},
    };
    for (const auto& [value, expected] : cases) {
        CCharset charset;
        charset.parse(value);
        EXPECT_EQ(charset.isDefaultOnly(), expected) << value;
    }
    EXPECT_FALSE(CCharset().isDefaultOnly());
}

ReplacementRuleSet rules(std::initializer_list<std::pair<const char*, const char*>> pairs) {
    ReplacementRuleSet set;
    for (const auto& [from, to] : pairs) {
        // The set is keyed and ordered by the from-text, and that order decides ties between
        // rules.
        set.emplace(from, ReplacementRule{"*", from, to});
    }
    return set;
}

TEST(CharsetTermsTest, ReplacementRewritesUnknownTerms) {
    CCharset internal;
    // Three terms carry the mistyped "ISO 2020" and are unknown at first; the fourth is known and
    // must come through untouched.
    internal.parse("ISO 2020 IR 87\\ISO 2020 IR 13\\ISO 2020 IR 166\\ISO_IR 166");
    EXPECT_TRUE(internal.applyReplacement(rules({{"ISO 2020", "ISO 2022"}})));
    EXPECT_EQ(describe(internal),
              "ISO 2020 IR 87=ISO 2022 IR 87|ISO 2020 IR 13=ISO 2022 IR 13|ISO 2020 IR 166=ISO 2022 IR 166|"
              "ISO_IR 166=ISO_IR 166");
    EXPECT_FALSE(internal.hasUnknown());
    EXPECT_FALSE(internal.hasTerm(i18n::kIsoIr6)); // bit 0 stood for the unknown terms only
    EXPECT_TRUE(internal.hasEscapes());

    struct Case {
        const char* value;
        ReplacementRuleSet set;
        // True in the rows where no unknown term is left, false where one remains.
        bool result;
        const char* terms;
        bool bit0;
    };
    // In "ISO-IR-100" the rule for "ISO-IR" matches at 0 and the one for "-100" at 6, so the first
    // is applied, the search goes on at 6, and the result is "ISO_IR 100". Rules leave known terms
    // alone, which is why "ISO_IR 100" next to "FOO" keeps its meaning.
    const Case cases[] = {
        // On a tie the rule later in the set wins: "ISO-IR" sorts after "ISO".
        {"ISO-IR 100", rules({{"ISO", "X"}, {"ISO-IR", "ISO_IR"}}), true, "ISO-IR 100=ISO_IR 100", false},
        // The earliest match wins; the rewrite goes on after it.
        {"ISO-IR-100", rules({{"-100", " 100"}, {"ISO-IR", "ISO_IR"}}), true, "ISO-IR-100=ISO_IR 100", false},
        {"FOO\\ISO_IR 100", rules({{"BAR", "ISO_IR 6"}}), false, "FOO=?|ISO_IR 100=ISO_IR 100", true},
        // A known "ISO_IR 6" keeps bit 0 once the rest is known.
        {"ISO_IR 6\\LATIN1", rules({{"LATIN1", "ISO_IR 100"}}), true, "ISO_IR 6=ISO_IR 6|LATIN1=ISO_IR 100",
         true},
        // A rule without a from-text matches nothing (it would never move on).
        {"FOO", rules({{"", "ISO_IR 100"}}), false, "FOO=?", true},
    };
    for (const auto& c : cases) {
        CCharset charset;
        charset.parse(c.value);
        // Runs on another thread so that the wait can be limited: a rewrite that does not move on
        // shows after five seconds as a failed assertion with its value.
        auto done = std::async(std::launch::async, [&] { return charset.applyReplacement(c.set); });
        ASSERT_EQ(done.wait_for(std::chrono::seconds(5)), std::future_status::ready) << c.value;
        EXPECT_EQ(done.get(), c.result) << c.value;
        EXPECT_EQ(describe(charset), c.terms) << c.value;
        EXPECT_EQ(charset.hasTerm(i18n::kIsoIr6), c.bit0) << c.value;
    }
}

class ReplacementFileTest : public ::testing::Test {
protected:
    std::string write(const std::string& name, const std::string& text) {
        const std::string path = dir.file(name);
        kytest::writeFile(path, text);
        return path;
    }
    // Lists the rules for one key as "key:from->to" in the set's order. The printed key is the one
    // from the file, so it tells a rule of the key's own from a general "*" rule; a null key asks
    // for the general ones alone.
    static std::vector<std::string> fromTexts(const i18n::CReplacement& replacement, const char* key) {
        ReplacementRuleSet set;
        replacement.getRules(set, key);
        std::vector<std::string> out;
        for (const auto& [from, rule] : set) {
            out.push_back(rule.key + ":" + from + "->" + rule.to);
        }
        return out;
    }
    kytest::TempDir dir;
};

TEST_F(ReplacementFileTest, ReadsTheRulesOfOneSection) {
    // Text before the bracket makes "x [repl]" no header, while blanks before it do no harm. Lines
    // without an equals sign, an arrow or a key are dropped, and the section ends at the next
    // header. Blanks around the key and at the ends of the value are cut, but those next to the
    // arrow belong to the texts: the from-text is "ISO-IR " with its blank.
    const std::string path = write("i18n.ini", "[other]\nAE1=ISO 1->ISO 2\n"
                                               "x [repl]\nAE1=WRONG->HEADER\n"
                                               "  \t[repl]  ; indented header\n"
                                               "# comment\n; comment\n\r\n"
                                               "AE1=ISO 2020->ISO 2022\r\n"
                                               "  *  =  ISO-IR ->  ISO_IR\n"
                                               "no equals sign\n"
                                               "AE2=no arrow\n"
                                               "=->empty key\n"
                                               "AE2=iso_ir->ISO_IR\n"
                                               "*=ISO 2020->FIRST ONLY FOR THE KEY\n"
                                               "[next]\n*=AFTER->SECTION\n");
    i18n::CReplacement replacement;
    ASSERT_TRUE(replacement.load(path, "repl", nullptr));
    // Both AE1 and "*" have a rule for "ISO 2020", and the key's own one wins.
    EXPECT_EQ(fromTexts(replacement, "AE1"),
              (std::vector<std::string>{"AE1:ISO 2020->ISO 2022", "*:ISO-IR ->  ISO_IR"}));
    EXPECT_EQ(fromTexts(replacement, nullptr),
              (std::vector<std::string>{"*:ISO 2020->FIRST ONLY FOR THE KEY", "*:ISO-IR ->  ISO_IR"}));
    // Capitals sort before small letters, so "iso_ir" comes last whatever the order in the file.
    EXPECT_EQ(fromTexts(replacement, "AE2"),
              (std::vector<std::string>{"*:ISO 2020->FIRST ONLY FOR THE KEY", "*:ISO-IR ->  ISO_IR",
                                        "AE2:iso_ir->ISO_IR"}));
    EXPECT_EQ(replacement.loadedPath(), path);
}

TEST_F(ReplacementFileTest, LoadOutcomes) {
    i18n::CReplacement replacement;
    const std::string missing = dir.file("i18n.ini");
    // A missing file is a failure, yet the call leaves an empty one behind for the site to fill
    // in.
    EXPECT_FALSE(replacement.load(missing, "repl", nullptr));
    EXPECT_TRUE(std::filesystem::exists(missing)); // created empty
    EXPECT_TRUE(replacement.empty());
    ReplacementRuleSet set;
    EXPECT_FALSE(replacement.getRules(set, nullptr));

    const std::string noSection = write("a.ini", "[other]\n*=A->B\n");
    // A file without the section loads successfully and just yields no rules.
    EXPECT_TRUE(replacement.load(noSection, "repl", nullptr));
    EXPECT_TRUE(replacement.empty());

    const std::string first = write("b.ini", "[repl]\n*=A->B\n[more]\n*=C->D\n");
    // The section may be named with or without its brackets.
    EXPECT_TRUE(replacement.load(first, "[repl]", nullptr));
    EXPECT_EQ(fromTexts(replacement, nullptr), (std::vector<std::string>{"*:A->B"}));
    // The same path again keeps what it has, whatever the section.
    EXPECT_TRUE(replacement.load(first, "[more]", nullptr));
    EXPECT_EQ(fromTexts(replacement, nullptr), (std::vector<std::string>{"*:A->B"}));
    // Clearing with true also forgets the path. Without that the next load() would take the file
    // as already loaded and keep the rules of the old section.
    replacement.clear(true);
    EXPECT_TRUE(replacement.load(first, "[more]", nullptr));
    EXPECT_EQ(fromTexts(replacement, nullptr), (std::vector<std::string>{"*:C->D"}));
}

// A reader of the rules waits while another thread holds the rules' guard.
TEST_F(ReplacementFileTest, GuardHoldsOffReaders) {
    i18n::CReplacement replacement;
    ASSERT_TRUE(replacement.load(write("i18n.ini", "[repl]\n*=A->B\n"), "repl", nullptr));
    // Declared outside the block on purpose: a future from std::async waits for its task when
    // destroyed, and inside the block it would do so with the guard still held, so neither could
    // go on.
    std::future<bool> reader;
    {
        const i18n::CReplacement::_Sync guard(replacement);
        reader = std::async(std::launch::async, [&replacement] {
            ReplacementRuleSet set;
            return replacement.getRules(set, nullptr);
        });
        // A timeout is the wanted result here: the reader has to be still waiting after 100
        // milliseconds. It gets through once the block ends and the guard is released.
        EXPECT_EQ(reader.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    }
    EXPECT_TRUE(reader.get());
}

// The abilities judge a value against the internal character set (the default setting with its
// "ISO 2020" typos repaired).
TEST(CharsetManagerTest, AbilitiesFollowTheInternalCharacterSet) {
    kytest::CharsetStateGuard guard;
    i18n::internalCharset.parse("ISO 2022 IR 87\\ISO 2022 IR 13\\ISO 2022 IR 166\\ISO_IR 166");
    struct Case {
        const char* value;
        bool decode;
        bool encode;
    };
    // A value passes if the internal set covers all its terms; one foreign or unknown term, such
    // as "FOO" behind a good one, spoils both abilities. UTF-8 passes although the internal set
    // does not name it. The default repertoire can be decoded, but encoding needs it in the
    // internal set, as the check with "ISO_IR 6" further down shows.
    const Case cases[] = {
        {"\\ISO 2022 IR 87", true, true},
        {"ISO 2022 IR 87\\ISO 2022 IR 13", true, true},
        {"ISO_IR 166", true, true},
        {"ISO_IR 100", false, false},
        {"ISO_IR 192", true, true},
        {"", true, false},
        {"ISO_IR 6", true, false},
        {"FOO", false, false},
        {"\\ISO 2022 IR 87\\FOO", false, false},
        {"ISO 2022 IR 6\\ISO 2022 IR 149", false, false},
    };
    for (const auto& c : cases) {
        i18n::CManager manager;
        ASSERT_TRUE(manager.init(c.value));
        EXPECT_EQ(manager.canDecode(), c.decode) << c.value;
        EXPECT_EQ(manager.canEncode(), c.encode) << c.value;
    }
    i18n::internalCharset.parse("ISO_IR 6");
    i18n::CManager ascii;
    ascii.init("");
    EXPECT_TRUE(ascii.canEncode());
    // A null value leaves the internal set without terms, and then not even UTF-8 can be decoded
    // or encoded.
    i18n::internalCharset.parse(nullptr);
    i18n::CManager none;
    none.init("ISO_IR 192");
    EXPECT_FALSE(none.canDecode());
    EXPECT_FALSE(none.canEncode());
}

TEST(CharsetManagerTest, InitRewritesUnknownTermsWithTheKeysRules) {
    kytest::CharsetStateGuard guard;
    kytest::TempDir dir;
    kytest::writeFile(dir.file("i18n.ini"), "[repl]\nAE1=ISO 2020->ISO 2022\nAE2=LATIN->ISO_IR 100\n");
    ASSERT_TRUE(i18n::replacement.load(dir.file("i18n.ini"), "repl", nullptr));
    // init() reads the key each time it runs, so changing it later takes effect without loading
    // the file again.
    i18n::replacementKey = "AE1";
    i18n::CManager manager;
    manager.init("\\ISO 2020 IR 87");
    EXPECT_EQ(describe(manager.charset()), "\\=ISO_IR 6|ISO 2020 IR 87=ISO 2022 IR 87");
    manager.init("LATIN");
    // Only AE2 has a rule for "LATIN", so under AE1 the term stays unknown.
    EXPECT_TRUE(manager.charset().hasUnknown());
    i18n::replacementKey = "AE2";
    manager.init("LATIN");
    EXPECT_EQ(describe(manager.charset()), "LATIN=ISO_IR 100");
}

TEST(CharsetManagerTest, TheStandardsRulesNameWhatTheSitesLeaveUnknown) {
    kytest::CharsetStateGuard guard;
    struct Case {
        const char* value;
        const char* terms;
    };
    // Without a rules file of the site's own.
    const Case standard[] = {
        {"ISO_IR 144", "ISO_IR 144=ISO 2022 IR 144"},
        {"ISO_IR 127\\ISO_IR 203", "ISO_IR 127=ISO 2022 IR 127|ISO_IR 203=ISO 2022 IR 203"},
        {"ISO 2022 IR 203", "ISO 2022 IR 203=ISO 2022 IR 203"},
        {"GB18030", "GB18030=GB18030"},
        {"GBK", "GBK=GBK"},
        {"ISO_IR 1440", "ISO_IR 1440=?"},
        {"gb18030", "gb18030=?"},
    };
    for (const Case& c : standard) {
        i18n::CManager manager;
        ASSERT_TRUE(manager.init(c.value));
        EXPECT_EQ(describe(manager.charset()), c.terms) << c.value;
    }
    // A site's rule comes first: the standard's rules apply to what it leaves unknown.
    kytest::TempDir dir;
    kytest::writeFile(dir.file("i18n.ini"), "[repl]\n*=ISO_IR 144->ISO 2022 IR 126\n");
    ASSERT_TRUE(i18n::replacement.load(dir.file("i18n.ini"), "repl", nullptr));
    i18n::CManager manager;
    // The site's rule turns 144 into 126 before the built-in one could name it, while 138, which
    // the site does not mention, still gets its built-in meaning.
    manager.init("ISO_IR 144\\ISO_IR 138");
    EXPECT_EQ(describe(manager.charset()), "ISO_IR 144=ISO 2022 IR 126|ISO_IR 138=ISO 2022 IR 138");
}

TEST(CharsetManagerTest, TermForEachComponentGroup) {
    struct Case {
        const char* value;
        // When false, ISO_IR 192 is passed over: alone it gives way to ISO_IR 6, and in front of
        // another term to that term.
        bool allowUtf8;
        // Counted from 0 and matched to the term at the same place in the value.
        int group;
        const char* term;
    };
    // A group beyond the last term uses the last one, so group 2 of two terms gets the second. An
    // unknown term falls back to an earlier usable one, as "FOO" between 100 and 144 gives 100, or
    // to a later one if none comes before it. With nothing usable the answer is ISO_IR 6.
    const Case cases[] = {
        {nullptr, true, 0, "ISO_IR 6"},
        {"ISO_IR 192", true, 0, "ISO_IR 192"},
        {"ISO_IR 192", false, 0, "ISO_IR 6"},
        {"FOO", true, 1, "ISO_IR 6"},
        {"\\ISO 2022 IR 87", true, 0, "ISO 2022 IR 87"},
        {"\\ISO 2022 IR 87", true, 1, "ISO 2022 IR 87"},
        {"\\ISO 2022 IR 87", true, 2, "ISO 2022 IR 87"},
        {"ISO 2022 IR 13\\ISO 2022 IR 87", true, 0, "ISO 2022 IR 13"},
        {"ISO 2022 IR 13\\ISO 2022 IR 87", true, 1, "ISO 2022 IR 87"},
        {"ISO 2022 IR 13\\ISO 2022 IR 87", true, 2, "ISO 2022 IR 87"},
        // The default repertoire gives way to the next term, also in its ISO 2022 form.
        {"ISO 2022 IR 6\\ISO 2022 IR 87", true, 0, "ISO 2022 IR 87"},
        {"ISO 2022 IR 6\\ISO 2022 IR 6", true, 0, "ISO 2022 IR 6"},
        {"ISO_IR 192\\ISO 2022 IR 87", false, 0, "ISO 2022 IR 87"},
        {"A\\B\\ISO 2022 IR 149", true, 0, "ISO 2022 IR 149"},
        {"ISO 2022 IR 100\\ISO 2022 IR 126\\ISO 2022 IR 144", true, 2, "ISO 2022 IR 144"},
        {"ISO 2022 IR 100\\ISO 2022 IR 126\\ISO 2022 IR 144", true, 1, "ISO 2022 IR 126"},
        {"ISO 2022 IR 100\\FOO\\ISO 2022 IR 144", true, 1, "ISO 2022 IR 100"},
    };
    for (const auto& c : cases) {
        i18n::CManager manager;
        manager.init(c.value);
        EXPECT_EQ(manager.termForGroup(c.allowUtf8, c.group).name, c.term)
            << (c.value ? c.value : "(null)") << " group " << c.group;
    }
}

TEST(CharsetManagerTest, ClassifiesText) {
    i18n::CManager jis;
    jis.init("\\ISO 2022 IR 87");
    i18n::CManager latin;
    latin.init("ISO_IR 100");
    using Kind = i18n::CManager::TextKind;
    EXPECT_EQ(jis.classifyText("Yamada^Taro"), Kind::Plain);
    // ESC $ B switches to two-byte kanji and ESC ( B back to ASCII. The sequences count only if
    // the value has terms that use them, so the same bytes are plain text under ISO_IR 100.
    EXPECT_EQ(jis.classifyText("\x1b$B;3ED\x1b(B"), Kind::Escapes);
    EXPECT_EQ(latin.classifyText("\x1b$B;3ED\x1b(B"), Kind::Plain);
    EXPECT_EQ(latin.classifyText("M\xfcller"), Kind::EightBit);
    // Bytes after a NUL count too, so that none is handed on unconverted.
    EXPECT_EQ(latin.classifyText(std::string_view("abcdefgh\0\xff", 10)), Kind::EightBit);
    // The high byte is the seventeenth, so a scan that works in blocks of 8 or 16 has to look at
    // the remainder too.
    EXPECT_EQ(latin.classifyText("abcdefghijklmnop\x80"), Kind::EightBit);
}

TEST(CharsetSetupTest, ChoosesLocaleRulesAndRegimeByLanguage) {
    kytest::CharsetStateGuard guard;
    kytest::TempDir dir;
    kytest::writeFile(dir.file("i18n.ini"), "[repl]\n*=ISO 2020->ISO 2022\n");
    struct Case {
        int language;
        unsigned codePage;
        bool overseas;
        const char* localeLine;
    };
    // Language 1 works in UTF-8, code page 65001, although its log line names the 1252 locale.
    // Language 0 is the one row that is not overseas.
    const Case cases[] = {
        {0, 932, false, "Locale Set : Japanese_Japan.932"},
        {1, 65001, true, "Locale Set : English_United States.1252"},
        {4, 874, true, "Language : th"},
    };
    for (const auto& c : cases) {
        // A log directory of its own for each language, so that a line found in the log cannot
        // come from an earlier pass.
        kytest::TempDir logDir;
        std::string log;
        {
            LogWriter writer(0, logDir.path().c_str(), "Test", 30);
            i18n::setupCharsets(c.language, i18n::CharsetSettings{}, dir.file("i18n.ini"), &writer);
            // Read while the writer still exists, since it is the one that knows the file's name;
            // the lines must already be on disk by then.
            log = kytest::readFile(writer.currentFile());
        }
        EXPECT_EQ(i18n::overseas, c.overseas) << c.language;
        EXPECT_EQ(i18n::internalLocale.locale().codePage(), c.codePage) << c.language;
        // The default setting contains the "ISO 2020" typos. That they are resolved here shows
        // that the rules were loaded before the internal set was finished.
        EXPECT_EQ(
            describe(i18n::internalCharset),
            "ISO 2020 IR 87=ISO 2022 IR 87|ISO 2020 IR 13=ISO 2022 IR 13|ISO 2020 IR 166=ISO 2022 IR 166|"
            "ISO_IR 166=ISO_IR 166");
        EXPECT_EQ(i18n::replacementKey, "AE1");
        EXPECT_NE(log.find(c.localeLine), std::string::npos) << log;
        EXPECT_NE(log.find(std::string("overSeas : ") + (c.overseas ? "true" : "false") +
                           ", i18n : [REPL_SECTION] repl, [REPL_KEY] AE1"),
                  std::string::npos)
            << log;
    }
}

TEST(CharsetSetupTest, MissingRulesFileLeavesTermsUnknown) {
    kytest::CharsetStateGuard guard;
    kytest::TempDir dir;
    // The file does not exist, so nothing repairs the typos of the default setting. A null writer
    // is accepted and means no log.
    i18n::setupCharsets(1, i18n::CharsetSettings{}, dir.file("i18n.ini"), nullptr);
    EXPECT_TRUE(i18n::internalCharset.hasUnknown());
    EXPECT_TRUE(i18n::replacement.empty());
    i18n::CharsetSettings none;
    // A cleared setting leaves the internal set with no terms at all, unlike a blank value given
    // to parse(), which yields the default repertoire.
    none.internalCharset.clear();
    i18n::setupCharsets(1, none, dir.file("i18n.ini"), nullptr);
    EXPECT_EQ(i18n::internalCharset.count(), 0u);
}

} // namespace

namespace {

TEST(CharsetSetupTest, ReadsTheSettingsWithTheirDefaults) {
    // A map without entries, so the first reading consists of defaults alone. The default internal
    // set still has its typos at this point, because reading the settings does not apply any
    // rules.
    IniFileMap common;
    i18n::CharsetSettings read = i18n::readCharsetSettings(common);
    EXPECT_EQ(read.internalCharset, "ISO 2020 IR 87\\ISO 2020 IR 13\\ISO 2020 IR 166\\ISO_IR 166");
    EXPECT_EQ(read.replacementSection, "repl");
    EXPECT_EQ(read.replacementKey, "AE1");
    // Stored entries replace the defaults, each on its own.
    common.setString("I18N", "INTERNAL_CHARSET", "ISO_IR 192");
    common.setString("I18N", "REPL_SECTION", "rules");
    common.setString("I18N", "REPL_KEY", "");
    read = i18n::readCharsetSettings(common);
    EXPECT_EQ(read.internalCharset, "ISO_IR 192");
    EXPECT_EQ(read.replacementSection, "rules");
    EXPECT_EQ(read.replacementKey, "");
}

} // namespace
