#include "core/i18n/MultibyteCtrl.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <thread>
#include <vector>

#include "CharsetTestSupport.h"
#include "core/files/LogWriter.h"
#include "core/i18n/CManager.h"
#include "core/messages/Language.h"
#include "platform/os/Utf8.h"
#include "support/TestSupport.h"

namespace {

using kytest::fromHex;
using kytest::toHex;

// The bytes Python gives for texts: a codec of its own, or "jis" for ISO 2022 JIS as DICOM
// values carry it (iso2022_jp, with each run of half-width katakana, which iso2022_jp does not
// know, written as ESC ) I, its code page 932 bytes and ESC ( B).
std::vector<std::string> pythonEncode(const std::vector<std::string>& texts, const std::string& codec) {
    const std::string snippet = "import re\n"
                                "s = b.decode()\n"
                                "if '" +
                                codec +
                                "' == 'jis':\n"
                                R"(    runs = re.findall('[\uff61-\uff9f]+|[^\uff61-\uff9f]+', s)
    out = b''.join(b'\x1b)I' + r.encode('cp932') + b'\x1b(B' if '\uff61' <= r[0] <= '\uff9f'
                   else r.encode('iso2022_jp') for r in runs).hex()
else:
    out = s.encode(')" + codec + "').hex()\n";
    std::vector<std::string> bytes;
    for (const std::string& hex : kytest::pythonForEach(snippet, texts)) {
        bytes.push_back(fromHex(hex));
    }
    return bytes;
}

class MultibyteCtrlTest : public ::testing::Test {
protected:
    void TearDown() override { util::setLanguage("en"); }
    kytest::CharsetStateGuard state;

    // The regime of an interface other than Japanese, with the internal character set the
    // default setting gives once its "ISO 2020" typos are repaired.
    static void goOverseas() {
        i18n::overseas = true;
        i18n::internalCharset.parse("ISO 2022 IR 87\\ISO 2022 IR 13\\ISO 2022 IR 166\\ISO_IR 166");
    }
};

TEST_F(MultibyteCtrlTest, FlagsNameWholeTerms) {
    struct Case {
        const char* value;
        bool kanji;
        bool katakana;
        bool thai;
        bool converter; // with the Japanese interface: UTF-8 and sets of their own
    };
    const Case cases[] = {
        {nullptr, false, false, false, false},
        {"\\ISO 2022 IR 87", true, false, false, false},
        {"ISO 2022 IR 13\\ISO 2022 IR 87", true, true, false, false},
        {"ISO_IR 13", false, true, false, false},
        {"ISO 2022 IR 6\\ISO 2022 IR 138", false, false, false, true},
        {"ISO_IR 138", false, false, false, true}, // Hebrew, known through the standard's rules
        {"ISO_IR 166", false, false, true, true},
        {"ISO 2022 IR 166", false, false, true, true},
        {"ISO_IR 1666", false, false, false, false},
        {"ISO 2022 IR 87/ISO 2022 IR 13", true, true, false, false},
        {"ISO_IR 100\\ISO 2022 IR 87", true, false, false, false}, // the JIS sets keep their decoder
        {"ISO_IR 6", false, false, false, false},
        {"ISO_IR 192", false, false, false, true},
    };
    // Twice, the second time backwards: the last values then come from what the thread kept of
    // them, the others are read anew.
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const Case& c = cases[pass == 0 ? i : std::size(cases) - 1 - i];
            MultibyteCtrl ctrl(c.value);
            const char* shown = c.value ? c.value : "(null)";
            EXPECT_EQ(ctrl.usesKanji(), c.kanji) << shown << " pass " << pass;
            EXPECT_EQ(ctrl.usesKatakana(), c.katakana) << shown << " pass " << pass;
            EXPECT_EQ(ctrl.usesThai(), c.thai) << shown << " pass " << pass;
            EXPECT_EQ(ctrl.hasConverter(), c.converter) << shown << " pass " << pass;
        }
    }
    EXPECT_TRUE(MultibyteCtrl("ISO_IR 192").hasUtf8());
    EXPECT_FALSE(MultibyteCtrl("ISO 2022 IR 192").hasConverter()); // not a term of UTF-8
    goOverseas();
    EXPECT_TRUE(MultibyteCtrl(nullptr).hasConverter());
    EXPECT_FALSE(MultibyteCtrl("FOO").hasUtf8());
}

// A header scan makes a control for every file, nearly always from the same value: the controls
// of one thread share the converter the value gives, until the state it was made from changes.
// A control made on another thread has its own, which outlives that thread.
TEST_F(MultibyteCtrlTest, ControlsOfOneValueShareItsConverterWhileTheStateStays) {
    const std::string text = "\xC3\xA9t\xC3\xA9";
    const MultibyteCtrl first("ISO_IR 192");
    const MultibyteCtrl second("ISO_IR 192");
    ASSERT_NE(first.converter(), nullptr);
    EXPECT_EQ(second.converter(), first.converter());
    EXPECT_EQ(second.decode(text), first.decode(text));

    std::unique_ptr<MultibyteCtrl> elsewhere;
    std::thread([&elsewhere] { elsewhere = std::make_unique<MultibyteCtrl>("ISO_IR 192"); }).join();
    ASSERT_NE(elsewhere->converter(), nullptr);
    EXPECT_NE(elsewhere->converter(), first.converter());
    EXPECT_EQ(elsewhere->decode(text), first.decode(text));

    goOverseas();
    const MultibyteCtrl after("ISO_IR 192");
    ASSERT_NE(after.converter(), nullptr);
    EXPECT_NE(after.converter(), first.converter());
}

TEST_F(MultibyteCtrlTest, BuildsTheValueToWrite) {
    struct Case {
        const char* received;
        const char* noted; // text handed to noteCodeSets, or null
        const char* built;
    };
    const Case cases[] = {
        {"", nullptr, "ISO 2022 IR 6"},
        {"\\ISO 2022 IR 87", "\x1b)I\xb1\x1b(B", "\\ISO 2022 IR 87\\ISO 2022 IR 13"},
        {"", "山田", "\\ISO 2022 IR 87"},
        {"", "ｱｲ", "\\ISO 2022 IR 13"},
        {"ISO 2022 IR 166\\ISO 2022 IR 87", nullptr, "\\ISO 2022 IR 166"},
        {"ISO_IR 100", nullptr, "ISO_IR 100"}, // a set of its own: a converter names it
        {"ISO_IR 100\\ISO 2022 IR 87", nullptr, "\\ISO 2022 IR 87"},
        {"ISO 2022 IR 6\\ISO 2022 IR 138", nullptr, "ISO 2022 IR 6\\ISO 2022 IR 138"},
        {"ISO 2022 IR 6\\ISO 2022 IR 149", "山", "ISO 2022 IR 6\\ISO 2022 IR 149"},
        {"ISO_IR 192", nullptr, "ISO_IR 192"},
        {"ISO 2022 IR 87/ISO 2022 IR 13", nullptr, "\\ISO 2022 IR 87\\ISO 2022 IR 13"},
        {"ISO 2022 IR 6/ISO 2022 IR 149", nullptr, "ISO 2022 IR 6\\ISO 2022 IR 149"},
    };
    for (const auto& c : cases) {
        MultibyteCtrl ctrl(c.received);
        if (c.noted != nullptr) {
            ctrl.noteCodeSets(c.noted);
        }
        EXPECT_EQ(ctrl.buildSpecificCharacterSet(), c.built) << c.received;
        EXPECT_EQ(ctrl.receivedValue(), c.built) << c.received;
    }
    // Flags without any received value.
    MultibyteCtrl both("\\ISO 2022 IR 87\\ISO 2022 IR 166");
    both.reset();
    both.noteCodeSets("\x1b$B;3\x1b(B");
    EXPECT_EQ(both.buildSpecificCharacterSet(), "\\ISO 2022 IR 166");
}

TEST_F(MultibyteCtrlTest, ConverterBuildsTheNamesOfItsKnownTerms) {
    goOverseas();
    kytest::TempDir dir;
    kytest::writeFile(dir.file("i18n.ini"), "[repl]\n*=ISO 2020->ISO 2022\n");
    ASSERT_TRUE(i18n::replacement.load(dir.file("i18n.ini"), "repl", nullptr));
    const std::pair<const char*, const char*> cases[] = {
        {"\\ISO 2020 IR 87", "\\ISO 2022 IR 87"},
        {"ISO_IR 192", "ISO_IR 192"},
        {"ISO_IR 100\\FOO", "ISO_IR 100"},
        {"FOO", "ISO 2022 IR 6\\FOO"},
    };
    for (const auto& [received, built] : cases) {
        MultibyteCtrl ctrl(received);
        EXPECT_EQ(ctrl.buildSpecificCharacterSet(), built) << received;
    }
}

TEST_F(MultibyteCtrlTest, ValueToWriteByLanguage) {
    struct Case {
        const char* language;
        const char* received;
        const char* stored;
        const char* written;
    };
    const Case cases[] = {
        {"ja", "\\ISO 2022 IR 87", "", "\\ISO 2022 IR 87"},
        {"th", "ISO_IR 166", "", "ISO_IR 166"},
        {"en", "\\ISO 2022 IR 87", "", "\\ISO 2022 IR 87"},
        {"id", "ISO_IR 100", "", "ISO_IR 100"},
        {"en", "", "", "ISO 2022 IR 6"},
        {"mm", "ISO_IR 6", "", "ISO 2022 IR 6"},
        {"en", "ISO_IR 192", "", "ISO_IR 192"},
        {"en", "\\ISO 2022 IR 87", "ISO_IR 100", "ISO_IR 100"},
    };
    for (const auto& c : cases) {
        util::setLanguage(c.language);
        i18n::overseas = std::string(c.language) != "ja";
        MultibyteCtrl ctrl(c.received);
        ctrl.setSpecificCharacterSet(c.stored);
        EXPECT_EQ(ctrl.getSpecificCharacterSet(), c.written) << c.language << " " << c.received;
    }
}

// Switching a data set to UTF-8: the stored value wins, and a control built from it converts.
TEST_F(MultibyteCtrlTest, SwitchToUtf8) {
    MultibyteCtrl ctrl("\\ISO 2022 IR 87");
    ctrl.setSpecificCharacterSet("ISO_IR 192");
    EXPECT_FALSE(ctrl.usesThai());
    const std::string written = ctrl.getSpecificCharacterSet();
    EXPECT_EQ(written, "ISO_IR 192");
    MultibyteCtrl utf8(written);
    EXPECT_TRUE(utf8.hasUtf8());
    ctrl.setSpecificCharacterSet("ISO 2022 IR 166\\ISO 2022 IR 87");
    EXPECT_TRUE(ctrl.usesThai());
    ctrl.setSpecificCharacterSet("ISO 2022 IR 87\\ISO 2022 IR 166");
    EXPECT_FALSE(ctrl.usesThai());
    ctrl.setSpecificCharacterSet("ISO 2022 IR 166/ISO 2022 IR 87");
    EXPECT_TRUE(ctrl.usesThai());
    ctrl.reset();
    EXPECT_TRUE(ctrl.usesThai());
    EXPECT_FALSE(ctrl.usesKanji());
    EXPECT_EQ(ctrl.receivedValue(), "");
}

// Real names, encoded by us and by Python, decoded back by us; both interface regimes.
TEST_F(MultibyteCtrlTest, JapaneseTextsAgreeWithPython) {
    const std::vector<std::string> texts = {
        "Yamada^Tarou=山田^太郎=やまだ^たろう",
        "ﾔﾏﾀﾞ^ﾀﾛｳ=山田^太郎=やまだ^たろう",
        "ヤマダ^タロウ",
        "佐藤 花子",
        "渡邊^一郎",
        "Plain ASCII^Name",
    };
    const auto expected = pythonEncode(texts, "jis");
    const auto shiftJis = pythonEncode(texts, "cp932");
    const char* value = "ISO 2022 IR 13\\ISO 2022 IR 87";
    for (bool overseas : {false, true}) {
        if (overseas) {
            goOverseas();
        }
        MultibyteCtrl ctrl(value);
        for (std::size_t i = 0; i < texts.size(); ++i) {
            if (expected[i].empty()) {
                continue;
            }
            bool encoded = false;
            EXPECT_EQ(toHex(encodeDicomString(texts[i], value, &encoded)), toHex(expected[i])) << texts[i];
            EXPECT_TRUE(encoded) << texts[i];
            bool decoded = false;
            EXPECT_EQ(ctrl.decode(expected[i], &decoded), texts[i]) << texts[i] << " overseas " << overseas;
            EXPECT_TRUE(decoded) << texts[i];
        }
    }
    // The example of the documents: ESC $ B ;3ED ESC ( B is 8E 52 93 63 in code page 932.
    EXPECT_EQ(toHex(shiftJis[0].substr(13, 4)), "8e529363");
    EXPECT_EQ(toHex(MultibyteCtrl("\\ISO 2022 IR 87").decode("\x1b$B;3ED\x1b(B")), toHex("山田"));
}

TEST_F(MultibyteCtrlTest, OtherCharacterSetsAgreeWithPython) {
    struct Case {
        const char* value;
        const char* codec;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"ISO_IR 100", "latin-1", "Müller^Jürgen=Ærøskøbing"},  {"ISO_IR 166", "tis-620", "สมชาย^ใจดี"},
        {"ISO_IR 192", "utf-8", "Ελληνικά^Δοκιμή 山田 김민수"}, {"ISO 2022 IR 100", "latin-1", "Çela^Ñandú"},
        {"ISO_IR 192", "utf-8", "Wang^XiaoDong=王^小東="},
    };
    goOverseas();
    for (const auto& c : cases) {
        const std::string expected = pythonEncode({c.text}, c.codec)[0];
        bool encoded = false;
        EXPECT_EQ(toHex(encodeDicomString(c.text, c.value, &encoded)), toHex(expected)) << c.text;
        EXPECT_TRUE(encoded) << c.text;
        bool decoded = false;
        EXPECT_EQ(MultibyteCtrl(c.value).decode(expected, &decoded), c.text);
        EXPECT_TRUE(decoded) << c.text;
    }
}

// Conversion faults go to a log of the test's own.
class ConversionFaultTest : public MultibyteCtrlTest {
protected:
    void SetUp() override { i18n::logWriter = &log; }
    std::string logText() const { return kytest::readFile(log.currentFile()); }

    kytest::TempDir logDir;
    LogWriter log{0, logDir.path().c_str(), "Test", 30};
};

TEST_F(ConversionFaultTest, UnconvertibleTextIsReportedNotEmptied) {
    struct Case {
        bool overseas;
        const char* value;
        std::string text;
        std::string encoded;
    };
    const Case cases[] = {
        {false, "\\ISO 2022 IR 87", "Café山田", "Caf?\x1b$B;3ED\x1b(B"},
        {false, "\\ISO 2022 IR 87", "①山", "?\x1b$B;3\x1b(B"},
        {false, nullptr, "สม", "??"},
        {true, "ISO_IR 100", "สมชาย", "?????"},
        {true, "ISO_IR 100", "M\xfcller \xc3", "M?ller ?"},
        {true, "ISO_IR 166", "ส\xff\xe0\xb8", "\xca??"},
        {true, "ISO_IR 166", "山田 A", "?? A"},
        {true, nullptr, "山田", "??"},
        {true, "\\ISO 2022 IR 87", "😀山", "?\x1b$B;3\x1b(B"},
        {false, "\\ISO 2022 IR 87", "髙橋", "?\x1b$B66\x1b(B"},
    };
    for (const auto& c : cases) {
        i18n::overseas = c.overseas;
        if (c.overseas) {
            goOverseas();
        }
        bool ok = true;
        EXPECT_EQ(toHex(encodeDicomString(c.text, c.value, &ok)), toHex(c.encoded)) << c.text;
        EXPECT_FALSE(ok) << c.text;
    }
    const std::string text = logText();
    EXPECT_NE(text.find("WARNING"), std::string::npos);
    EXPECT_NE(text.find("[ISO_IR 100]"), std::string::npos) << text;
    EXPECT_EQ(text.find("สม"), std::string::npos); // the text itself is not logged
}

TEST_F(ConversionFaultTest, BadBytesDecodeToADefinedText) {
    struct Case {
        bool overseas;
        const char* value;
        std::string bytes;
        std::string text;
        bool ok;
    };
    const Case cases[] = {
        {false, "\\ISO 2022 IR 87", "\x1b$B;3E", "山?", false},
        {false, "\\ISO 2022 IR 87", "\x1b$B;3\x1b$(D!!", "山\x1b$(D!!", false},
        {false, "\\ISO 2022 IR 87", "ab\x1b", "ab\x1b", false},
        {false, "\\ISO 2022 IR 87", "\x1b$B\x7f\x7f\x1b(B", "??", false},
        {true, "\\ISO 2022 IR 87", "\x1b$B;3E", "山?", false},
        {true, "ISO_IR 192", "ok \xff\xfe", "ok \xef\xbf\xbd\xef\xbf\xbd", false},
        {true, "FOO", "plain", "plain", true},
        {false, nullptr, "M\xfcller", "M\xef\xbf\xbdller", false},
    };
    for (const auto& c : cases) {
        kytest::CharsetStateGuard::reset();
        i18n::logWriter = &log;
        if (c.overseas) {
            goOverseas();
        }
        bool ok = !c.ok;
        EXPECT_EQ(toHex(MultibyteCtrl(c.value).decode(c.bytes, &ok)), toHex(c.text)) << toHex(c.bytes);
        EXPECT_EQ(ok, c.ok) << toHex(c.bytes);
    }
    EXPECT_NE(logText().find("decoding"), std::string::npos);
    // An unknown term reads as the default repertoire, and says so, in both regimes.
    MultibyteCtrl japanese("ISO_IR 999");
    i18n::overseas = true;
    MultibyteCtrl overseas("\\ISO 2022 IR 87\\LATIN-X");
    EXPECT_NE(logText().find("[ISO_IR 999] names a term that is not known"), std::string::npos);
    EXPECT_NE(logText().find("[\\ISO 2022 IR 87\\LATIN-X] names a term"), std::string::npos);
}

// Bytes without a usable character set are read in the internal locale, as the program's text
// in memory was on its original platform: Shift_JIS with the Japanese interface.
TEST_F(MultibyteCtrlTest, UndeclaredBytesFollowTheInternalLocale) {
    i18n::internalLocale.set("Japanese_Japan.932");
    bool ok = false;
    EXPECT_EQ(MultibyteCtrl(nullptr).decode(fromHex("8e529363"), &ok), "山田");
    EXPECT_TRUE(ok);
    i18n::internalLocale.set("Thai_Thailand.874");
    EXPECT_EQ(MultibyteCtrl("").decode(fromHex("cac1aad2c2")), "สมชาย");
}

TEST_F(MultibyteCtrlTest, NotesCodeSetsOfInternalAndJisText) {
    struct Case {
        std::string text;
        bool kanji;
        bool katakana;
    };
    const Case cases[] = {
        {"Yamada^Taro", false, false},
        {"\x1b$B;3\x1b(B", true, false},
        {"\x1b$b;3\x1b(b", true, false},
        {"\x1b)I\xb1\x1b(B", false, true},
        {"\x1b$B\xb1\xb1 ;3\x1b(B", true, false}, // pairs inside a kanji run are not katakana
        {"山田", true, false},
        {"ｱｲ", false, true},
        {"ﾔﾏﾀﾞ=山田", true, true},
        {"\xb1", false, true},
        {"\x1b(I!", false, false},
    };
    for (const auto& c : cases) {
        MultibyteCtrl ctrl;
        ctrl.noteCodeSets(c.text);
        EXPECT_EQ(ctrl.usesKanji(), c.kanji) << toHex(c.text);
        EXPECT_EQ(ctrl.usesKatakana(), c.katakana) << toHex(c.text);
    }
}

TEST(SplitPersonNameTest, JapaneseGroupRules) {
    struct Case {
        const char* text;
        bool thai;
        const char* ideographic;
        const char* alphabetic;
        const char* phonetic;
    };
    const Case cases[] = {
        {"", false, "", "", ""},
        {"Yamada^Taro", false, "", "Yamada^Taro", ""},
        {"Müller^Jürgen", false, "", "Müller^Jürgen", ""},
        {"山田^太郎", false, "山田^太郎", "", ""},
        {"ﾔﾏﾀﾞ^ﾀﾛｳ", false, "", "", "ﾔﾏﾀﾞ^ﾀﾛｳ"},
        {"สมชาย", true, "", "สมชาย", ""},
        {"Yamada=山田=やまだ", false, "山田", "Yamada", "やまだ"},
        {"ﾔﾏﾀﾞ=山田=やまだ", false, "山田", "", "ﾔﾏﾀﾞ"},
        {"ﾔﾏﾀﾞ=山田", true, "山田", "ﾔﾏﾀﾞ", ""},
        {"Yamada=山田", false, "山田", "Yamada", ""},
        {"佐藤=x", false, "x", "佐藤", ""}, // no trail byte is taken for katakana
        {"a=b=c=d", false, "b", "a", "c=d"},
        {"=山田", false, "山田", "", ""},
    };
    for (const auto& c : cases) {
        std::string ideographic = "old";
        std::string alphabetic = "old";
        std::string phonetic = "old";
        splitPersonName(c.text, c.thai, ideographic, alphabetic, phonetic);
        EXPECT_EQ(ideographic, c.ideographic) << c.text;
        EXPECT_EQ(alphabetic, c.alphabetic) << c.text;
        EXPECT_EQ(phonetic, c.phonetic) << c.text;
    }
}

TEST_F(MultibyteCtrlTest, DecodesPersonNameGroups) {
    struct Case {
        bool overseas;
        const char* value;
        std::string name; // internal text; the value bytes come from Python
        const char* ideographic;
        const char* alphabetic;
        const char* phonetic;
    };
    const Case cases[] = {
        {false, "\\ISO 2022 IR 87", "Yamada^Tarou=山田^太郎=やまだ^たろう", "山田^太郎", "Yamada^Tarou",
         "やまだ^たろう"},
        {true, "\\ISO 2022 IR 87", "Yamada^Tarou=山田^太郎=やまだ^たろう", "山田^太郎", "Yamada^Tarou",
         "やまだ^たろう"},
        {false, "ISO 2022 IR 13\\ISO 2022 IR 87", "ﾔﾏﾀﾞ^ﾀﾛｳ=山田^太郎=やまだ^たろう", "山田^太郎", "",
         "ﾔﾏﾀﾞ^ﾀﾛｳ"},
        // Through a converter both non-ASCII groups are kept.
        {true, "ISO 2022 IR 13\\ISO 2022 IR 87", "ﾔﾏﾀﾞ^ﾀﾛｳ=山田^太郎=やまだ^たろう", "山田^太郎", "ﾔﾏﾀﾞ^ﾀﾛｳ",
         "やまだ^たろう"},
        // An "=" byte inside a kanji code (綾 is 30 3D) separates nothing.
        {true, "\\ISO 2022 IR 87", "Aya=綾=あや", "綾", "Aya", "あや"},
        {true, "\\ISO 2022 IR 87", "山田^太郎", "山田^太郎", "", ""},
        {true, "\\ISO 2022 IR 87", "山田=Yamada", "山田", "Yamada", ""},
        // Two plain groups: the third is not read.
        {true, "\\ISO 2022 IR 87", "Yamada=Yamada=やまだ", "Yamada", "Yamada", ""},
    };
    for (const auto& c : cases) {
        kytest::CharsetStateGuard::reset();
        if (c.overseas) {
            goOverseas();
        }
        const std::string bytes = pythonEncode({c.name}, "jis")[0];
        std::string ideographic;
        std::string alphabetic;
        std::string phonetic;
        bool ok = false;
        MultibyteCtrl(c.value).decodePersonName(bytes, ideographic, alphabetic, phonetic, &ok);
        EXPECT_TRUE(ok) << c.name;
        EXPECT_EQ(ideographic, c.ideographic) << c.name << " overseas " << c.overseas;
        EXPECT_EQ(alphabetic, c.alphabetic) << c.name << " overseas " << c.overseas;
        EXPECT_EQ(phonetic, c.phonetic) << c.name << " overseas " << c.overseas;
    }
    // Through a converter an empty group leaves the caller's text alone.
    goOverseas();
    std::string ideographic = "kept";
    std::string alphabetic;
    std::string phonetic = "kept";
    MultibyteCtrl("ISO_IR 100").decodePersonName("Smith^John", ideographic, alphabetic, phonetic);
    EXPECT_EQ(alphabetic, "Smith^John");
    EXPECT_EQ(ideographic, "kept");
    EXPECT_EQ(phonetic, "kept");
}

// The built-in JIS decoder, on values read in one pass and on those left to the general way:
// escape sequences in either case, blanks inside a kanji run, half-width katakana bytes, and
// the faults (an unassigned code, a control byte or half a code in a run, another set).
TEST_F(MultibyteCtrlTest, DecodesJisWithTheBuiltInDecoder) {
    struct Case {
        std::string bytes;
        std::string text;
        bool ok;
    };
    const Case cases[] = {
        {"\x1b$b;3\x1b(bED", "山ED", true},         {"\x1b$B;3 ED\x1b(B=x", "山 田=x", true},
        {"\xb1\xdf=\x1b$B;3\x1b(B", "ｱﾟ=山", true}, {"\x1b)I\xb1\x1b(J^", "ｱ^", true},
        {"\x81@\x1b$B;3", "\u3000山", true},        {"\x1b$B/!;3\x1b(B", "\uFFFD@山", false},
        {"\x1b$B;3\n\x1b(B", "山?", false},         {"\x1b$B;3E", "山?", false},
        {"\x1b$(D;3", "\x1b$(D;3", false},
    };
    MultibyteCtrl ctrl("ISO 2022 IR 13\\ISO 2022 IR 87");
    for (const auto& c : cases) {
        bool ok = !c.ok;
        EXPECT_EQ(toHex(ctrl.decode(c.bytes, &ok)), toHex(c.text)) << toHex(c.bytes);
        EXPECT_EQ(ok, c.ok) << toHex(c.bytes);
    }
}

// Person names in ISO 2022 JIS through a converter, the values one walk cuts and decodes and
// those it leaves to the general way alike: "-" is a group the call left alone. Where one term
// reads every group ("\ISO 2022 IR 87") the decoded groups are trimmed; where the groups have
// terms of their own, each is trimmed before decoding, and blanks an escape sequence hides stay.
TEST_F(MultibyteCtrlTest, DecodesJisPersonNamesThroughAConverter) {
    struct Case {
        const char* value;
        std::string bytes;
        const char* ideographic;
        const char* alphabetic;
        const char* phonetic;
        bool ok;
    };
    const char* const shared = "\\ISO 2022 IR 87";
    const char* const own = "ISO 2022 IR 13\\ISO 2022 IR 87";
    const Case cases[] = {
        {shared, "Yamada^Tarou=\x1b$B;3ED\x1b(B^\x1b$BB@O:\x1b(B=\x1b$B$d$^$@\x1b(B", "山田^太郎",
         "Yamada^Tarou", "やまだ", true},
        // One group to decode: trimmed before decoding, so the blank before ESC ( B stays.
        {shared, "Yamada=\x1b$B;3ED\x1b(B \x1b(B", "山田 ", "Yamada", "-", true},
        {shared, "A=\x1b$B;3ED\x1b(B \x1b(B=\x1b$B$d$^\x1b(B", "山田", "A", "やま", true},
        {shared, " \x1b$B;3ED\x1b(B =B", "山田", "B", "-", true},
        {shared, "\x1b(B=\x1b$B;3\x1b(B", "山", "-", "-", true},
        {shared, "\x1b(B \x1b$B;3\x1b(B=\x1b(JB=C=D", "B", "山", "-", true},
        {own, "\x1b(B \x1b$B;3\x1b(B=\x1b(JB=C=D", "B", " 山", "-", true},
        // A kanji run of an odd number of bytes: its last byte ends the run, or is half a code.
        {shared, "\x1b$B;3E=abc", "山貼痰?", "-", "-", false},
        {shared, "A=\x1b$B;3E \x1b(B=B", "山E ", "A", "-", true},
        {shared, "A\x1b$B=\x1b(B=\x1b$B0=\x1b(B", "A==綾", "-", "-", true},
        // A code that code page 932 does not hold, 8-bit bytes, another set's escape sequence.
        {shared, "A=\x1b$B/!;3\x1b(B=\x1b$B$d\x1b(B", "\xEF\xBF\xBD@山", "A", "や", false},
        {shared, "\xB1=\x1b$B;3\x1b(B", "山", "ｱ", "-", true},
        {shared, "A=\x1b$(D\x22/\x1b(B=\x1b$B;3\x1b(B", "\x1b$(D\x22/", "A", "山", false},
    };
    goOverseas();
    for (const auto& c : cases) {
        std::string ideographic = "-";
        std::string alphabetic = "-";
        std::string phonetic = "-";
        bool ok = !c.ok;
        MultibyteCtrl(c.value).decodePersonName(c.bytes, ideographic, alphabetic, phonetic, &ok);
        EXPECT_EQ(toHex(ideographic), toHex(c.ideographic)) << toHex(c.bytes) << " in " << c.value;
        EXPECT_EQ(toHex(alphabetic), toHex(c.alphabetic)) << toHex(c.bytes) << " in " << c.value;
        EXPECT_EQ(toHex(phonetic), toHex(c.phonetic)) << toHex(c.bytes) << " in " << c.value;
        EXPECT_EQ(ok, c.ok) << toHex(c.bytes) << " in " << c.value;
    }
}

TEST_F(MultibyteCtrlTest, EncodesPersonNamesAsTheValueAllows) {
    struct Case {
        bool overseas;
        const char* value;
        const char* ideographic;
        const char* alphabetic;
        const char* phonetic;
        const char* joined; // internal text of the expected value
        const char* codec;
    };
    const Case cases[] = {
        {false, "\\ISO 2022 IR 87", "山田", "Yamada", "やまだ", "Yamada=山田", "jis"},
        {false, "ISO 2022 IR 6\\ISO 2022 IR 87\\ISO 2022 IR 13", "山田", "Yamada", "やまだ",
         "Yamada=山田=やまだ", "jis"},
        {false, "", "山田", "Yamada", "やまだ", "Yamada=山田=やまだ", "jis"},
        {false, "ISO 2022 IR 87", "山田", "Yamada", "やまだ", "Yamada", "jis"},
        {false, "", "山田", "ﾔﾏﾀﾞ", "やまだ", "=山田=ﾔﾏﾀﾞ", "jis"},
        {false, "ISO 2022 IR 13\\ISO 2022 IR 87", "", "ﾔﾏﾀﾞ", "", "==ﾔﾏﾀﾞ", "jis"},
        {false, "ISO 2022 IR 13\\ISO 2022 IR 87", "", "Yamada", "やまだ", "Yamada==やまだ", "jis"},
        {false, "\\ISO 2022 IR 87", "", "Yamada", "やまだ", "Yamada=", "jis"},
        {false, "", "", "", "", "", "jis"},
        {false, "", "山田", "", "やまだ", "=山田=やまだ", "jis"},
        {true, "ISO_IR 192", "山田^太郎", "Yamada^Taro", "やまだ^たろう",
         "Yamada^Taro=山田^太郎=やまだ^たろう", "utf-8"},
        {true, "ISO_IR 192", "", "Yamada", "やまだ", "Yamada==やまだ", "utf-8"},
        {false, "ISO_IR 192", "山田", "Müller", "", "Müller=山田", "utf-8"},
        {true, "\\ISO 2022 IR 87", "山田", "Yamada", "やまだ", "Yamada=山田", "jis"},
        {true, "ISO_IR 166", "", "สมชาย", "", "=สมชาย", "tis-620"},
        {true, "ISO_IR 100", "", "Smith", "", "Smith", "latin-1"},
    };
    for (const auto& c : cases) {
        kytest::CharsetStateGuard::reset();
        if (c.overseas) {
            goOverseas();
        }
        const std::string expected = pythonEncode({c.joined}, c.codec)[0];
        bool ok = false;
        EXPECT_EQ(toHex(encodeDicomPersonName(c.ideographic, c.alphabetic, c.phonetic, c.value, &ok)),
                  toHex(expected))
            << c.joined;
        EXPECT_TRUE(ok) << c.joined;
    }
}

} // namespace

namespace {

// Whatever bytes a value holds, decoding gives well-formed internal text, in every regime.
TEST_F(MultibyteCtrlTest, AnyBytesDecodeToWellFormedText) {
    static const char kAlphabet[] = "\x1b$B()IJ-A;3=\\^ \x81\x8e\xb1\xdf\xe0\xef\xfc\xff\x7f\x00"
                                    "ab";
    const auto samples = kytest::randomByteStrings(5, std::string(kAlphabet, sizeof kAlphabet - 1), 3000, 12);
    const char* values[] = {
        nullptr,      "\\ISO 2022 IR 87", "ISO 2022 IR 13\\ISO 2022 IR 87",
        "ISO_IR 192", "ISO_IR 100",       "ISO 2022 IR 6\\ISO 2022 IR 149\\ISO 2022 IR 58",
        "ISO_IR 166"};
    for (bool overseas : {false, true}) {
        i18n::overseas = overseas;
        i18n::internalLocale.set(overseas ? "" : "Japanese_Japan.932");
        for (const char* value : values) {
            MultibyteCtrl ctrl(value);
            for (const std::string& bytes : samples) {
                std::string ideographic;
                std::string alphabetic;
                std::string phonetic;
                ctrl.decodePersonName(bytes, ideographic, alphabetic, phonetic);
                ASSERT_TRUE(platform::isValidUtf8(ctrl.decode(bytes)) && platform::isValidUtf8(ideographic) &&
                            platform::isValidUtf8(alphabetic) && platform::isValidUtf8(phonetic))
                    << toHex(bytes) << " in " << (value ? value : "(null)");
            }
        }
    }
}

} // namespace

namespace {

TEST(StripEscapeSequencesTest, RemovesAsciiAndTheTermsOwnSequences) {
    const i18n::TermDef& latin1 = *i18n::lookupTerm("ISO 2022 IR 100");
    const i18n::TermDef& korean = *i18n::lookupTerm("ISO 2022 IR 149");
    struct Case {
        const i18n::TermDef& term;
        std::string text;
        std::string stripped;
    };
    const Case cases[] = {
        {latin1, "\x1b(", "\x1b("}, // two bytes are copied
        {latin1, "a\x1b-A\xe9t\xe9\x1b(B.", "a\xe9t\xe9."},
        {latin1, "\x1b(Jx\x1b$)Cy", "x\x1b$)Cy"},
        {korean, "\x1b$)C\xb1\xe8\x1b(B^", "\xb1\xe8^"},
        {korean, "ab\x1b$)", "ab\x1b$)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toHex(i18n::stripEscapeSequences(c.text, c.term)), toHex(c.stripped)) << toHex(c.text);
    }
}

// A Korean name as ISO 2022 IR 149 writes it (the escape sequence, then EUC-KR bytes), read
// through a converter; Python's euc-kr gives the bytes.
TEST_F(MultibyteCtrlTest, KoreanNameThroughAConverter) {
    goOverseas();
    const std::string hangul = pythonEncode({"홍길동"}, "euc-kr")[0];
    const std::string value = "Hong^Gildong=\x1b$)C" + hangul;
    std::string ideographic;
    std::string alphabetic;
    std::string phonetic;
    bool ok = false;
    MultibyteCtrl("\\ISO 2022 IR 149").decodePersonName(value, ideographic, alphabetic, phonetic, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(alphabetic, "Hong^Gildong");
    EXPECT_EQ(ideographic, "홍길동");
}

} // namespace
