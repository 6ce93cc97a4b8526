// Data sets in several character sets read, and written back, under every interface language:
// the texts are checked against Python's codecs.
#include <gtest/gtest.h>

#include "DicomBytes.h"
#include "core/CharsetTestSupport.h"
#include "core/i18n/CharsetSetup.h"
#include "core/i18n/MultibyteCtrl.h"
#include "core/messages/Language.h"
#include "core/streams/MemZubStream.h"
#include "dicom/SFDicomFile.h"
#include "support/DicomFixtures.h"
#include "support/TestSupport.h"

namespace {

using dicombytes::Builder;
using kytest::toHex;

struct DataSetKind {
    const char* name;
    const char* value; // (0008,0005)
    const char* codec; // Python's codec for the set
    std::string patient;
    std::string institution;
    std::string typed; // a text the user enters, written into the data set
};

const DataSetKind kKinds[] = {
    {"Latin-1", "ISO_IR 100", "latin-1", "Müller^Jürgen", "Ærøskøbing Sygehus", "Ångström"},
    {"Thai", "ISO_IR 166", "tis-620", "สมชาย^ใจดี", "โรงพยาบาลศิริราช", "กรุงเทพ"},
    {"Japanese", "\\ISO 2022 IR 87", "iso2022_jp", "Yamada^Tarou=山田^太郎=やまだ^たろう", "東京中央病院",
     "佐藤^花子"},
    {"UTF-8", "ISO_IR 192", "utf-8", "Ελληνικά^Δοκιμή", "서울 山田 Clinic", "Ünïcode 山"},
};

const char* const kLanguages[] = {"ja", "en", "id", "mm", "th"};

// Makes the data set longer than the 128 bytes a read needs.
const std::string kInstanceUID = "1.2.826.0.1.3680043.8.498.12345678901234567890123456789012345678";

// The bytes Python's codec gives for each text.
std::vector<std::string> pythonEncode(const char* codec, const std::vector<std::string>& texts) {
    const std::string snippet = std::string("out = b.decode().encode('") + codec + "').hex()";
    std::vector<std::string> bytes;
    for (const std::string& hex : kytest::pythonForEach(snippet, texts)) {
        bytes.push_back(kytest::fromHex(hex));
    }
    return bytes;
}

std::string padded(std::string value) {
    if (value.size() % 2) {
        value += ' ';
    }
    return value;
}

class CharsetDataSetTest : public ::testing::Test {
protected:
    void TearDown() override { util::setLanguage("en"); }

    // The conversions as start-up sets them for an interface language.
    static void useInterface(int index) {
        i18n::CharsetSettings settings;
        settings.internalCharset = "ISO 2022 IR 87\\ISO 2022 IR 13\\ISO 2022 IR 166\\ISO_IR 166";
        i18n::setupCharsets(index, settings, "/nonexistent/i18n.ini", nullptr);
        util::setLanguage(kLanguages[index]);
    }

    kytest::CharsetStateGuard state;
    const CTagDic* dic = dicomfix::dictionary();
};

TEST_F(CharsetDataSetTest, DecodesByTheDeclaredSetAndWritesBackInIt) {
    for (const DataSetKind& kind : kKinds) {
        const auto bytes = pythonEncode(kind.codec, {kind.patient, kind.institution, kind.typed});
        const std::string dataSet = Builder()
                                        .shortElement(0x0008, 0x0005, "CS", padded(kind.value))
                                        .shortElement(0x0008, 0x0018, "UI", kInstanceUID)
                                        .shortElement(0x0008, 0x0080, "LO", padded(bytes[1]))
                                        .shortElement(0x0010, 0x0010, "PN", padded(bytes[0]))
                                        .str();
        for (int language = 0; language < 5; ++language) {
            kytest::CharsetStateGuard::reset();
            useInterface(language);
            const std::string where = std::string(kind.name) + " under " + kLanguages[language];

            SFDicomFile file(dic);
            MemZubStream in;
            in.attach(dataSet.data(), dataSet.size());
            ASSERT_TRUE(file.read(in, dataSet.size(), false, "1.2.840.10008.1.2.1", nullptr, nullptr))
                << where;
            MultibyteCtrl* ctrl = file.getCharsetControl();
            EXPECT_EQ(file.getTrimmedString(0x0010, 0x0010, ctrl), kind.patient) << where;
            EXPECT_EQ(file.getTrimmedString(0x0008, 0x0080, ctrl), kind.institution) << where;

            // A value written back goes in the set the data came in.
            const std::string value = ctrl->getSpecificCharacterSet();
            EXPECT_EQ(value, kind.value) << where;
            bool encoded = false;
            const std::string typed = encodeDicomString(kind.typed, value.c_str(), &encoded);
            EXPECT_EQ(toHex(typed), toHex(bytes[2])) << where;
            EXPECT_TRUE(encoded) << where;

            // Sent on as the C-STORE sender prepares it: the declared set and the bytes stay.
            file.setString(0x0008, 0x1030, "LO", typed);
            file.updateSpecificCharacterSet(false);
            MemZubStream out;
            ASSERT_TRUE(file.writeDataSet(out, 1)) << where;
            SFDicomFile back(dic);
            MemZubStream again;
            again.attach(out.getData(), out.getLength());
            ASSERT_TRUE(back.read(again, out.getLength(), false, "1.2.840.10008.1.2.1", nullptr, nullptr));
            EXPECT_EQ(back.getTrimmedString(0x0008, 0x0005), kind.value) << where;
            EXPECT_EQ(toHex(back.getTrimmedString(0x0010, 0x0010)), toHex(bytes[0])) << where;
            EXPECT_EQ(back.getTrimmedString(0x0008, 0x1030, back.getCharsetControl()), kind.typed) << where;
        }
    }
}

} // namespace
