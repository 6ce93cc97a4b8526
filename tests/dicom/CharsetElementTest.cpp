// Text values through the data set's character-set control (Japanese interface).
#include <gtest/gtest.h>

#include "core/i18n/MultibyteCtrl.h"
#include "dicom/SFElement.h"
#include "dicom/SFElementOBOW.h"
#include "dicom/SFElementSQ.h"
#include "dicom/SFElementSet.h"
#include "dicom/SFError.h"
#include "dicom/VR.h"

namespace {

// Drives text values through SFElementSet with and without a MultibyteCtrl, using one name held
// both as ISO 2022 JIS bytes and as UTF-8. Values are stored raw, and decoding happens only when a
// getter or validate is handed a control. The same set can report its text to a control, drop text
// in a script that is not wanted, and be converted for a target.
const std::string kYamadaJis = "\x1b$B;3ED\x1b(B"; // 山田 in ISO 2022 JIS
const std::string kYamadaUtf8 = "\xE5\xB1\xB1\xE7\x94\xB0";

TEST(CharsetElementTest, TextValuesAreDecodedThroughTheControl) {
    MultibyteCtrl ctrl("\\ISO 2022 IR 87");
    SFElementSet set;
    set.setString(0x0010, 0x0010, "PN", "YAMADA=" + kYamadaJis);
    set.setString(0x0008, 0x1030, "LO", kYamadaJis);
    set.setString(0x0008, 0x0050, "CS", kYamadaJis); // not a text that follows the character set
    auto* ut = static_cast<SFElementOBOW*>(set.createElement(0x0018, 0x1400, "UT"));
    ut->setValue(kYamadaJis.data(), static_cast<std::uint32_t>(kYamadaJis.size()));
    EXPECT_EQ(set.getTrimmedString(0x0010, 0x0010, &ctrl), "YAMADA=" + kYamadaUtf8);
    EXPECT_EQ(set.getTrimmedString(0x0008, 0x1030, &ctrl), kYamadaUtf8);
    EXPECT_EQ(set.getTrimmedString(0x0008, 0x0050, &ctrl), kYamadaJis);
    EXPECT_EQ(set.getString(0x0018, 0x1400, &ctrl), kYamadaUtf8);
    // Without a control the stored bytes come back, which shows that the earlier reads did not
    // decode the element in place.
    EXPECT_EQ(set.getTrimmedString(0x0008, 0x1030), kYamadaJis);
}

TEST(CharsetElementTest, CollectingFilteringAndPadding) {
    SFElementSet set;
    set.setString(0x0008, 0x1030, "LO", kYamadaJis + "CT");
    set.createSequence(0x0008, 0x1140)->addItem()->setString(0x0008, 0x0100, "SH", "\xB1"); // katakana
    MultibyteCtrl ctrl("");
    set.collectText(ctrl);
    EXPECT_TRUE(ctrl.usesKanji());
    EXPECT_TRUE(ctrl.usesKatakana());

    // Both scripts are allowed here, so nothing changes and the result is false. Disallowing kanji
    // then cuts the value to "CT" and returns true once.
    EXPECT_FALSE(set.normalizeText(true, true));
    EXPECT_TRUE(set.normalizeText(false, true));
    EXPECT_EQ(set.getTrimmedString(0x0008, 0x1030), "CT");
    EXPECT_FALSE(set.normalizeText(false, true));

    // Three bytes go in and four are held after convertCharset, while the binary US value keeps
    // its two.
    set.setValue(0x0008, 0x0060, "CS", "CT1", 3);
    set.setValue(0x0028, 0x0010, "US", "\x02\x00", 2);
    MultibyteCtrl target("");
    EXPECT_TRUE(set.convertCharset(&target));
    EXPECT_EQ(set.getElement(0x0008, 0x0060)->getLength(0), 4u);
    EXPECT_EQ(set.getElement(0x0028, 0x0010)->getLength(0), 2u);
}

TEST(CharsetElementTest, PersonNameGroupsAreCheckedAfterDecoding) {
    MultibyteCtrl ctrl("\\ISO 2022 IR 87");
    std::string longKanji = "\x1b$B";
    for (int i = 0; i < 30; ++i) {
        longKanji += ";3"; // 30 kanji: 60 bytes in JIS, 90 in UTF-8
    }
    longKanji += "\x1b(B";
    SFElement pn(0x0010, 0x0010, vr::PN);
    std::string value = "A=" + longKanji;
    // The sum is 2 + 3 + 60 + 3 = 68 bytes, already even, so no space is added.
    value += value.size() % 2 ? " " : "";
    pn.setValue(value.data(), static_cast<std::uint32_t>(value.size()));
    SFErrorList errors;
    EXPECT_FALSE(pn.validate(&errors, nullptr, &ctrl));
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0].code, SFFault::PNValue);
}

} // namespace
