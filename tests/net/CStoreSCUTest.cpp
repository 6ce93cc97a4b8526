// The C-STORE service user alone against storescp: what a subclass hands it goes out one
// message after the other and the association is released after the last; an instance without
// a proposed context stops the exchange with that detail.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "dicom/SFDicomFile.h"
#include "dicom/Uids.h"
#include "net/CStoreSCU.h"
#include "net/DicomPeers.h"
#include "support/DicomFixtures.h"
#include "support/PeerSkip.h"
#include "support/TestSupport.h"

namespace cstore_scu_test {

constexpr const char* kSecondaryCapture = "1.2.840.10008.5.1.4.1.1.7";
// CT Image Storage, a genuine SOP class that the constructor below does not propose, so no
// presentation context can match it.
constexpr const char* kUnproposed = "1.2.840.10008.5.1.4.1.1.2";

/// Sends files as they are on disk, counting the requests that went out.
class FileStore : public CStoreSCU {
public:
    // The announced class and instance are kept apart from the path, so a case can announce a
    // class that differs from the one inside the file.
    struct File {
        std::string sopClass;
        std::string sopInstance;
        std::string path;
    };

    FileStore(int port, std::vector<File> files)
        : CStoreSCU(nullptr, dicomfix::dictionary(), "KYCLIENT", "STORESCP", "127.0.0.1", port),
          m_files(std::move(files)) {
        // The only context proposed. Instances of another SOP class therefore have nothing to
        // travel on.
        getContexts().add(kSecondaryCapture, uids::kImplicitVRLittleEndian);
    }

    int sent = 0;

protected:
    // Moves on to the next file, or returns false after the last one, which ends the exchange
    // normally. m_current points into m_files, which must not change after construction, or
    // encodeDataSet would read through a dangling pointer.
    bool nextInstance(Instance& instance) override {
        if (m_next >= m_files.size())
            return false;
        m_current = &m_files[m_next++];
        instance.sopClass = m_current->sopClass;
        instance.sopInstance = m_current->sopInstance;
        return true;
    }
    // Reads the file chosen by the latest nextInstance, so it must not be called before that has
    // returned true. Both failures go through failLocally, with different messages for an
    // unreadable file and a failed encoding.
    bool encodeDataSet(ExpandBuffer& dataSet) override {
        SFDicomFile file(dicomfix::dictionary());
        if (!file.open(nullptr, m_current->path, false, nullptr))
            return failLocally(msg::kNoDicom);
        return file.writeDataSet(dataSet, 0) || failLocally(msg::kNoCommunicationData);
    }
    // Not reached for the instance with the unproposed class, so that case counts 1 although it
    // was given two files.
    bool onSent() override {
        ++sent;
        return true;
    }

private:
    std::vector<File> m_files;
    std::size_t m_next = 0;
    const File* m_current = nullptr;
};

TEST(CStoreSCUTest, SendsWhatItIsHandedAndStopsAtAnInstanceWithoutAContext) {
    if (!nettest::QrScp::available())
        KY_SKIP_WITHOUT_PEER("storescp");
    // The cases compare English message texts, so this table has to be loaded before the first
    // run.
    util::loadMessageTable("en");
    kytest::TempDir dir;
    std::vector<FileStore::File> files;
    for (const char* sop : {"1.2.826.0.1.3680043.9.7002.1", "1.2.826.0.1.3680043.9.7002.2"}) {
        nettest::ImageSpec image;
        image.studyUid = "1.2.826.0.1.3680043.9.7002";
        image.seriesUid = "1.2.826.0.1.3680043.9.7002.0";
        image.sopUid = sop;
        files.push_back({kSecondaryCapture, sop, dir.file(std::string(sop) + ".dcm")});
        ASSERT_TRUE(nettest::writeImage(files.back().path, image));
    }
    // The failing case reuses the path of a file that exists and names the unproposed class beside
    // it, so a missing file cannot be the reason for the stop. The instance before it must still
    // arrive.
    const struct {
        const char* name;
        std::vector<FileStore::File> files;
        bool completed;
        int sent;
        std::vector<std::string> received;
        const char* detail;
    } cases[] = {
        {"every instance", files, true, 2, {files[0].sopInstance, files[1].sopInstance}, ""},
        {"nothing to send", {}, true, 0, {}, ""},
        {"an unproposed SOP class",
         {files[0], {kUnproposed, "1.2.826.0.1.3680043.9.7002.3", files[1].path}},
         false,
         1,
         {files[0].sopInstance},
         "Context is invalid."},
    };
    for (const auto& c : cases) {
        // A new peer for each case starts with nothing received, so files of one case cannot count
        // in the next.
        nettest::StoreScp storescp;
        FileStore scu(storescp.port(), c.files);
        const bool ran = scu.run(0, 16384, 5000, 30000, false, false);
        // Completion needs both a true result from run and the completed status; in the failing
        // case it is enough that one of them is missing.
        EXPECT_EQ(ran && scu.getStatus() == kDimseCompleted, c.completed)
            << c.name << ": " << scu.getStatusText();
        EXPECT_EQ(scu.sent, c.sent) << c.name;
        EXPECT_EQ(scu.getDetailText(), c.detail) << c.name;
        // Cases without a detail skip this: the search would then look for a bare line break,
        // which says nothing about the detail.
        if (*c.detail) {
            EXPECT_NE(scu.getStatusText().find(std::string("\n") + c.detail), std::string::npos) << c.name;
        }
        // storescp writes each file before it answers, and the next request waits for the answer.
        EXPECT_EQ(storescp.received(), c.received) << c.name;
    }
}

} // namespace cstore_scu_test
