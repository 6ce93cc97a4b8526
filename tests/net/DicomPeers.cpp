/*
 * Writes small study images and runs storescp and dcmqrscp as child processes on free loopback
 * ports. Each peer's constructor starts its program with the log in the peer's own temporary
 * folder and returns only once the port answers, otherwise it throws. StoreScp learns what arrived
 * from the file names in that folder, which is why its log there has a fixed name to skip. QrScp
 * indexes its files before the server starts.
 */
#include "net/DicomPeers.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "dicom/SFDicomFile.h"
#include "support/DicomFixtures.h"

namespace nettest {

bool writeImage(const std::string& path, const ImageSpec& spec) {
    SFDicomFile file(dicomfix::dictionary());
    file.setTransferSyntax(1, 0);
    if (!spec.characterSet.empty())
        file.setString(0x0008, 0x0005, "CS", spec.characterSet);
    file.setString(0x0008, 0x0016, "UI", spec.sopClass);
    file.setString(0x0008, 0x0018, "UI", spec.sopUid);
    file.setString(0x0008, 0x0020, "DA", spec.studyDate);
    file.setString(0x0008, 0x0030, "TM", "101500");
    file.setString(0x0008, 0x0050, "SH", spec.accessionNumber);
    file.setString(0x0008, 0x0060, "CS", spec.modality);
    file.setString(0x0008, 0x0064, "CS", "WSD");
    file.setString(0x0008, 0x1030, "LO", spec.studyDescription);
    file.setString(0x0010, 0x0010, "PN", spec.patientName);
    file.setString(0x0010, 0x0020, "LO", spec.patientId);
    file.setString(0x0010, 0x0030, "DA", "19700101");
    file.setString(0x0010, 0x0040, "CS", "F");
    if (!spec.bodyPart.empty())
        file.setString(0x0018, 0x0015, "CS", spec.bodyPart);
    file.setString(0x0020, 0x000D, "UI", spec.studyUid);
    file.setString(0x0020, 0x000E, "UI", spec.seriesUid);
    file.setString(0x0020, 0x0010, "SH", "1");
    file.setString(0x0020, 0x0011, "IS", std::to_string(spec.seriesNumber));
    file.setString(0x0020, 0x0013, "IS", std::to_string(spec.instanceNumber));
    file.setUShort(0x0028, 0x0002, "US", 1);
    file.setString(0x0028, 0x0004, "CS", "MONOCHROME2");
    // A single-frame image carries no Number of Frames at all.
    if (spec.frames > 1)
        file.setString(0x0028, 0x0008, "IS", std::to_string(spec.frames));
    file.setUShort(0x0028, 0x0010, "US", 4);
    file.setUShort(0x0028, 0x0011, "US", 4);
    file.setUShort(0x0028, 0x0100, "US", 8);
    file.setUShort(0x0028, 0x0101, "US", 8);
    file.setUShort(0x0028, 0x0102, "US", 7);
    file.setUShort(0x0028, 0x0103, "US", 0);
    // One byte for each of the 4 x 4 pixels declared above, so 3 frames give 48 bytes. Rows,
    // columns or bits allocated can't change without this length.
    std::string pixels(16 * static_cast<std::size_t>(spec.frames), '\x40');
    file.setValue(0x7FE0, 0x0010, "OB", pixels.data(), static_cast<std::uint32_t>(pixels.size()));
    return file.save(path, false);
}

// m_dir is declared before m_process, so the process object is destroyed first, while its folder
// object still exists.
StoreScp::StoreScp(bool ignore, const std::string& aeTitle, const std::vector<std::string>& extraArgs)
    : m_port(kytest::freeLoopbackPort()) {
    std::vector<std::string> argv{"storescp", "-aet", aeTitle, "-od", m_dir.path()};
    if (ignore)
        argv.push_back("--ignore");
    argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
    // The port is a positional argument and has to follow the options.
    argv.push_back(std::to_string(m_port));
    m_process = std::make_unique<kytest::ChildProcess>(argv, m_dir.file("storescp.log"));
    if (!kytest::waitForPort(m_port))
        throw std::runtime_error("storescp did not start");
}

// The UID starts after the first dot, as it contains dots itself: "CT.1.2.3" gives "1.2.3". The
// sort is by text, so "1.10" comes before "1.9" and the order says nothing about arrival.
std::vector<std::string> StoreScp::received() const {
    std::vector<std::string> uids;
    for (const std::string& name : kytest::namesIn(m_dir.path())) {
        const std::size_t dot = name.find('.');
        if (dot != std::string::npos && name != "storescp.log")
            uids.push_back(name.substr(dot + 1));
    }
    std::sort(uids.begin(), uids.end());
    return uids;
}

// The log stays because the running storescp was started with it. Results of the removals are
// ignored, so a file that can't be deleted still shows up in received().
void StoreScp::clear() const {
    for (const std::string& name : kytest::namesIn(m_dir.path()))
        if (name != "storescp.log")
            std::remove(m_dir.file(name).c_str());
}

// storescp is required too, though QrScp doesn't start it: the configuration names a STORESCP move
// destination.
bool QrScp::available() {
    return kytest::haveProgram("dcmqrscp") && kytest::haveProgram("dcmqridx") &&
           kytest::haveProgram("storescp");
}

QrScp::QrScp(const std::vector<std::string>& files, int storePort, const std::vector<std::string>& extraArgs)
    : m_storage(m_dir.file("db")), m_port(kytest::freeLoopbackPort()) {
    // dcmqridx and dcmqrscp both work in this folder, so it has to exist before either runs.
    kytest::run({"mkdir", "-p", m_storage});
    // The study quota lies above any corpus: past it dcmqrscp deletes studies.
    const std::string config = "NetworkTCPPort  = " + std::to_string(m_port) +
                               "\nMaxPDUSize      = 16384\nMaxAssociations = 16\n\n"
                               "HostTable BEGIN\nmoveDest = (STORESCP, 127.0.0.1, " +
                               std::to_string(storePort) + ")\nHostTable END\n\nAETable BEGIN\nQRSCP   " +
                               m_storage + "   RW   (20000, 1024mb)   ANY\nAETable END\n";
    kytest::writeFile(m_dir.file("dcmqrscp.cfg"), config);
    // Batches keep each command line bounded: 250 files make runs of 100, 100 and 50. An empty
    // list runs nothing, and the server starts with no indexed files.
    for (std::size_t at = 0; at < files.size(); at += 100) {
        std::vector<std::string> argv{"dcmqridx", m_storage};
        argv.insert(argv.end(), files.begin() + at, files.begin() + std::min(files.size(), at + 100));
        const kytest::RunResult indexed = kytest::run(argv);
        if (indexed.exitCode != 0)
            throw std::runtime_error("dcmqridx failed: " + indexed.err);
    }
    std::vector<std::string> argv{"dcmqrscp", "-c", m_dir.file("dcmqrscp.cfg")};
    argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
    m_process = std::make_unique<kytest::ChildProcess>(argv, m_dir.file("dcmqrscp.log"));
    if (!kytest::waitForPort(m_port))
        throw std::runtime_error("dcmqrscp did not start");
}

} // namespace nettest
