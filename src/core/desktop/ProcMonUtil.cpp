/*
 * Marks a running instance by holding a named mutex; acquire keeps the mutex only when that call
 * created it, and it is held until this object is destroyed.
 */
#include "core/desktop/ProcMonUtil.h"

#include "core/files/LogWriter.h"
#include "core/system/SystemHelpers.h"
#include "platform/os/NamedMutex.h"

ProcMonUtil::ProcMonUtil(const std::string& name, int message) : m_name(name), m_message(message) {}

// Defined here because the header only declares NamedMutex, and unique_ptr needs the full type to
// delete it.
ProcMonUtil::~ProcMonUtil() = default;

bool ProcMonUtil::acquire(LogWriter* logger) {
    if (m_mutex) {
        return false;
    }
    m_creationFailed = false;
    bool existed = false;
    auto mutex = platform::NamedMutex::create(m_name, existed);
    if (!mutex) {
        m_creationFailed = true;
        if (logger != nullptr) {
            logger->writeFormat(LOG_ERROR, "failed to create mutex\n%s", util::getLastErrorText().c_str());
        }
        return false;
    }
    if (existed) {
        return false; // another holder has it; ours is dropped at once
    }
    m_mutex = std::move(mutex);
    return true;
}
