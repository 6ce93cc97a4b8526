// The C-FIND identifier of a search condition exactly as sent, read back by DCMTK's dcmdump in
// each encoding.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/streams/MemZubStream.h"
#include "dicom/SFDicomFile.h"
#include "dicom/SFElementSQ.h"
#include "net/QueryCondition.h"
#include "support/DcmDump.h"
#include "support/DicomFixtures.h"
#include "support/PeerSkip.h"
#include "support/TestSupport.h"

namespace {

/// The identifier written in the encoding (0 implicit little, 1 explicit little, 2 explicit
/// big endian), dumped by dcmdump reading the same encoding.
std::vector<dcmdump::Line> dumpAsSent(SFDicomFile& identifier, int encoding, const kytest::TempDir& dir,
                                      const std::vector<std::string>& extra = {}) {
    // The data set is written as bare elements, and the file name carries the encoding, so a later
    // call with the same encoding and directory overwrites the earlier file.
    MemZubStream out;
    // An EXPECT rather than an ASSERT, since the ASSERT macros cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(identifier.writeDataSet(out, encoding));
    const std::string path = dir.file("identifier" + std::to_string(encoding) + ".dcm");
    kytest::writeFile(path, std::string(reinterpret_cast<const char*>(out.getData()), out.getLength()));
    // Indexed by encoding, which must be 0, 1 or 2. The -f option reads a data set without file
    // meta information, so dcmdump has to be told the transfer syntax: -ti, -te or -tb.
    static const char* const kRead[] = {"-ti", "-te", "-tb"};
    std::vector<std::string> args = {"-f", kRead[encoding]};
    args.insert(args.end(), extra.begin(), extra.end());
    return dcmdump::parse(dcmdump::run(path, args));
}

// Gives the first line with this tag at exactly this depth, or null. Top-level elements are at
// depth 0 and those inside a sequence item at depth 2, so a nested tag cannot be mistaken for a
// top-level one. The pointer refers into lines and lasts no longer than they do.
const dcmdump::Line* find(const std::vector<dcmdump::Line>& lines, std::uint16_t group, std::uint16_t element,
                          int depth = 0) {
    for (const dcmdump::Line& line : lines) {
        if (line.group == group && line.element == element && line.depth == depth)
            return &line;
    }
    return nullptr;
}

/// The value as dcmdump prints it, brackets removed; "(no value)" for an empty one.
std::string value(const std::vector<dcmdump::Line>& lines, std::uint16_t group, std::uint16_t element,
                  int depth = 0) {
    const dcmdump::Line* line = find(lines, group, element, depth);
    // Kept apart from the text dcmdump prints for an empty value, so a key that was not sent
    // differs from one sent empty.
    if (line == nullptr)
        return "(absent)";
    std::string text = line->value;
    // The length test comes first because front() and back() need a string that is not empty.
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']')
        text = text.substr(1, text.size() - 2);
    // The padding of an odd length is part of the value as sent.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0'))
        text.pop_back();
    return text;
}

} // namespace

// Three encodings times five date pairs make fifteen identifiers, each written, dumped and
// compared with both the object and the expected values.
TEST(QueryConditionIdentifier, EveryKeyInEachEncoding) {
    if (!kytest::haveProgram("dcmdump"))
        KY_SKIP_WITHOUT_PEER("dcmdump is not installed");
    kytest::TempDir dir;
    // Equal dates shrink to a single date and an open end leaves its side of the hyphen empty.
    // With both dates invalid the key is still sent, but without a value.
    const struct {
        ConditionDate from;
        ConditionDate to;
        const char* date;
    } dates[] = {
        {ConditionDate::of(2024, 4, 1), ConditionDate::of(2024, 4, 1), "20240401"},
        {ConditionDate::of(2024, 4, 1), ConditionDate::of(2024, 4, 30), "20240401-20240430"},
        {ConditionDate::of(2024, 4, 1), {}, "20240401-"},
        {{}, ConditionDate::of(2024, 4, 30), "-20240430"},
        {{ConditionDate::Invalid, {}}, {ConditionDate::Invalid, {}}, "(no value available)"},
    };
    for (int encoding = 0; encoding < 3; ++encoding) {
        for (const auto& d : dates) {
            SFDicomFile identifier(dicomfix::dictionary());
            identifier.setString(0x0008, 0x0052, "CS", "STUDY");
            identifier.setString(0x0008, 0x0061, "CS", ""); // the peer's keys name one modality key
            QueryCondition condition;
            condition.studyInstanceUid = "1.2.3";
            condition.accessionNumber = "A9";
            condition.patientId = "P 1";
            condition.patientName = "YAMADA^TARO";
            condition.patientSex = "M";
            condition.studyDateFrom = d.from;
            condition.studyDateTo = d.to;
            // The backslash separates values in DICOM, so this asks for two modalities. The same
            // text is expected in 0008,0060 and in 0008,0061.
            condition.modality = "CT\\MR";
            condition.useConceptCode = true;
            condition.conceptCodeValue = "113000";
            condition.conceptCodeMeaning = "Of Interest";
            condition.setIdentifier(identifier);
            const std::vector<dcmdump::Line> lines = dumpAsSent(identifier, encoding, dir);
            const std::string where = std::to_string(encoding) + " " + d.date;
            ASSERT_FALSE(lines.empty()) << where;
            // The last argument is true for implicit VR, where the elements carry no VR on the
            // wire.
            EXPECT_EQ(dcmdump::compare(identifier, lines, encoding == 0), "") << where;
            EXPECT_EQ(value(lines, 0x0008, 0x0020), d.date) << where;
            EXPECT_EQ(find(lines, 0x0008, 0x0020)->vr, "DA") << where;
            EXPECT_EQ(value(lines, 0x0020, 0x000D), "1.2.3") << where;
            EXPECT_EQ(value(lines, 0x0008, 0x0050), "A9") << where;
            EXPECT_EQ(value(lines, 0x0010, 0x0020), "P 1") << where;
            EXPECT_EQ(value(lines, 0x0010, 0x0010), "YAMADA^TARO") << where;
            EXPECT_EQ(value(lines, 0x0010, 0x0040), "M") << where;
            EXPECT_EQ(value(lines, 0x0008, 0x0060), "CT\\MR") << where;
            EXPECT_EQ(value(lines, 0x0008, 0x0061), "CT\\MR") << where;
            EXPECT_EQ(find(lines, 0x0040, 0xA043)->vr, "SQ") << where;
            EXPECT_EQ(value(lines, 0x0008, 0x0100, 2), "113000") << where;
            // The condition sets just the code value and its meaning; the scheme DCM and the empty
            // version are filled in by setIdentifier.
            EXPECT_EQ(value(lines, 0x0008, 0x0102, 2), "DCM") << where;
            EXPECT_EQ(value(lines, 0x0008, 0x0103, 2), "(no value available)") << where;
            EXPECT_EQ(value(lines, 0x0008, 0x0104, 2), "Of Interest") << where;
            EXPECT_EQ(find(lines, 0x0008, 0x0104, 2)->vr, "LO") << where;
        }
    }
}

// The same condition is written into two identifiers with different character sets, so the name
// has to be encoded for the identifier and not for the condition.
TEST(QueryConditionIdentifier, JapaneseNameEncodedOnceInTheIdentifierCharacterSet) {
    if (!kytest::haveProgram("dcmdump"))
        KY_SKIP_WITHOUT_PEER("dcmdump is not installed");
    kytest::TempDir dir;
    const std::string name = "山田^太郎";
    QueryCondition condition;
    condition.patientName = name;

    SFDicomFile jis(dicomfix::dictionary());
    // The character set has to be in the identifier before setIdentifier runs. Its empty first
    // value stands for the default repertoire, and the second allows JIS X 0208 through escape
    // sequences.
    jis.setString(0x0008, 0x0005, "CS", "\\ISO 2022 IR 87");
    condition.setIdentifier(jis);
    // Python's codec supplies the expected bytes, including the escapes back to ASCII around the ^
    // between the name parts.
    const std::vector<std::string> expected =
        kytest::pythonForEach("out = b.decode('utf-8').encode('iso2022_jp').hex()", {name});
    EXPECT_EQ(kytest::toHex(jis.getTrimmedString(0x0010, 0x0010)), expected[0]);
    MemZubStream out;
    ASSERT_TRUE(jis.writeDataSet(out, 1));
    const std::string bytes(reinterpret_cast<const char*>(out.getData()), out.getLength());
    // Finding the very same bytes in the written data set shows that writing does not convert the
    // name a second time.
    EXPECT_NE(bytes.find(kytest::fromHex(expected[0])), std::string::npos) << "sent as encoded, once";

    SFDicomFile utf8(dicomfix::dictionary());
    utf8.setString(0x0008, 0x0005, "CS", "ISO_IR 192");
    condition.setIdentifier(utf8);
    // With +U8 dcmdump prints its output in UTF-8, so the value can be compared with the source
    // text directly.
    const std::vector<dcmdump::Line> lines = dumpAsSent(utf8, 1, dir, {"+U8"});
    EXPECT_EQ(value(lines, 0x0010, 0x0010), name);
}
