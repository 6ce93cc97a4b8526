/*
 * Runs the DICOMweb requester against a real Orthanc server and compares its answers with
 * independent sources: curl, the uploaded files and DCMTK's dcmdump. Three small CT slices are
 * built and uploaded once for the whole suite, and the tests then search, retrieve and read
 * metadata from that one study. The shared helper sends a request and waits for its end; a test
 * looks at the error first, then calls readResponse and reads the parts.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <set>
#include <string>
#include <vector>

#include "core/messages/Messages.h"
#include "server/ZubRequesterDicomWeb.h"
#include "support/OrthancServer.h"

namespace dicom_web_orthanc_test {

/// The failure texts these tests compare are the English ones.
class EnglishMessages : public ::testing::Environment {
public:
    void SetUp() override { util::loadMessageTable("en"); }
};
// The initializer registers the environment before main runs, and the variable exists just for
// that effect. GoogleTest takes ownership of the object, so nothing here deletes it.
[[maybe_unused]] ::testing::Environment* const kEnglish =
    ::testing::AddGlobalTestEnvironment(new EnglishMessages);

constexpr const char* kStudyUid = "2.25.311562876204950172245135577460931650501";
constexpr const char* kSeriesUid = "2.25.311562876204950172245135577460931650501.1";

// Counts from 1 below the series UID: index 0 gives a UID ending in .1.1, index 2 one ending in
// .1.3.
std::string instanceUid(int i) {
    return std::string(kSeriesUid) + "." + std::to_string(i + 1);
}

/// A small uncompressed CT slice made by DCMTK's dump2dcm.
std::string makeSlice(const kytest::TempDir& dir, int i) {
    const std::string pixels = dir.file("pixels" + std::to_string(i) + ".raw");
    std::string raw;
    for (int p = 0; p < 16 * 16; ++p) {
        // Keeps the value within the 12 bits that the header declares, and i * 100 makes the
        // slices differ. For p = 255 and i = 2 it is 1785 + 200 = 1985, or 0x07C1, stored low byte
        // first as C1 07.
        const int value = (p * 7 + i * 100) & 0x0FFF;
        raw += static_cast<char>(value & 0xFF);
        raw += static_cast<char>(value >> 8);
    }
    kytest::writeFile(pixels, raw);
    const std::string dump = dir.file("slice" + std::to_string(i) + ".dump");
    // The instance number and UID follow the index; study, series and patient are shared, so the
    // server files the slices as one series. The pixel element names the raw file, whose 16 x 16 x
    // 2 = 512 bytes match the rows, columns and bits allocated.
    kytest::writeFile(dump, "(0002,0010) UI =LittleEndianExplicit\n"
                            "(0008,0016) UI =CTImageStorage\n"
                            "(0008,0018) UI [" +
                                instanceUid(i) +
                                "]\n"
                                "(0008,0020) DA [20240104]\n"
                                "(0008,0060) CS [CT]\n"
                                "(0010,0010) PN [DICOMWEB^TEST]\n"
                                "(0010,0020) LO [DWPID1]\n"
                                "(0020,000d) UI [" +
                                std::string(kStudyUid) +
                                "]\n"
                                "(0020,000e) UI [" +
                                std::string(kSeriesUid) +
                                "]\n"
                                "(0020,0013) IS [" +
                                std::to_string(i + 1) +
                                "]\n"
                                "(0028,0002) US 1\n(0028,0004) CS [MONOCHROME2]\n"
                                "(0028,0010) US 16\n(0028,0011) US 16\n(0028,0100) US 16\n"
                                "(0028,0101) US 12\n(0028,0102) US 11\n(0028,0103) US 0\n"
                                "(7fe0,0010) OW =" +
                                pixels + "\n");
    const std::string file = dir.file("slice" + std::to_string(i) + ".dcm");
    // The option writes explicit VR little endian, which the transfer-syntax test relies on to get
    // the stored file back unchanged.
    const auto made = kytest::run({"dump2dcm", "--write-xfer-little", dump, file});
    if (made.exitCode != 0)
        throw std::runtime_error("dump2dcm failed: " + made.err);
    return file;
}

// Performs one request to its end. An empty transfer syntax leaves the accept type's own header in
// place. The error and the parts are for reading after wait has returned, which is why the
// requester is handed back only then.
std::unique_ptr<ZubRequesterDicomWeb> get(const std::string& url, int acceptType,
                                          const std::string& transferSyntax = {}) {
    auto requester = std::make_unique<ZubRequesterDicomWeb>(url, 60, 10, 60, 60);
    requester->setAcceptType(acceptType);
    if (!transferSyntax.empty())
        requester->setTransferSyntax(transferSyntax);
    requester->request("dicomweb", url);
    requester->wait();
    return requester;
}

// The length is passed on because parts may be binary files with zero bytes.
std::string partText(const DicomWebPart& part) {
    return std::string(reinterpret_cast<const char*>(part.data.get()), static_cast<std::size_t>(part.length));
}

class DicomWebOrthanc : public ::testing::Test {
protected:
    // Starting Orthanc and uploading are done once for all tests. If a needed program is absent,
    // the pointers stay null and SetUp makes the tests fail with a message, not pass unnoticed.
    // s_files keeps upload order, so s_files[i] is the file of instanceUid(i).
    static void SetUpTestSuite() {
        if (!kytest::OrthancServer::available() || !kytest::haveProgram("dump2dcm"))
            return;
        s_dir = new kytest::TempDir;
        s_orthanc = new kytest::OrthancServer;
        for (int i = 0; i < 3; ++i) {
            s_files.push_back(makeSlice(*s_dir, i));
            s_orthanc->upload(s_files.back());
        }
    }
    static void TearDownTestSuite() {
        // The server goes before the folder, and the pointers are reset so that no later use finds
        // a deleted object.
        delete s_orthanc;
        delete s_dir;
        s_orthanc = nullptr;
        s_dir = nullptr;
        s_files.clear();
    }
    void SetUp() override {
        ASSERT_NE(s_orthanc, nullptr) << "Orthanc with its DICOMweb plugin and DCMTK are needed";
    }
    static std::string url(const std::string& path) { return s_orthanc->url("/dicom-web" + path); }

    static kytest::TempDir* s_dir;
    static kytest::OrthancServer* s_orthanc;
    static std::vector<std::string> s_files;
};

kytest::TempDir* DicomWebOrthanc::s_dir = nullptr;
kytest::OrthancServer* DicomWebOrthanc::s_orthanc = nullptr;
std::vector<std::string> DicomWebOrthanc::s_files;

TEST_F(DicomWebOrthanc, StudySearchIsOnePartEqualToCurlsAnswer) {
    const std::string query = url("/studies?PatientID=DWPID1");
    auto requester = get(query, 0);
    // The error object is there after a success too; kind 0 means that nothing went wrong.
    ASSERT_EQ(requester->getError()->kind, 0) << requester->getError()->getMessage();
    ASSERT_TRUE(requester->readResponse());
    ASSERT_EQ(requester->getPartCount(), 1);
    const auto curl = kytest::run({"curl", "-s", "-f", "-H", "Accept: application/dicom+json", query});
    ASSERT_EQ(curl.exitCode, 0);
    // Compared as parsed JSON, so spacing and key order do not matter. A zero byte separates the
    // two texts, since JSON text cannot contain one unescaped.
    const auto same = kytest::runPython(
        "import json,sys\na,b=sys.stdin.read().split('\\0')\nprint(json.loads(a)==json.loads(b))",
        partText(*requester->getPart(0)) + std::string(1, '\0') + curl.out);
    EXPECT_EQ(same.out, "True\n");
    EXPECT_NE(partText(*requester->getPart(0)).find(kStudyUid), std::string::npos);
}

TEST_F(DicomWebOrthanc, SearchWithoutMatchIsAnEmptyList) {
    auto requester = get(url("/studies?PatientID=NOBODY"), 0);
    EXPECT_EQ(requester->getError()->kind, 0);
    // A search without a match is still a success with a readable part, so callers get an empty
    // array instead of an error.
    EXPECT_EQ(requester->getWorker()->getStatus(), 200);
    ASSERT_TRUE(requester->readResponse());
    EXPECT_EQ(partText(*requester->getPart(0)), "[]");
}

TEST_F(DicomWebOrthanc, InstanceRetrieveIsByteIdenticalToTheUpload) {
    // Accept type 3 asks for multipart application/dicom, so the instance arrives as a part to be
    // unwrapped; a boundary or header byte left in it would break the comparison.
    auto requester = get(
        url(std::string("/studies/") + kStudyUid + "/series/" + kSeriesUid + "/instances/" + instanceUid(1)),
        3);
    ASSERT_EQ(requester->getError()->kind, 0) << requester->getError()->getMessage();
    ASSERT_TRUE(requester->readResponse());
    ASSERT_EQ(requester->getPartCount(), 1);
    EXPECT_EQ(partText(*requester->getPart(0)), kytest::readFile(s_files[1]));
    EXPECT_NE(requester->getResponseText().find("Content-Type: application/dicom"), std::string::npos);
}

TEST_F(DicomWebOrthanc, StudyRetrieveGivesEveryInstanceAsAValidFile) {
    auto requester = get(url(std::string("/studies/") + kStudyUid), 3);
    ASSERT_EQ(requester->getError()->kind, 0);
    ASSERT_TRUE(requester->readResponse());
    ASSERT_EQ(requester->getPartCount(), 3);
    // A set, because the order of the parts in the answer is not fixed here: part 0 may be any of
    // the three files.
    std::set<std::string> expected;
    for (const auto& file : s_files)
        expected.insert(kytest::readFile(file));
    for (int i = 0; i < 3; ++i) {
        const std::string bytes = partText(*requester->getPart(i));
        EXPECT_EQ(expected.count(bytes), 1u) << "part " << i;
        const std::string file = s_dir->file("part" + std::to_string(i) + ".dcm");
        kytest::writeFile(file, bytes);
        // dcmdump parses the whole file; besides its exit code, its error output must be empty, so
        // warnings fail the test too.
        const auto dump = kytest::run({"dcmdump", "-q", file});
        EXPECT_EQ(dump.exitCode, 0) << dump.err;
        EXPECT_EQ(dump.err, "");
    }
}

TEST_F(DicomWebOrthanc, MetadataIsJsonOfEveryInstance) {
    auto requester = get(url(std::string("/studies/") + kStudyUid + "/metadata"), 0);
    ASSERT_EQ(requester->getError()->kind, 0);
    ASSERT_TRUE(requester->readResponse());
    // All instances come in one part, as an array with one object per instance. 00080018 is the
    // SOP Instance UID, and its value is itself an array.
    const auto metadata = nlohmann::json::parse(partText(*requester->getPart(0)));
    ASSERT_EQ(metadata.size(), 3u);
    std::set<std::string> uids;
    for (const auto& instance : metadata)
        uids.insert(instance["00080018"]["Value"][0].get<std::string>());
    EXPECT_EQ(uids, (std::set<std::string>{instanceUid(0), instanceUid(1), instanceUid(2)}));
}

TEST_F(DicomWebOrthanc, ExplicitLittleEndianAskedAfterTypeThreeComesBackUnchanged) {
    // Orthanc honours a transfer-syntax parameter it can serve: the stored explicit little
    // endian file comes back as it is.
    auto requester = get(
        url(std::string("/studies/") + kStudyUid + "/series/" + kSeriesUid + "/instances/" + instanceUid(0)),
        3, "1.2.840.10008.1.2.1");
    // The syntax is appended to the type 3 header, so the accept type has to be set first, as the
    // helper does.
    EXPECT_EQ(requester->getHeaders(),
              "accept: multipart/related;type=\"application/dicom\"; transfer-syntax=1.2.840.10008.1.2.1");
    ASSERT_EQ(requester->getError()->kind, 0) << requester->getError()->getMessage();
    ASSERT_TRUE(requester->readResponse());
    ASSERT_EQ(requester->getPartCount(), 1);
    EXPECT_EQ(partText(*requester->getPart(0)), kytest::readFile(s_files[0]));
}

TEST_F(DicomWebOrthanc, UnknownStudyIsABadStatus) {
    auto requester = get(url("/studies/2.25.1/metadata"), 0);
    ASSERT_NE(requester->getError(), nullptr);
    // Kind 8 marks a bad status, with the HTTP code kept beside it and repeated in the message.
    EXPECT_EQ(requester->getError()->kind, 8);
    EXPECT_EQ(requester->getError()->code, 404);
    EXPECT_EQ(requester->getError()->getMessage(), "bad http status(404)");
}

} // namespace dicom_web_orthanc_test
