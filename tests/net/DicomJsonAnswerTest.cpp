// The DICOM JSON reader of QIDO-RS answers against Python's json reading the same bodies: the
// values of each attribute's "Value" as text (numbers as written, null as empty), person-name
// groups, first keys winning, and the bodies both refuse.
#include "net/DicomJsonAnswer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "harness/DicomJsonAnswerHarness.h"
#include "support/TestSupport.h"

namespace {

// Python's reading of a body in the reader's terms: per item the attributes (first key wins),
// per attribute the texts of its values and each value's person-name groups.
constexpr const char* kPythonReading = R"(import json
def first_wins(pairs):
    d = {}
    for k, v in pairs:
        d.setdefault(k, v)
    return d
def text(v):
    if v is None: return ''
    if v is True: return 'true'
    if v is False: return 'false'
    return v if isinstance(v, str) else ''
def groups(v):
    if not isinstance(v, dict): return {}
    return {g: text(v[g]) for g in ('Alphabetic', 'Ideographic', 'Phonetic') if g in v}
def values(a):
    if not isinstance(a, dict) or 'Value' not in a: return []
    v = a['Value']
    v = list(v.values()) if isinstance(v, dict) else v if isinstance(v, list) else []
    return [[text(x), groups(x)] for x in v]
def items(doc):
    doc = list(doc.values()) if isinstance(doc, dict) else doc if isinstance(doc, list) else []
    return [[[t, values(a)] for t, a in i.items()] if isinstance(i, dict) else [] for i in doc]
try:
    out = json.dumps(items(json.loads(b, object_pairs_hook=first_wins, parse_float=str, parse_int=str)))
except ValueError:
    out = 'error'
)";

const char* const kGroupNames[] = {"Alphabetic", "Ideographic", "Phonetic"};

/// Our reading of the body in the same form.
nlohmann::json ourReading(const std::string& body) {
    const DicomJsonAnswer answer(body);
    nlohmann::json items = nlohmann::json::array();
    for (std::size_t i = 0; i < answer.size(); ++i) {
        const DicomJsonItem item = answer[i];
        nlohmann::json attributes = nlohmann::json::array();
        for (const DicomJsonAttribute& attribute : item.attributes()) {
            if (item.find(attribute.tag) != &attribute)
                continue; // a later duplicate of a key
            nlohmann::json values = nlohmann::json::array();
            for (const DicomJsonValue& value : item.values(attribute.tag)) {
                nlohmann::json groups = nlohmann::json::object();
                for (int g = 0; g < DicomJsonValue::kGroupCount; ++g)
                    if (value.hasGroup(static_cast<DicomJsonValue::Group>(g)))
                        groups[kGroupNames[g]] = std::string(value.groups[g]);
                values.push_back({std::string(value.text), groups});
            }
            attributes.push_back({std::string(attribute.tag), values});
        }
        items.push_back(attributes);
    }
    return items;
}

} // namespace

TEST(DicomJsonAnswerTest, ReadsWhatPythonReadsFromTrickyBodies) {
    const std::vector<std::string> bodies = {
        // escapes, \u escapes with a surrogate pair, a NUL, a key written with an escape
        R"([{"00100020":{"vr":"LO","Value":["a\"b\\c\/d\b\f\n\r\t\u00e9\u0000z"]},)"
        R"("0010\u00310010":{"Value":["\ud83d\ude00 \u5c71"]}}])",
        // DS and IS numbers keep their digits, big ones included
        R"([{"00101020":{"vr":"DS","Value":[1.50,-0,1e2,2.5E-3,12345678901234567890123,0.1]},)"
        R"("00201206":{"vr":"IS","Value":[3]},"00201208":{"vr":"IS","Value":[-12]}}])",
        // nulls: a null value, a null Value, a null group
        R"([{"00080050":{"vr":"SH","Value":[null,"x"]},"00080020":{"vr":"DA","Value":null},)"
        R"("00100010":{"vr":"PN","Value":[{"Alphabetic":null,"Ideographic":"I"}]}}])",
        // empty Value arrays, no Value, an empty attribute, InlineBinary and BulkDataURI
        R"([{"00080020":{"vr":"DA","Value":[]},"00080030":{"vr":"TM"},"00080050":{},)"
        R"("554110A1":{"vr":"OB","InlineBinary":"AAEC"},"7FE00010":{"vr":"OW","BulkDataURI":"http://h/b"}}])",
        // nested sequences, with an attribute after them
        R"([{"00081032":{"vr":"SQ","Value":[{"00080100":{"vr":"SH","Value":["X"]},)"
        R"("00081032":{"vr":"SQ","Value":[{"00080104":{"Value":[[1,{"a":[]}]]}}]}}]},)"
        R"("00100020":{"vr":"LO","Value":["after"]}}])",
        // several person names, repeated groups and keys: the first one wins
        R"([{"00100010":{"vr":"PN","Value":[{"Alphabetic":"A^B"},{"Ideographic":"\u5c71^\u7530",)"
        R"("Phonetic":"P","Alphabetic":"first","Alphabetic":"second"}]},)"
        R"("00100020":{"vr":"LO"},"00100020":{"vr":"LO","Value":["later"]},)"
        R"("00080061":{"vr":"CS","Value":["CT"],"Value":["MR"]}}])",
        // items that are no objects, values of other kinds, blanks everywhere
        " [ 1 , \"x\" , [ ] , true , null , { \"00100020\" : { \"Value\" : [ 1.5 , true , false ] } } ] \n",
        // a Value written as an object, or as a single value
        R"([{"00080050":{"Value":{"x":"a","y":2}},"00080020":{"Value":"20240101"}}])",
        // a top-level object, an empty array, a scalar
        R"({"k":{"00100020":{"Value":["P1"]}}})",
        "[]",
        "5",
        "\"text\"",
    };
    const std::vector<std::string> python = kytest::pythonForEach(kPythonReading, bodies);
    ASSERT_EQ(python.size(), bodies.size());
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        ASSERT_NE(python[i], "error") << bodies[i];
        nlohmann::json ours;
        ASSERT_NO_THROW(ours = ourReading(bodies[i])) << bodies[i];
        EXPECT_EQ(ours, nlohmann::json::parse(python[i])) << bodies[i];
    }
}

TEST(DicomJsonAnswerTest, RefusesWhatPythonRefuses) {
    const std::vector<std::string> bodies = {
        "", "[", R"([{"00100020":{"Value":["x"]}})", "[1,]", "[01]", "[1.]", "[-]", "[.5]", "[1e]", "[tru]",
        "[nul]", "[] x", "[1] [2]", R"([{"a" 1}])", R"([{"a":1,}])", R"([{1:2}])",
        // faults inside values that no reader asks for
        R"([{"00100020":{"Value":["x"]},"00080005":{"vr":"CS","Value":[tru]}}])",
        R"([{"00100020":{"Value":["x"],"vr":"L\q"}}])",
        R"([{"00081032":{"vr":"SQ","Value":[{"a":[1,2}]}]}}])", R"([{"00100020":{"Value":[1.2.3]}}])",
        "[\"\xff\"]",
        "[\"a\tb\"]", // a control character inside a string
    };
    const std::vector<std::string> python = kytest::pythonForEach(kPythonReading, bodies);
    ASSERT_EQ(python.size(), bodies.size());
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        EXPECT_EQ(python[i], "error") << bodies[i];
        EXPECT_THROW(DicomJsonAnswer answer(bodies[i]), std::runtime_error) << bodies[i];
    }
    // Python lets these through; the property tree refused them, and so does the reader.
    for (const std::string& body : {std::string("[NaN]"), std::string("[Infinity]"),
                                    std::string(R"(["\ud83d"])"), std::string(R"(["\ude00x"])")})
        EXPECT_THROW(DicomJsonAnswer answer(body), std::runtime_error) << body;
}

TEST(DicomJsonAnswerTest, NestedAnswersKeepTheirOwnTexts) {
    // A series answer is still being read while its instances' answers come and go.
    const DicomJsonAnswer outer(R"([{"0020000E":{"Value":["1.2.3"]}},{"0020000E":{"Value":["1.2.4"]}}])");
    for (int round = 0; round < 3; ++round) {
        const DicomJsonAnswer inner(R"([{"00080018":{"Value":["9.9.)" + std::to_string(round) + R"("]}}])");
        ASSERT_EQ(inner.size(), 1u);
        EXPECT_EQ(inner[0].first("00080018")->text, "9.9." + std::to_string(round));
    }
    ASSERT_EQ(outer.size(), 2u);
    EXPECT_EQ(outer[0].first("0020000E")->text, "1.2.3");
    EXPECT_EQ(outer[1].first("0020000E")->text, "1.2.4");
    EXPECT_EQ(outer[1].first("00080018"), nullptr);
}

namespace {

/// A study holding its attribute "sequences" levels of nested sequence items deep.
std::string nestedSequences(int levels) {
    std::string body = "[";
    for (int i = 0; i < levels; ++i)
        body += R"({"00081032":{"vr":"SQ","Value":[)";
    body += R"({"00100020":{"vr":"LO","Value":["deep"]}})";
    for (int i = 0; i < levels; ++i)
        body += "]}}";
    return body + "]";
}

std::string refusal(const std::string& body, const DicomJsonBounds& bounds = {}) {
    try {
        const DicomJsonAnswer answer(body, bounds);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return {};
}

} // namespace

// The reader recurses per level: answers nested past what a data set can hold are refused
// where they are read, and what a data set can hold still reads.
TEST(DicomJsonAnswerTest, DeepAnswersAreRefusedAndDataSetDepthsRead) {
    constexpr int kDeep = 1000000;
    const std::string deepName = R"([{"00100010":{"vr":"PN","Value":[{"Alphabetic":)" +
                                 std::string(kDeep, '[') + std::string(kDeep, ']') + "}]}}]";
    const std::string bodies[] = {std::string(kDeep, '[') + std::string(kDeep, ']'), deepName,
                                  nestedSequences(100000), nestedSequences(70)};
    for (const std::string& body : bodies)
        EXPECT_EQ(refusal(body), "The answer nests deeper than 200 levels; it was not read further.")
            << body.substr(0, 60);
    EXPECT_EQ(refusal(std::string(200, '[') + std::string(200, ']')), "");
    const DicomJsonAnswer deepest(nestedSequences(64));
    ASSERT_EQ(deepest.size(), 1u);
    EXPECT_NE(deepest[0].find("00081032"), nullptr);
}

// An answer's bytes do not bound what it becomes: the records and the lists they take are
// bounded themselves.
TEST(DicomJsonAnswerTest, RecordsAndTheirListsAreBounded) {
    const auto studies = [](int count) {
        std::string body = "[";
        for (int i = 0; i < count; ++i)
            body += std::string(i ? "," : "") + R"({"0020000D":{"Value":["1"]}})";
        return body + "]";
    };
    DicomJsonBounds bounds;
    bounds.maxItems = 1000;
    EXPECT_EQ(refusal(studies(1000), bounds), "");
    EXPECT_EQ(refusal(studies(1001), bounds),
              "The answer holds more than 1000 records; it was not read further.");
    // Values of two bytes each take records of many.
    std::string values = R"([{"00200032":{"Value":[1)";
    for (int i = 0; i < 100000; ++i)
        values += ",1";
    values += "]}}]";
    bounds.maxListBytes = 1 << 20;
    EXPECT_EQ(refusal(values, bounds),
              "The answer's values take more than 1048576 bytes; it was not read further.");
    bounds.maxListBytes = 64 << 20;
    EXPECT_EQ(refusal(values, bounds), "");
}

// The fuzz target's checks, on the answers that once ended the client and on plain ones.
TEST(DicomJsonAnswerFuzzChecks, HoldOnDeepAndPlainAnswers) {
    const std::string bodies[] = {
        std::string(1000000, '[') + std::string(1000000, ']'),
        nestedSequences(100000),
        nestedSequences(64),
        R"([{"0020000D":{"vr":"UI","Value":["1.2.3"]},"00100010":{"vr":"PN","Value":[{"Alphabetic":"A^B"}]}}])",
        "[1,\"x\",{}]",
        "[",
    };
    for (const std::string& body : bodies)
        EXPECT_EQ(fuzzharness::runDicomJsonAnswerInput(reinterpret_cast<const std::uint8_t*>(body.data()),
                                                       body.size()),
                  0)
            << body.substr(0, 60);
}
