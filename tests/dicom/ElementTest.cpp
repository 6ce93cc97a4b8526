// Edge cases of the element classes that DCMTK's writers never produce.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "DicomBytes.h"
#include "core/streams/MemZubStream.h"
#include "core/system/SyncDataBuffer.h"
#include "dicom/CTagDic.h"
#include "dicom/ReadContext.h"
#include "dicom/SFElement.h"
#include "dicom/SFElementGroup.h"
#include "dicom/SFElementOBOW.h"
#include "dicom/SFElementSQ.h"
#include "dicom/SFElementSet.h"
#include "dicom/SFElementUN.h"
#include "dicom/SFError.h"
#include "dicom/VR.h"
#include "support/TestSupport.h"

using dicombytes::Builder;

namespace {

/// No fault recorded: the check passed.
constexpr SFFault kNoFault = SFFault{0};

// Each call also checks that getEncodedLength, given the same flags, agrees with the bytes really
// written, so a test that only compares bytes guards the length calculation as well. A change to
// an element's layout has to be made in both places.
std::string written(const SFElementBase& e, bool explicitVR, bool swap = false, bool encapsulate = false) {
    MemZubStream s(swap);
    e.write(s, explicitVR, false, encapsulate);
    EXPECT_EQ(s.getLength(), e.getEncodedLength(explicitVR, false, encapsulate));
    return dicombytes::bytesOf(s);
}

// The tag is the same for whatever VR is passed, so only the VR decides how the value is treated.
// The length comes from the string's size, which keeps NUL bytes inside a binary value such as the
// US words 1, 2, 3.
std::unique_ptr<SFElement> plainPtr(std::uint16_t vrCode, const std::string& value) {
    auto e = std::make_unique<SFElement>(0x0010, 0x0010, vrCode);
    e->setValue(value.data(), static_cast<std::uint32_t>(value.size()));
    return e;
}
// The element lives only until the end of the full expression it is used in. A test that needs it
// for longer, or binds a reference to it, has to keep the pointer from plainPtr in a variable.
#define plain(v, value) (*plainPtr(v, value))

// Words are laid out low byte first whatever the test's stream uses: {0x0028, 0x0010} becomes 28
// 00 10 00. Tests of big-endian streams rely on this to show a swap.
std::string le16(std::initializer_list<std::uint16_t> values) {
    Builder b;
    for (auto v : values) {
        b.u16(v);
    }
    return b.str();
}

TEST(ElementHeaderTest, ShortLongAndImplicitLayouts) {
    SFElement ul(0x0028, 0x9001, vr::UL);
    std::uint32_t v = 7;
    ul.setValue(&v, 4);
    // The short explicit header is 4 bytes of tag, 2 of VR and 2 of length, and the implicit one
    // is 4 of tag and 4 of length. With the 4-byte value both come to 12, so only the bytes tell
    // the two forms apart.
    EXPECT_EQ(written(ul, true), Builder().tag(0x0028, 0x9001).raw("UL").u16(4).u32(7).str());
    EXPECT_EQ(written(ul, false), Builder().tag(0x0028, 0x9001).u32(4).u32(7).str());
    EXPECT_EQ(ul.getEncodedLength(true, false, false), 12u);

    // OB takes the long explicit header: after the VR come two zero bytes and then a 4-byte
    // length, 12 bytes before the value.
    SFElementOBOW ob(0x0042, 0x0011, vr::OB);
    ob.setValue("abcd", 4);
    EXPECT_EQ(written(ob, true), Builder().tag(0x0042, 0x0011).raw("OB").u16(0).u32(4).raw("abcd").str());

    SFElement at(0x0028, 0x0009, vr::AT);
    at.setValue(le16({0x0028, 0x0010}).data(), 4);
    // The first 8 bytes are the short header. An AT value is swapped as two 16-bit words, so 28 00
    // 10 00 becomes 00 28 00 10; swapping it as one 32-bit number would give 00 10 00 28 and
    // exchange group and element.
    EXPECT_EQ(written(at, true, true).substr(8), std::string("\x00\x28\x00\x10", 4));

    SFElement sv(0x0072, 0x0082, vr::SV);
    std::int64_t big = -9;
    sv.setValue(&big, 8);
    EXPECT_EQ(written(sv, true), Builder().tag(0x0072, 0x0082).raw("SV").u16(0).u32(8).str() +
                                     std::string(reinterpret_cast<char*>(&big), 8));
}

TEST(ElementReadTest, ImplicitZeroLengthIsEmptyAndTheNextElementFollows) {
    std::string bytes =
        Builder().implicitElement(0x0010, 0x0010, "").implicitElement(0x0010, 0x0020, "ID").str();
    MemZubStream s;
    dicombytes::view(s, bytes);
    CTagDic dic;
    // An implicit stream carries no VR, so the parse needs the dictionary to find one for each
    // tag.
    ASSERT_TRUE(dic.loadResource(CTagDic::kBuiltInId));
    SFElementSet set;
    ASSERT_TRUE(set.parse(s, {.dictionary = &dic, .encoding = kImplicitLittle}, bytes.size()));
    // The first element is just 8 bytes of tag and zero length. It must still be present in the
    // set, and the parse must find the next tag directly after it.
    EXPECT_TRUE(set.getElement(0x0010, 0x0010)->isEmpty());
    EXPECT_EQ(set.getString(0x0010, 0x0020), "ID");
}

TEST(PlainElementTest, DisplayTexts) {
    struct Case {
        std::uint16_t vr;
        std::string value;
        int maxLength;
        bool newline;
        std::string want;
    };
    // Above the signed 32-bit limit of 2147483647: formatted as a signed number it would show as
    // -294967296.
    std::uint32_t fourBillion = 4000000000u;
    // A maxLength of 0 sets no limit, while 5 cuts "DERIVED " to "DERIV" and appends two dots. The
    // newline flag changes only what separates the values. Padding at the end, a space or a NUL,
    // is not shown, and four bytes of FD are less than one 8-byte number, so they give an empty
    // text.
    const Case cases[] = {
        {vr::US, le16({1, 2, 3}), 0, false, "1\\2\\3"},
        {vr::US, le16({1, 2, 3}), 0, true, "1\n2\n3"},
        {vr::UL, std::string(reinterpret_cast<char*>(&fourBillion), 4), 0, false, "4000000000"},
        {vr::FD, "abcd", 0, false, ""},
        {vr::CS, "DERIVED ", 5, false, "DERIV.."},
        {vr::SS, le16({0xFFF9}), 0, false, "-7"},
        {vr::AT, le16({0x0028, 0x0010, 0x7FE0, 0x0010}), 0, false, "0028,0010\\7FE0,0010"},
        {vr::LO, "a\\b ", 0, true, "a\nb"},
        {vr::UI, std::string("1.2\0", 4), 0, false, "1.2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(plain(c.vr, c.value).toString(nullptr, c.maxLength, c.newline), c.want) << c.want;
    }
}

TEST(PlainElementTest, NumericGetters) {
    auto ssHolder = plainPtr(vr::SS, le16({0xFFFE}));
    SFElement& ss = *ssHolder;
    // The stored word 0xFFFE is -2 as SS. getUShort returns its bits unchanged, while getULong
    // widens it with its sign and so fills the upper half with ones.
    EXPECT_EQ(ss.getUShort(0), 0xFFFE);
    EXPECT_EQ(ss.getULong(0), 0xFFFFFFFEu);
    EXPECT_EQ(ss.getULong(5), 0u); // beyond the values: 0, never a read past the value
    auto atHolder = plainPtr(vr::AT, le16({0x0028, 0x0010}));
    SFElement& at = *atHolder;
    // The four bytes 28 00 10 00 are read as one little-endian number, which puts the group in the
    // low half and the element in the high half.
    EXPECT_EQ(at.getULong(0), 0x00100028u);
    auto dsHolder = plainPtr(vr::DS, "1.5\\-2e3");
    SFElement& ds = *dsHolder;
    // The index counts the values between backslashes from 0, so 1 selects "-2e3". Index 2 lies
    // past the last value and gives 0.0, as it does for the binary getters.
    EXPECT_DOUBLE_EQ(ds.getDouble(1), -2000.0);
    EXPECT_EQ(ds.getDouble(2), 0.0);
    // getDouble does not convert IS text: the result is 0.0 although the text is a number.
    EXPECT_EQ(plain(vr::IS, "12").getDouble(0), 0.0);
}

TEST(PlainElementTest, Validation) {
    struct Case {
        std::uint16_t vr;
        std::string value;
        bool passes;
        SFFault code; // the first kind recorded, kNoFault for none
    };
    // Values meant to fail for their content mostly have an even length, padded with a space where
    // needed, so that OddLength does not come first; the 17-byte date range shows that DAValue is
    // recorded ahead of it. The PN limit applies to each part around "=": 64 and 63 characters
    // pass together, 66 in one part do not. The single byte of US passes despite its odd length.
    const Case cases[] = {
        {vr::DS, "1.5\\-2e3", true, kNoFault},
        {vr::DS, "1,5 ", false, SFFault::DSValue},
        {vr::DA, "20240101-20240102", false, SFFault::DAValue},
        {vr::DA, "", true, kNoFault},
        {vr::AE, "ABCDEFGHIJKLMNO", false, SFFault::OddLength}, // 15 bytes: within 16, but odd
        {vr::AS, "045Y", true, kNoFault},
        {vr::AS, "45Y ", false, SFFault::ASValue},
        {vr::AS, "045y", false, SFFault::ASValue},
        {vr::CS, "ORIGINAL\\PRIMARY", true, kNoFault},
        {vr::CS, "lower ", false, SFFault::CSValue},
        {vr::UI, "1.2.3a", false, SFFault::UIValue},
        {vr::PN, std::string(64, 'A') + "=" + std::string(63, 'B'), true, kNoFault},
        {vr::PN, std::string(66, 'A'), false, SFFault::PNValue},
        {vr::US, "\x01", true, kNoFault},
    };
    for (const auto& c : cases) {
        auto holder = plainPtr(c.vr, c.value);
        SFElement& e = *holder;
        SFErrorList errors;
        EXPECT_EQ(e.validate(&errors, nullptr, nullptr), c.passes) << c.value;
        EXPECT_EQ(errors.empty() ? kNoFault : errors[0].code, c.code) << c.value;
        // The error list is optional, and leaving it out must not change the verdict. This second
        // call also shows that validating an element twice gives the same answer.
        EXPECT_EQ(e.validate(nullptr, nullptr, nullptr), c.passes) << "the mark stays: " << c.value;
    }
}

TEST(PlainElementTest, BigEndianValuesRoundTrip) {
    std::string bytes = Builder(true).shortElement(0x0028, 0x0010, "US", std::string("\x01\x00", 2)).str();
    MemZubStream s(true);
    dicombytes::view(s, bytes);
    // read expects the stream at the length field, since the tag and VR are already known from the
    // constructor.
    s.seek(6, 0); // past tag and VR
    SFElement us(0x0028, 0x0010, vr::US);
    ASSERT_TRUE(us.read(s, {.encoding = kExplicitBig}, 0));
    // The bytes 01 00 make 256 in big-endian order; without the swap on reading they would give 1.
    // The write below has to swap back to reproduce the input.
    EXPECT_EQ(us.getUShort(0), 256);
    EXPECT_EQ(written(us, true, true), bytes);
}

// Short values live inside the element and long ones on the heap: values around the border,
// replaced by one another, read, set and copied, keep their bytes and the closing NUL.
TEST(PlainElementTest, ValuesAroundTheInlineSizeKeepTheirBytes) {
    // The order matters as much as the sizes: 34 to 37 step across the border, 300 to 2 goes from
    // a long value back to a short one, and the last 36 grows again from there. All of them reuse
    // the same element.
    const std::size_t lengths[] = {1, 34, 35, 36, 37, 300, 2, 36};
    SFElement e(0x0010, 0x0010, vr::LO);
    for (const std::size_t n : lengths) {
        // The letter changes with the length (34 gives 'i', 35 'j', 36 'k', 37 'l'), so bytes left
        // over from the previous value cannot pass for the new ones.
        const std::string value(n, static_cast<char>('a' + n % 26));
        e.setValue(value.data(), static_cast<std::uint32_t>(n));
        ASSERT_EQ(e.getLength(0), n);
        // The string is built without a length and therefore stops at the first NUL. This is what
        // checks the closing NUL that the element keeps after its value.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(e.getValue(0))), value) << n;
        EXPECT_EQ(e.clone(false)->toString(nullptr, 0, false), value) << n;
        MemZubStream s;
        // Only the 2-byte length and the value are laid out, without tag or VR, because read
        // starts at the length and the stream needs no seek.
        const std::string bytes = Builder().u16(static_cast<std::uint16_t>(n)).raw(value).str();
        dicombytes::view(s, bytes);
        SFElement readBack(0x0010, 0x0010, vr::LO);
        ASSERT_TRUE(readBack.read(s, ReadContext{.encoding = kExplicitLittle}, 0)) << n;
        EXPECT_EQ(readBack.text(), value) << n;
    }
    e.setValue(nullptr, 0);
    EXPECT_TRUE(e.isEmpty());
    // An emptied element hands out a null pointer, not the address of its inline room, so callers
    // have to check before reading.
    EXPECT_EQ(e.getValue(0), nullptr);
}

TEST(PlainElementTest, ValueLongerThanTheStreamFailsWithCode6) {
    // The header promises 10 bytes and only 3 follow. A plain element fails here and stays empty,
    // unlike the long-header OB element further down, which reports the same fault but still reads
    // as true.
    std::string bytes = Builder().tag(0x0010, 0x0010).raw("LO").u16(10).raw("abc").str();
    MemZubStream s;
    dicombytes::view(s, bytes);
    s.seek(6, 0);
    SFElement lo(0x0010, 0x0010, vr::LO);
    SFErrorList errors;
    EXPECT_FALSE(lo.read(s, {.encoding = kExplicitLittle, .errors = &errors}, 0));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code, SFFault::LengthPastEnd);
    EXPECT_TRUE(lo.isEmpty());
}

// Reads one element whose header starts the stream (explicit: tag and VR are skipped).
bool readAt(SFElementBase& e, const std::string& bytes, int encoding, std::uint64_t frameLength,
            MemZubStream& s, bool defer = false, SFErrorList* errors = nullptr) {
    dicombytes::view(s, bytes);
    // An implicit header has no VR, so its length field starts after the 4 tag bytes; an explicit
    // one has it after 6.
    s.seek(encoding == kImplicitLittle ? 4 : 6, 0);
    return e.read(s, {.encoding = encoding, .deferPixels = defer, .errors = errors}, frameLength);
}

TEST(BulkElementTest, NativeFramesSplitByFrameSize) {
    struct Case {
        std::uint32_t length;
        std::uint64_t frame;
        std::vector<std::uint32_t> fragments;
    };
    // A single byte left after the whole frames is taken as padding and joins the last frame: 28
    // bytes at 9 per frame give 9, 9 and 10. A remainder of two bytes becomes a fragment of its
    // own. A frame size of 0, or one larger than the value, leaves the value in one piece.
    const Case cases[] = {
        {3 * 524288, 524288, {524288, 524288, 524288}},
        {3 * 524288 + 2, 524288, {524288, 524288, 524288, 2}},
        {28, 9, {9, 9, 10}},              // 3 frames of 3x3 8-bit and one pad byte
        {10, 9, {10}},                    // one odd frame and its pad byte
        {2 * 64 * 4, 64 * 4, {256, 256}}, // 32-bit samples: whole frames
        {100, 0, {100}},
        {100, 200, {100}},
    };
    for (const auto& c : cases) {
        std::string value(c.length, '\x07');
        std::string bytes = Builder().longElement(0x7FE0, 0x0010, "OW", value).str();
        MemZubStream s;
        SFElementOBOW px(0x7FE0, 0x0010, vr::OW);
        ASSERT_TRUE(readAt(px, bytes, kExplicitLittle, c.frame, s));
        std::vector<std::uint32_t> got;
        for (std::size_t i = 0; i < px.getFragmentCount(); ++i) {
            got.push_back(px.getFragment(i)->length);
        }
        EXPECT_EQ(got, c.fragments) << c.length << " / " << c.frame;
        // Index -1 asks for the length of all fragments together, so the split must not lose or
        // add a byte.
        EXPECT_EQ(px.getLength(-1), c.length);
    }
}

TEST(BulkElementTest, EncapsulatedReadAndWriteBack) {
    std::string bytes = Builder()
                            .tag(0x7FE0, 0x0010)
                            .raw("OB")
                            .u16(0)
                            .u32(0xFFFFFFFF)
                            .tag(0xFFFE, 0xE000)
                            .u32(0)
                            .tag(0xFFFE, 0xE000)
                            .u32(3)
                            .raw("abc")
                            .tag(0xFFFE, 0xE000)
                            .u32(4)
                            .raw("defg")
                            .tag(0xFFFE, 0xE0DD)
                            .u32(0)
                            .str();
    MemZubStream s;
    SFElementOBOW px(0x7FE0, 0x0010, vr::OB);
    ASSERT_TRUE(readAt(px, bytes, kExplicitLittle, 0, s));
    EXPECT_EQ(s.getPosition(), bytes.size());
    // The first item is the offset table, here empty, and is not counted as a fragment. Fragment 0
    // is therefore "abc" and fragment 1 "defg".
    ASSERT_EQ(px.getFragmentCount(), 2u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(px.getValue(1)), 4), "defg");
    // Writing does not repeat the input byte for byte. The 3-byte fragment gets a NUL to make its
    // length even, and the empty offset table is filled with one entry per fragment. Offsets count
    // from the first fragment's item header, so the second is 8 bytes of header plus 4 of padded
    // data, 12.
    std::string want = Builder()
                           .tag(0x7FE0, 0x0010)
                           .raw("OB")
                           .u16(0)
                           .u32(0xFFFFFFFF)
                           .tag(0xFFFE, 0xE000)
                           .u32(8)
                           .u32(0)
                           .u32(4 + 8)
                           .tag(0xFFFE, 0xE000)
                           .u32(4)
                           .raw(std::string("abc\0", 4))
                           .tag(0xFFFE, 0xE000)
                           .u32(4)
                           .raw("defg")
                           .tag(0xFFFE, 0xE0DD)
                           .u32(0)
                           .str();
    EXPECT_EQ(written(px, true, false, true), want);
}

TEST(BulkElementTest, ReservedBytesAsShortLengthAndOverlongLongLength) {
    MemZubStream s;
    SFElementOBOW ob(0x0042, 0x0011, vr::OB);
    // The two bytes that are normally reserved hold 4 here. When they are not zero they are taken
    // as a 2-byte length, and the value follows at once.
    std::string shortForm = Builder().tag(0x0042, 0x0011).raw("OB").u16(4).raw("wxyz").str();
    ASSERT_TRUE(readAt(ob, shortForm, kExplicitLittle, 0, s));
    EXPECT_EQ(ob.getLength(0), 4u);

    // A 4-byte length beyond the stream is taken as an empty element, and parsing goes on at
    // the 4 bytes.
    std::string overlong = Builder().tag(0x0042, 0x0011).raw("OB").u16(0).u32(1000).str();
    SFErrorList errors;
    // The element still holds "wxyz" from the read before, so finding it empty afterwards also
    // shows that a new read drops the old value.
    ASSERT_TRUE(readAt(ob, overlong, kExplicitLittle, 0, s, false, &errors));
    EXPECT_TRUE(ob.isEmpty());
    // Position 8 is past the tag (4), the VR (2) and the reserved bytes (2): the stream is put
    // back to before the length it had read.
    EXPECT_EQ(s.getPosition(), 8u);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code, SFFault::LengthPastEnd);
}

TEST(BulkElementTest, DeferredFramesLoadFromTheirSourcePosition) {
    std::string bytes = Builder(true).longElement(0x7FE0, 0x0010, "OW", le16({0x0102, 0x0304})).str();
    MemZubStream s(true);
    SFElementOBOW px(0x7FE0, 0x0010, vr::OW);
    // With deferral on, read keeps no bytes, only what it needs to find them again. loadFrame is
    // later given the stream to fetch them from, so the stream and its bytes must outlast the
    // read.
    ASSERT_TRUE(readAt(px, bytes, kExplicitBig, 0, s, true));
    EXPECT_EQ(px.getValue(0), nullptr);
    EXPECT_EQ(px.toString(nullptr, 0, false), "(rawdata)");
    util::SyncDataBuffer buffer;
    ASSERT_TRUE(px.loadFrame(buffer, s, 0));
    ASSERT_EQ(buffer.getCount(), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.getData()), 4),
              "\x01\x02\x03\x04"); // words swapped back
    // The value was read with no frame size and so is a single frame; index 1 is past the end and
    // must fail.
    EXPECT_FALSE(px.loadFrame(buffer, s, 1));
    EXPECT_THROW(written(px, true), std::logic_error); // never a length without its bytes
}

TEST(BulkElementTest, GettersAcrossFragments) {
    SFElementOBOW ob(0x0042, 0x0011, vr::OB);
    std::string v = le16({1, 2, 3, 4});
    ob.setValue(v.data(), 8);
    // The second group of four bytes is 03 00 04 00, which reads as 0x00040003. Index 2 would
    // start at byte 8, the end of the value, and gives 0.
    EXPECT_EQ(ob.getULong(1), 0x00040003u);
    EXPECT_EQ(ob.getULong(2), 0u);
    ob.addFragment("xy", 2);
    EXPECT_EQ(ob.getLength(-1), 10u);
    // Fragments are joined by a backslash, and the text of each ends at its first NUL: of the
    // first one, 01 00 02 00 and so on, only the byte 01 is shown.
    EXPECT_EQ(ob.toString(nullptr, 0, false), std::string("\x01", 1) + "\\xy");
}

TEST(BulkElementTest, ValuesAroundTheInlineSizeKeepTheirBytes) {
    // A fragment keeps a short value inside itself and a longer one on the heap: one element
    // goes from either to the other, and a copy, a read and a byte-swapped read of each size
    // keep the bytes.
    const std::size_t lengths[] = {2, 8, 10, 300, 4, 8, 302, 6};
    SFElementOBOW ob(0x0042, 0x0011, vr::OB);
    for (const std::size_t n : lengths) {
        std::string value(n, '\0');
        for (std::size_t i = 0; i < n; ++i) {
            // Neighbouring bytes differ by 7, so a shift or a missing swap shows up, and adding n
            // makes the pattern differ between sizes.
            value[i] = static_cast<char>(i * 7 + n);
        }
        // The length is passed explicitly because the pattern can contain zero bytes: for n = 300,
        // byte 140 is 140 * 7 + 300 = 1280, which is 0 once cut to a char.
        const auto bytesOf = [n](const SFElementBase& e) {
            return std::string(reinterpret_cast<const char*>(e.getValue(0)), n);
        };
        ob.setValue(value.data(), static_cast<std::uint32_t>(n));
        ASSERT_EQ(ob.getLength(0), n);
        EXPECT_EQ(bytesOf(ob), value) << n;
        const auto copy = ob.clone(false);
        // Equal bytes are not enough: a copy that shared the storage would be left pointing at
        // freed or changed memory once the original was edited.
        EXPECT_NE(copy->getValue(0), ob.getValue(0)) << n;
        EXPECT_EQ(bytesOf(*copy), value) << n;

        // The expected result of a big-endian read, with the two bytes of each 16-bit word
        // exchanged. All the lengths are even, so no byte is left without a partner.
        std::string swapped = value;
        for (std::size_t i = 0; i + 1 < n; i += 2) {
            std::swap(swapped[i], swapped[i + 1]);
        }
        for (const bool big : {false, true}) {
            MemZubStream s(big);
            SFElementOBOW ow(0x0042, 0x0011, vr::OW);
            ASSERT_TRUE(readAt(ow, Builder(big).longElement(0x0042, 0x0011, "OW", value).str(),
                               big ? kExplicitBig : kExplicitLittle, 0, s))
                << n;
            ASSERT_EQ(ow.getLength(0), n);
            EXPECT_EQ(bytesOf(ow), big ? swapped : value) << n << (big ? " big-endian" : "");
        }
    }
    ob.releaseFrames(); // not pixel data: kept
    EXPECT_EQ(ob.getLength(0), 6u);
    SFElementOBOW px(0x7FE0, 0x0010, vr::OB);
    px.addFragment("ab", 2);
    px.releaseFrames();
    EXPECT_EQ(px.getValue(0), nullptr);
}

TEST(BulkElementTest, WriteValueToFiles) {
    kytest::TempDir dir;
    SFElementOBOW ob(0x7FE0, 0x0010, vr::OB);
    ob.addFragment("ab", 2);
    // The empty fragment still takes up index 1, so "cd" is found at index 2. It adds nothing when
    // all fragments are written with -1, and asking for it alone fails without creating a file.
    ob.addFragment(nullptr, 0);
    ob.addFragment("cd", 2);
    EXPECT_TRUE(ob.writeValue(dir.file("all"), -1));
    EXPECT_EQ(kytest::readFile(dir.file("all")), "abcd");
    EXPECT_TRUE(ob.writeValue(dir.file("two"), 2));
    EXPECT_EQ(kytest::readFile(dir.file("two")), "cd");
    EXPECT_FALSE(ob.writeValue(dir.file("empty"), 1));
    EXPECT_FALSE(ob.writeValue(dir.file("none/x"), -1));
    // The value may be a patient's document: private from the first byte, and a failed write
    // leaves the old file whole with no temporary beside it.
    EXPECT_EQ(kytest::fileMode(dir.file("all")), 0600u);
    // An element without a value has nothing to write. The call is aimed at an existing file on
    // purpose, to show that the file is not truncated before the failure is noticed.
    const SFElementOBOW empty(0x0042, 0x0011, vr::OB);
    EXPECT_FALSE(empty.writeValue(dir.file("all"), -1));
    EXPECT_EQ(kytest::readFile(dir.file("all")), "abcd");
    EXPECT_EQ(kytest::namesIn(dir.path()), (std::vector<std::string>{"all", "two"}));
}

TEST(UnknownElementTest, ImplicitUnknownAndUnknownExplicitVR) {
    MemZubStream s;
    SFElementUN un(0x0009, 0x1001, 0);
    ASSERT_TRUE(
        readAt(un, Builder().implicitElement(0x0009, 0x1001, le16({1, 2, 3})).str(), kImplicitLittle, 0, s));
    // The element came without a VR, so its bytes are kept raw and only interpreted by the VR the
    // caller names; as US the six bytes are three numbers.
    EXPECT_EQ(un.getStringAs(vr::US, nullptr), "1\\2\\3");

    // A VR unknown here is read with the long header, whatever its letters.
    SFElementUN xx(0x0009, 0x1002, vr::code('X', 'X'));
    std::string bytes = Builder()
                            .longElement(0x0009, 0x1002, "XX", "12345678")
                            .shortElement(0x0010, 0x0010, "PN", "AB")
                            .str();
    ASSERT_TRUE(readAt(xx, bytes, kExplicitLittle, 0, s));
    EXPECT_EQ(xx.getLength(0), 8u);
    // The long header takes 12 bytes and the value 8, so the stream stands exactly on the tag of
    // the PN element that follows.
    EXPECT_EQ(s.getPosition(), 20u);
}

TEST(UnknownElementTest, UndefinedLengthHoldsImplicitItems) {
    // The item's content is implicit although the stream around it is explicit. Its element has no
    // VR, so the dictionary given to read has to supply one; readAt passes no dictionary, which is
    // why this test positions the stream itself.
    std::string item = Builder().implicitElement(0x0008, 0x0100, "CODE").str();
    std::string bytes = Builder()
                            .tag(0x0009, 0x1003)
                            .raw("UN")
                            .u16(0)
                            .u32(0xFFFFFFFF)
                            .tag(0xFFFE, 0xE000)
                            .u32(static_cast<std::uint32_t>(item.size()))
                            .raw(item)
                            .tag(0xFFFE, 0xE0DD)
                            .u32(0)
                            .str();
    MemZubStream s;
    SFElementUN un(0x0009, 0x1003, vr::UN);
    CTagDic dic;
    ASSERT_TRUE(dic.loadResource(CTagDic::kBuiltInId));
    dicombytes::view(s, bytes);
    s.seek(6, 0);
    ASSERT_TRUE(un.read(s, {.dictionary = &dic, .encoding = kExplicitLittle}, 0));
    ASSERT_NE(un.getItems(), nullptr);
    ASSERT_EQ(un.getItems()->size(), 1u);
    EXPECT_EQ((*un.getItems())[0]->getString(0x0008, 0x0100), "CODE");
    EXPECT_EQ(s.getPosition(), bytes.size());
}

TEST(UnknownElementTest, ValidationAndEmptyWrite) {
    CTagDic dic;
    ASSERT_TRUE(dic.loadResource(CTagDic::kBuiltInId));
    struct Case {
        std::uint16_t group;
        SFFault code;
    };
    // An even group is reported when it holds an element of VR UN, and an odd, private one is not.
    // Group 0x0004 is even but exempt, so the check is more than a test of parity.
    for (const Case& c :
         {Case{0x0010, SFFault::UNInStandardGroup}, Case{0x0009, kNoFault}, Case{0x0004, kNoFault}}) {
        SFElementUN un(c.group, 0x1000, vr::UN);
        SFErrorList errors;
        EXPECT_EQ(un.validate(&errors, &dic, nullptr), c.code == kNoFault);
        EXPECT_EQ(errors.empty() ? kNoFault : errors[0].code, c.code);
    }
    // This class keeps the VR code it was made with and writes it back, so an empty OD element
    // gets the OD letters, the long header and a length of 0.
    SFElementUN empty(0x0009, 0x1000, vr::code('O', 'D'));
    EXPECT_EQ(written(empty, true), Builder().longElement(0x0009, 0x1000, "OD", "").str());
}

TEST(UnknownElementTest, TakesOnAPlainVR) {
    MemZubStream s;
    SFElementUN un(0x0009, 0x1001, 0);
    ASSERT_TRUE(readAt(un, Builder().implicitElement(0x0009, 0x1001, "AB").str(), kImplicitLittle, 0, s));
    // Giving the unknown element a plain VR hands its bytes to a typed value. From then on it is
    // written like an ordinary LO element, with the short header in place of the long one.
    un.setVR(0x0009, 0x1001, vr::LO);
    ASSERT_NE(un.getTypedValue(), nullptr);
    EXPECT_EQ(written(un, true), Builder().shortElement(0x0009, 0x1001, "LO", "AB").str());
}

TEST(SequenceTest, LengthFormsAndItems) {
    struct Case {
        const char* name;
        std::string value; // after the header
        int items;
    };
    // This element takes 10 bytes: an 8-byte short header and "AB". An undefined-length item adds
    // 8 for its header and 8 for its delimiter, so the two items in the defined sequence take 2 *
    // 26 = 52 bytes.
    std::string item = Builder().shortElement(0x0008, 0x0100, "SH", "AB").str();
    const Case cases[] = {
        {"defined empty", Builder().u32(0).str(), 0},
        {"undefined empty", Builder().u32(0xFFFFFFFF).tag(0xFFFE, 0xE0DD).u32(0).str(), 0},
        {"undefined items in a defined sequence",
         Builder()
             .u32(2 * (16 + static_cast<std::uint32_t>(item.size())))
             .tag(0xFFFE, 0xE000)
             .u32(0xFFFFFFFF)
             .raw(item)
             .tag(0xFFFE, 0xE00D)
             .u32(0)
             .tag(0xFFFE, 0xE000)
             .u32(0xFFFFFFFF)
             .raw(item)
             .tag(0xFFFE, 0xE00D)
             .u32(0)
             .str(),
         2},
        {"empty item", Builder().u32(0xFFFFFFFF).tag(0xFFFE, 0xE000).u32(0).tag(0xFFFE, 0xE0DD).u32(0).str(),
         1},
    };
    for (const auto& c : cases) {
        std::string bytes = Builder().tag(0x0008, 0x1140).raw("SQ").u16(0).raw(c.value).str();
        MemZubStream s;
        SFElementSQ sq(0x0008, 0x1140, vr::SQ);
        ASSERT_TRUE(readAt(sq, bytes, kExplicitLittle, 0, s)) << c.name;
        EXPECT_EQ(sq.getItemCount(), c.items) << c.name;
        // Ending exactly at the last byte proves that the item and sequence delimiters were
        // consumed; otherwise the next element would be read from the middle of one.
        EXPECT_EQ(s.getPosition(), bytes.size()) << c.name;
    }
    SFElementSQ sq(0x0008, 0x1140, vr::SQ);
    sq.addItem()->setString(0x0008, 0x0100, "SH", "AB");
    // Unlike getLength, where -1 means everything, an item index of -1 has no special meaning and
    // gives null like any other index out of range.
    EXPECT_EQ(sq.getItemAt(-1), nullptr);
    EXPECT_EQ(sq.getItemAt(1), nullptr);
    // Written back with defined lengths.
    EXPECT_EQ(written(sq, true), Builder()
                                     .tag(0x0008, 0x1140)
                                     .raw("SQ")
                                     .u16(0)
                                     .u32(8 + 10)
                                     .tag(0xFFFE, 0xE000)
                                     .u32(10)
                                     .raw(item)
                                     .str());
}

TEST(SequenceTest, BigEndianItemInALittleEndianStreamIsReadBySwapping) {
    std::string item = Builder(true).shortElement(0x0008, 0x0100, "SH", "AB").str();
    // Only the item's length and content are big-endian; the tags around them stay little-endian.
    // The length 10 is stored as 00 00 00 0A, which read without swapping would be 167772160, far
    // more than the stream holds.
    std::string bytes = Builder()
                            .tag(0x0008, 0x1140)
                            .raw("SQ")
                            .u16(0)
                            .u32(0xFFFFFFFF)
                            .tag(0xFFFE, 0xE000)
                            .raw(Builder(true).u32(static_cast<std::uint32_t>(item.size())).str())
                            .raw(item)
                            .tag(0xFFFE, 0xE0DD)
                            .u32(0)
                            .shortElement(0x0010, 0x0010, "PN", "XY")
                            .str();
    CTagDic dic;
    ASSERT_TRUE(dic.loadResource(CTagDic::kBuiltInId));
    MemZubStream s;
    dicombytes::view(s, bytes);
    SFElementSet set;
    ASSERT_TRUE(set.parse(s, {.dictionary = &dic, .encoding = kExplicitLittle}, bytes.size()));
    EXPECT_EQ(set.getSequenceItem(0x0008, 0x1140, 0)->getString(0x0008, 0x0100), "AB");
    EXPECT_EQ(set.getString(0x0010, 0x0010), "XY");
    // The swap turned on for the item must be undone after it. The PN element behind the sequence
    // depends on that, and so does any later use of the stream.
    EXPECT_FALSE(s.getSwap());
}

TEST(GroupTest, OrderDuplicatesAndFactory) {
    SFElementGroup g(0x0010);
    SFErrorList errors;
    auto make = [&](std::uint16_t e, const char* v) {
        auto el = g.createElement(e, vr::LO);
        el->setValue(v, 2);
        return el;
    };
    // Adding 0x0020 before 0x0010 records an order fault, yet the group still keeps its elements
    // sorted. The second 0x0010 replaces the first, so "N2" remains, and it is reported as a
    // duplicate without a further order fault.
    g.addElement(make(0x0020, "ID"), {.errors = &errors});
    g.addElement(make(0x0010, "NM"), {.errors = &errors});
    g.addElement(make(0x0010, "N2"), {.errors = &errors});
    ASSERT_EQ(g.getElementCount(), 2u);
    EXPECT_EQ(g.getElementAt(0)->element(), 0x0010);
    EXPECT_EQ(g.getElementAt(0)->toString(nullptr, 0, false), "N2");
    EXPECT_EQ(g.getLastElement(), 0x0020);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].code, SFFault::ElementOrder);
    EXPECT_EQ(errors[1].code, SFFault::DuplicateElement);
    // A missing VR, an unrecognised one and UN itself all lead to the unknown element class, so
    // createElement returns a usable element even for a code it does not know.
    for (std::uint16_t v : {std::uint16_t(0), vr::code('X', 'X'), vr::UN}) {
        EXPECT_NE(dynamic_cast<SFElementUN*>(g.createElement(1, v).get()), nullptr);
    }
    EXPECT_NE(dynamic_cast<SFElementOBOW*>(g.createElement(1, vr::OD).get()), nullptr);
    EXPECT_NE(dynamic_cast<SFElementOBOW*>(g.createElement(1, vr::UC).get()), nullptr);
    EXPECT_NE(dynamic_cast<SFElement*>(g.createElement(1, vr::UV).get()), nullptr);
    SFElementGroup empty(0x0011);
    MemZubStream s;
    // A group without elements writes no bytes at all.
    empty.write(s, true, true, false);
    EXPECT_EQ(s.getLength(), 0u);
}

TEST(GroupTest, DirectoryRecordOffsetPointsAtTheFirstItem) {
    SFElementSet set;
    // Any value other than 0 marks the offset as one to be filled in. Writing the groups replaces
    // this 1 in the set itself, which is why it can be read back from there afterwards.
    set.setULong(0x0004, 0x1200, "UL", 1);
    set.setUShort(0x0004, 0x1212, "US", 0);
    set.createSequence(0x0004, 0x1220)->addItem()->setString(0x0004, 0x1430, "CS", "PATIENT");
    MemZubStream s;
    // These bytes make the stream position differ from the position within the data set, which
    // shows that the offset is counted from the start of the stream.
    s.writeFill(10, 0);
    set.writeGroups(s, kExplicitLittle, false, false);
    // 10 bytes before, (0004,1200) 12, (0004,1212) 10, the sequence header 12, the item header 8.
    EXPECT_EQ(set.getULong(0x0004, 0x1200), 10u + 12 + 10 + 12);
    // A zero offset is left alone, even though the sequence still has an item it could point at.
    set.setULong(0x0004, 0x1200, "UL", 0);
    set.writeGroups(s, kExplicitLittle, false, false);
    EXPECT_EQ(set.getULong(0x0004, 0x1200), 0u);
}

// Element memory is kept per thread: elements of every class made on one thread and freed on
// another, after the first has ended, keep their values and go back without a fault (the
// sanitizer run checks the memory itself).
TEST(GroupTest, ElementsOutliveTheThreadThatMadeThem) {
    std::vector<std::unique_ptr<SFElementGroup>> groups;
    std::thread maker([&groups] {
        for (std::uint16_t g = 0x0008; g < 0x0010; g += 2) {
            auto group = std::make_unique<SFElementGroup>(g);
            for (std::uint16_t n = 1; n <= 40; ++n) {
                // Cycling through four VRs makes each group hold elements of all four classes, and
                // value lengths from 1 to 40 bytes cover both short and longer values.
                const std::uint16_t vrs[] = {vr::LO, vr::OB, vr::SQ, vr::UN};
                group->insertElement(group->createElement(n, vrs[n % 4]));
                const std::string value(n, static_cast<char>('a' + n % 26));
                group->setElementValue(n, vrs[n % 4], value.data(), static_cast<std::uint32_t>(value.size()));
            }
            groups.push_back(std::move(group));
        }
    });
    // The join has to come before the groups are read: it hands them over without a race, and it
    // ends the thread whose memory the elements came from.
    maker.join();
    for (const auto& group : groups) {
        ASSERT_EQ(group->getElementCount(), 40u);
        // Number 21 is an OB element (21 % 4 is 1) holding 21 times the letter 'a' + 21, which is
        // 'v'.
        const SFElementBase* e = group->findElement(21);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(e->getValue(0)), e->getLength(0)),
                  std::string(21, 'v'));
    }
    // The elements are destroyed here, on a thread that did not make them.
    groups.clear();
    // This thread's kept memory serves new elements as before.
    auto again = std::make_unique<SFElementGroup>(0x0010);
    again->setElementValue(0x0010, vr::PN, "A^B", 3);
    EXPECT_EQ(again->findElement(0x0010)->getLength(0), 3u);
}

} // namespace
