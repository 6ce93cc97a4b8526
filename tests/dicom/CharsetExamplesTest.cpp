// The character-set examples of the DICOM standard (PS3.5 annexes H to K and the test images of
// the single-byte sets) read under the Japanese and the English interface; where Python has a
// codec for the set, it reads the same bytes as the same text.
#include <gtest/gtest.h>

#include "DicomBytes.h"
#include "core/CharsetTestSupport.h"
#include "core/i18n/CharsetSetup.h"
#include "core/i18n/MultibyteCtrl.h"
#include "core/messages/Language.h"
#include "core/streams/MemZubStream.h"
#include "dicom/SFDicomFile.h"
#include "dicom/SFElementSQ.h"
#include "dicom/Tags.h"
#include "support/DicomFixtures.h"
#include "support/TestSupport.h"

namespace charset_examples_test {
namespace {

using dicombytes::Builder;

struct Example {
    const char* name;
    const char* value;  // (0008,0005)
    std::string bytes;  // Patient Name as the example writes it
    std::string text;   // what it reads as
    const char* python; // Python's codec for the bytes, or null where it has none for this form
};

const Example kExamples[] = {
    {"Arabic", "ISO_IR 127", "\xE2\xC8\xC7\xE6\xEA^\xE4\xE6\xD2\xC7\xD1", "قباني^لنزار", "iso8859_6"},
    {"French", "ISO_IR 100", "Buc^J\xE9r\xF4me", "Buc^Jérôme", "latin-1"},
    {"German", "ISO_IR 100",
     "\xC4neas^R\xFC"
     "diger",
     "Äneas^Rüdiger", "latin-1"},
    {"Greek", "ISO_IR 126", "\xC4\xE9\xEF\xED\xF5\xF3\xE9\xEF\xF2", "Διονυσιος", "iso8859_7"},
    {"Japanese H.3.1", "\\ISO 2022 IR 87",
     "Yamada^Tarou=\x1B$B;3ED\x1B(B^\x1B$BB@O:\x1B(B=\x1B$B$d$^$@\x1B(B^\x1B$B$\x3F$m$&\x1B(B",
     "Yamada^Tarou=山田^太郎=やまだ^たろう", "iso2022_jp"},
    {"Japanese H.3.2", "ISO 2022 IR 13\\ISO 2022 IR 87",
     "\xD4\xCF\xC0\xDE^\xC0\xDB\xB3=\x1B$B;3ED\x1B(J^\x1B$BB@O:\x1B(J=\x1B$B$d$^$@\x1B(J^\x1B$B$\x3F$m$&\x1B("
     "J",
     "ﾔﾏﾀﾞ^ﾀﾛｳ=山田^太郎=やまだ^たろう", nullptr},
    {"Japanese katakana", "ISO_IR 13", "\xD4\xCF\xC0\xDE^\xC0\xDB\xB3", "ﾔﾏﾀﾞ^ﾀﾛｳ", "shift_jis"},
    {"Hebrew", "ISO_IR 138", "\xF9\xF8\xE5\xEF^\xE3\xE1\xE5\xF8\xE4", "שרון^דבורה", "iso8859_8"},
    {"Korean", "\\ISO 2022 IR 149",
     "Hong^Gildong=\x1B$)C\xFB\xF3^\x1B$)C\xD1\xCE\xD4\xD7=\x1B$)C\xC8\xAB^\x1B$)C\xB1\xE6\xB5\xBF",
     "Hong^Gildong=洪^吉洞=홍^길동", nullptr},
    {"Russian", "ISO_IR 144",
     "\xBB\xEE\xDA"
     "ce\xDC\xD1"
     "yp\xD3",
     "Люкceмбypг", "iso8859_5"},
    {"Chinese UTF-8", "ISO_IR 192",
     "Wang^XiaoDong=\xE7\x8E\x8B^\xE5\xB0\x8F\xE6\x9D\xB1=", "Wang^XiaoDong=王^小東=", "utf-8"},
    {"Chinese GB18030", "GB18030",
     "Wang^XiaoDong=\xCD\xF5^\xD0\xA1\xB6\xAB=", "Wang^XiaoDong=王^小东=", "gb18030"},
    // Sets of the same tables that no example shows.
    {"Latin-2", "ISO_IR 101", "Dvo\xF8\xE1k^Anton\xEDn", "Dvořák^Antonín", "iso8859_2"},
    {"Turkish", "ISO_IR 148",
     "\xDD\xFE"
     "can^\xD0\xFC"
     "l",
     "İşcan^Ğül", "iso8859_9"},
    {"Latin-9", "ISO_IR 203", "\xA4uro^Sc\xA8\xE9ma", "€uro^Scšéma", "iso8859_15"},
    {"GBK", "GBK", "\x81\x40^\xCD\xF5", "丂^王", "gbk"},
};

const char* const kLanguages[] = {"ja", "en"};

// Makes every data set longer than the 128 bytes a read needs.
const std::string kInstanceUID = "1.2.826.0.1.3680043.8.498.12345678901234567890123456789012345678";

const char* const kSecondaryCapture = "1.2.840.10008.5.1.4.1.1.7";

std::string padded(std::string value) {
    if (value.size() % 2) {
        value += ' ';
    }
    return value;
}

Builder& startSequence(Builder& b, DicomTag tag) {
    return b.tag(tag.group, tag.element).raw("SQ").u16(0).u32(0xFFFFFFFF);
}
Builder& startItem(Builder& b) {
    return b.tag(0xFFFE, 0xE000).u32(0xFFFFFFFF);
}
Builder& endItem(Builder& b) {
    return b.tag(0xFFFE, 0xE00D).u32(0);
}
Builder& endSequence(Builder& b) {
    return b.tag(0xFFFE, 0xE0DD).u32(0);
}

class CharsetExamplesTest : public ::testing::Test {
protected:
    void TearDown() override { util::setLanguage("en"); }

    // The conversions as start-up sets them, with no rules file of the site's own.
    static void useInterface(int index) {
        kytest::CharsetStateGuard::reset();
        i18n::CharsetSettings settings;
        settings.internalCharset = "ISO 2022 IR 87\\ISO 2022 IR 13\\ISO 2022 IR 166\\ISO_IR 166";
        i18n::setupCharsets(index, settings, "/nonexistent/i18n.ini", nullptr);
        util::setLanguage(kLanguages[index]);
    }

    bool read(SFDicomFile& file, const std::string& bytes) {
        MemZubStream in;
        in.attach(bytes.data(), bytes.size());
        return file.read(in, bytes.size(), false, "1.2.840.10008.1.2.1", nullptr, nullptr);
    }

    kytest::CharsetStateGuard state;
    const CTagDic* dic = dicomfix::dictionary();
};

TEST_F(CharsetExamplesTest, PythonReadsTheFixturesAsTheStandardSays) {
    for (const Example& e : kExamples) {
        if (e.python != nullptr) {
            const std::vector<std::string> decoded = kytest::pythonForEach(
                std::string("out = b.decode('") + e.python + "').encode().hex()", {e.bytes});
            ASSERT_EQ(decoded.size(), 1u);
            EXPECT_EQ(kytest::fromHex(decoded[0]), e.text) << e.name;
        }
    }
}

TEST_F(CharsetExamplesTest, PatientNamesReadAsTheStandardSaysUnderEitherInterface) {
    for (int language = 0; language < 2; ++language) {
        useInterface(language);
        for (const Example& e : kExamples) {
            const std::string where = std::string(e.name) + " under " + kLanguages[language];
            const std::string bytes = Builder()
                                          .shortElement(0x0008, 0x0005, "CS", padded(e.value))
                                          .shortElement(0x0008, 0x0016, "UI", padded(kSecondaryCapture))
                                          .shortElement(0x0008, 0x0018, "UI", kInstanceUID)
                                          .shortElement(0x0010, 0x0010, "PN", padded(e.bytes))
                                          .str();
            SFDicomFile file(dic);
            ASSERT_TRUE(read(file, bytes)) << where;
            MultibyteCtrl* ctrl = file.getCharsetControl();
            EXPECT_EQ(file.getTrimmedString(tags::kPatientName, ctrl), e.text) << where;
            // A value written back names the set as the data did.
            if (ctrl->hasConverter() && std::string(e.value).find("2022") == std::string::npos) {
                EXPECT_EQ(ctrl->getSpecificCharacterSet(), e.value) << where;
            }
        }
    }
}

TEST_F(CharsetExamplesTest, AnItemReadsInItsOwnCharacterSetAndPassesItOn) {
    const Example& japanese = kExamples[5];
    const Example& russian = kExamples[9];
    const Example& french = kExamples[1];
    // The top level in UTF-8, an item in ISO 2022 JIS (the standard's sequence example), another
    // item in Cyrillic with an item nested in it, and an item that declares nothing.
    Builder b;
    b.shortElement(0x0008, 0x0005, "CS", padded("ISO_IR 192"))
        .shortElement(0x0008, 0x0018, "UI", kInstanceUID)
        .shortElement(0x0010, 0x0010, "PN", padded("Wang^XiaoDong=\xE7\x8E\x8B^\xE5\xB0\x8F\xE6\x9D\xB1"));
    startSequence(b, tags::kOtherPatientIDsSequence);
    startItem(b).shortElement(0x0008, 0x0005, "CS", padded(japanese.value));
    b.shortElement(0x0010, 0x0010, "PN", padded(japanese.bytes));
    endItem(b);
    startItem(b).shortElement(0x0008, 0x0005, "CS", padded(russian.value));
    b.shortElement(0x0010, 0x0010, "PN", padded(russian.bytes));
    startSequence(b, tags::kReferencedStudySequence);
    startItem(b).shortElement(0x0010, 0x0010, "PN", padded(russian.bytes));
    endItem(b);
    endSequence(b);
    endItem(b);
    startItem(b).shortElement(0x0010, 0x0010, "PN", padded("Wang^XiaoDong"));
    endItem(b);
    endSequence(b);
    // A top level in Latin-1 whose item declares nothing: the item is read in Latin-1.
    Builder latin;
    latin.shortElement(0x0008, 0x0005, "CS", padded(french.value))
        .shortElement(0x0008, 0x0018, "UI", kInstanceUID);
    startSequence(latin, tags::kOtherPatientIDsSequence);
    startItem(latin).shortElement(0x0010, 0x0010, "PN", padded(french.bytes));
    endItem(latin);
    endSequence(latin);

    for (int language = 0; language < 2; ++language) {
        useInterface(language);
        const std::string where = std::string("under ") + kLanguages[language];
        SFDicomFile file(dic);
        ASSERT_TRUE(read(file, b.str())) << where;
        const MultibyteCtrl* ctrl = file.getCharsetControl();
        const SFElementSQ* items = file.getSequence(tags::kOtherPatientIDsSequence);
        ASSERT_NE(items, nullptr);
        ASSERT_EQ(items->getItemCount(), 3);
        EXPECT_EQ(file.getTrimmedString(tags::kPatientName, ctrl), "Wang^XiaoDong=王^小東") << where;
        EXPECT_EQ(items->getItemAt(0)->getTrimmedString(tags::kPatientName, ctrl), japanese.text) << where;
        EXPECT_EQ(items->getItemAt(1)->getTrimmedString(tags::kPatientName, ctrl), russian.text) << where;
        const SFElementSet* nested = items->getItemAt(1)->getSequenceItem(tags::kReferencedStudySequence, 0);
        ASSERT_NE(nested, nullptr);
        EXPECT_EQ(nested->getTrimmedString(tags::kPatientName, ctrl), russian.text) << where;
        EXPECT_EQ(items->getItemAt(2)->getTrimmedString(tags::kPatientName, ctrl), "Wang^XiaoDong") << where;
        // Without a control the bytes stay as they are; the data set's conversions for sending
        // leave an item in a set of its own alone.
        EXPECT_EQ(items->getItemAt(1)->getTrimmedString(tags::kPatientName), russian.bytes) << where;
        MultibyteCtrl noted("");
        items->getItemAt(1)->collectText(noted);
        EXPECT_FALSE(noted.usesKatakana()) << where; // Cyrillic bytes are no half-width katakana
        file.normalizeText(false, false);
        EXPECT_EQ(items->getItemAt(1)->getTrimmedString(tags::kPatientName), russian.bytes) << where;
        // A copy reads as the original does.
        const std::unique_ptr<SFDicomFile> copy = file.clone(false);
        const SFElementSet* copied = copy->getSequenceItem(tags::kOtherPatientIDsSequence, 0);
        ASSERT_NE(copied, nullptr);
        EXPECT_EQ(copied->getTrimmedString(tags::kPatientName, copy->getCharsetControl()), japanese.text)
            << where;

        SFDicomFile plain(dic);
        ASSERT_TRUE(read(plain, latin.str())) << where;
        const SFElementSet* item = plain.getSequenceItem(tags::kOtherPatientIDsSequence, 0);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->getTrimmedString(tags::kPatientName, plain.getCharsetControl()), french.text)
            << where;
    }
}

} // namespace
} // namespace charset_examples_test
