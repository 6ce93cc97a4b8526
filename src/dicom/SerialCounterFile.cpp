#include "dicom/SerialCounterFile.h"

#include <memory>
#include <system_error>

#include "core/settings/IniFileManager.h"
#include "core/system/SystemHelpers.h"
#include "platform/os/FileLock.h"
#include "platform/os/Files.h"

namespace {

std::unique_ptr<platform::FileLock> lockCounterFile(const std::string& lockPath) {
    try {
        return std::make_unique<platform::FileLock>(lockPath);
    } catch (const std::system_error& e) {
        throw SerialCounterException(e.what());
    }
}

} // namespace

SerialCounterFile::SerialCounterFile() : m_path(util::getModuleFolder(nullptr, kFileName)) {}

SerialCounterFile::SerialCounterFile(std::string path) : m_path(std::move(path)) {}

int SerialCounterFile::next(const std::string& key, int maximum) {
    if (m_path.empty()) {
        throw SerialCounterException("there is no program folder for the counter file");
    }
    const auto lock = lockCounterFile(lockPath());
    IniFileManager store;
    // Flushing to the disk would cost milliseconds per UID, and a counter lost with the power
    // cannot repeat a UID: those made before carry an earlier second than any made after.
    store.setSaveWithoutDiskFlush(true);
    // A missing file holds no counter yet; one that is there but cannot be read is reported
    // rather than replaced, which would lose its other keys.
    if (!store.load(m_path.c_str()) && platform::entryExists(m_path)) {
        throw SerialCounterException("cannot read the counter file " + m_path);
    }
    const int old = store.getInt(kSection, key, 0);
    const int value = (old < 0 || old >= maximum) ? 1 : old + 1;
    store.setInt(kSection, key, value);
    if (!store.save(m_path.c_str(), 0, 1000)) {
        throw SerialCounterException("cannot save the counter file " + m_path);
    }
    return value;
}
