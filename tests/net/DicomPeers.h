#pragma once

// DCMTK's dcmqrscp and storescp as peers, and study images written with the project's writer.

#include <memory>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace nettest {

/// One image of a fixture study: a small uncompressed secondary capture.
struct ImageSpec {
    std::string patientId = "PID001";
    std::string patientName = "DOE^JOHN";
    std::string characterSet; ///< (0008,0005); empty for none
    std::string studyUid;
    std::string seriesUid;
    std::string sopUid;
    std::string modality = "OT";
    std::string sopClass = "1.2.840.10008.5.1.4.1.1.7"; ///< secondary capture
    std::string bodyPart;                               ///< (0018,0015); empty for none
    std::string studyDate = "20240102";
    std::string accessionNumber = "ACC001";
    std::string studyDescription = "Loopback";
    int seriesNumber = 1;
    int instanceNumber = 1;
    int frames = 1;
};

/// Writes the image as a DICOM file (explicit VR little endian); false on failure.
bool writeImage(const std::string& path, const ImageSpec& spec);

/// storescp receiving into its own folder ("STORESCP" unless told), or discarding with ignore.
class StoreScp {
public:
    /// extraArgs go to storescp before the port ("--refuse", "--sleep-during" ...).
    explicit StoreScp(bool ignore = false, const std::string& aeTitle = "STORESCP",
                      const std::vector<std::string>& extraArgs = {});
    int port() const { return m_port; }
    /// The folder the received files land in.
    const std::string& folder() const { return m_dir.path(); }
    /// The SOP Instance UIDs of the files received so far, sorted (files are "<modality>.<uid>").
    std::vector<std::string> received() const;
    /// Removes the files received so far.
    void clear() const;

private:
    kytest::TempDir m_dir;
    int m_port;
    std::unique_ptr<kytest::ChildProcess> m_process;
};

/// dcmqrscp with its own configuration in a fresh folder: AE title "QRSCP", any caller, the
/// given files indexed with dcmqridx, "STORESCP" at storePort as its move destination.
class QrScp {
public:
    QrScp(const std::vector<std::string>& files, int storePort,
          const std::vector<std::string>& extraArgs = {});
    int port() const { return m_port; }
    /// The storage folder, for files to index.
    const std::string& storage() const { return m_storage; }
    static bool available();

private:
    kytest::TempDir m_dir;
    std::string m_storage;
    int m_port;
    std::unique_ptr<kytest::ChildProcess> m_process;
};

} // namespace nettest
