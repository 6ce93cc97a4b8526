// The meta header read where its bytes lie in memory against the same read through a stream
// that hands out every field by a call: the same fields, positions, texts and data set, whole
// or cut anywhere.
#include <gtest/gtest.h>

#include <string>

#include "DicomBytes.h"
#include "dicom/SFDicomFile.h"
#include "dicom/SFError.h"
#include "dicom/VR.h"
#include "support/DicomFixtures.h"

namespace meta_in_place_test {

using dicombytes::Builder;
using dicombytes::CallStream;

void describeGroup(const SFElementGroup& group, std::string& out) {
    for (std::size_t i = 0; i < group.getElementCount(); ++i) {
        const SFElementBase* e = group.getElementAt(i);
        out += std::to_string(e->group()) + "," + std::to_string(e->element()) + " " + vr::toText(e->vr()) +
               " @" + std::to_string(e->startPosition()) + "-" + std::to_string(e->endPosition()) + " [" +
               e->toString(nullptr, 0, false) + "]\n";
    }
}

std::string describe(bool ok, const SFDicomFile& file, const SFErrorList& errors) {
    std::string out = ok ? "read\n" : "failed: " + file.getLastError() + "\n";
    for (std::string_view text : {file.getTransferSyntaxUID(), file.getMediaStorageSOPClassUID(),
                                  file.getMediaStorageSOPInstanceUID(), file.getImplementationClassUID(),
                                  file.getImplementationVersionName()}) {
        out += "text [" + std::string(text) + "]\n";
    }
    if (const SFElementGroup* meta = file.getMetaGroup()) {
        describeGroup(*meta, out);
    }
    for (std::size_t g = 0; g < file.getGroupCount(); ++g) {
        describeGroup(*file.getGroupAt(g), out);
    }
    out += "faults " + std::to_string(errors.size()) + "\n";
    return out;
}

std::pair<std::string, std::string> bothWays(const std::string& bytes) {
    SFDicomFile inPlace(dicomfix::dictionary());
    SFDicomFile called(dicomfix::dictionary());
    SFErrorList inPlaceErrors, calledErrors;
    MemZubStream memory;
    dicombytes::view(memory, bytes);
    const bool inPlaceOk = inPlace.read(memory, bytes.size(), false, "", nullptr, &inPlaceErrors);
    CallStream calls(bytes);
    const bool calledOk = called.read(calls, bytes.size(), false, "", nullptr, &calledErrors);
    return {describe(inPlaceOk, inPlace, inPlaceErrors), describe(calledOk, called, calledErrors)};
}

/// A file whose meta header holds what the read in place takes (short fields, a UID past an
/// element's inline room) and what it leaves to the general read (the version bytes' OB, a field
/// of an unknown VR, one out of order), followed by a data set.
std::string file() {
    Builder meta;
    meta.shortElement(0x0002, 0x0000, "UL", std::string("\x9a\x00\x00\x00", 4))
        .longElement(0x0002, 0x0001, "OB", std::string("\x00\x01", 2))
        .shortElement(0x0002, 0x0002, "UI", std::string("1.2.840.10008.5.1.4.1.1.2\0", 26))
        .shortElement(0x0002, 0x0003, "UI", "1.2.392.200036.9116.2.6.1.48.1214245415.1234567890.123456")
        .shortElement(0x0002, 0x0010, "UI", std::string("1.2.840.10008.1.2.1\0", 20))
        .shortElement(0x0002, 0x0013, "SH", "KY_1.0")
        .shortElement(0x0002, 0x0012, "UI", "1.2.3.4")
        .tag(0x0002, 0x0100)
        .raw("QQ")
        .u16(0)
        .u32(2)
        .raw("ab");
    return std::string(128, '\0') + "DICM" + meta.str() +
           Builder()
               .shortElement(0x0008, 0x0016, "UI", std::string("1.2.840.10008.5.1.4.1.1.2\0", 26))
               .shortElement(0x0008, 0x0060, "CS", "CT")
               .str();
}

TEST(MetaInPlaceTest, AgreesWithTheReadThroughCallsWholeAndCutAnywhere) {
    const std::string bytes = file();
    const auto [whole, wholeByCalls] = bothWays(bytes);
    EXPECT_EQ(whole, wholeByCalls);
    // The fixture reaches what it is for: the texts, the general read's fields and the data set.
    for (const char* line :
         {"text [1.2.840.10008.1.2.1]", "text [KY_1.0]", "2,1 OB", "2,256 ", "2,18 UI", "8,96 CS"}) {
        EXPECT_NE(whole.find(line), std::string::npos) << line << " in\n" << whole;
    }
    for (std::size_t n = 132; n < bytes.size(); ++n) {
        const auto [inPlace, byCalls] = bothWays(bytes.substr(0, n));
        ASSERT_EQ(inPlace, byCalls) << "cut at " << n << " of " << bytes.size();
    }
}

} // namespace meta_in_place_test
