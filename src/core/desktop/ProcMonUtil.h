#pragma once

#include <memory>
#include <string>

class LogWriter;

namespace platform {
class NamedMutex;
}

/// A named mutex that marks a running instance, or guards a record shared by the programs of
/// the family, for as long as the object holds it.
class ProcMonUtil {
public:
    /// The message value is kept but not used.
    ProcMonUtil(const std::string& name, int message);
    virtual ~ProcMonUtil();
    ProcMonUtil(const ProcMonUtil&) = delete;
    ProcMonUtil& operator=(const ProcMonUtil&) = delete;

    /// Creates the mutex; true only when this call created it. False when this object holds one
    /// already, when another holder has it, or when it cannot be made (logged at level 3).
    bool acquire(LogWriter* logger);
    /// True when the last acquire could not make the mutex at all (as opposed to finding it
    /// held elsewhere).
    bool creationFailed() const { return m_creationFailed; }

    const std::string& name() const { return m_name; }
    int message() const { return m_message; }

private:
    std::string m_name;
    int m_message;
    std::unique_ptr<platform::NamedMutex> m_mutex;
    bool m_creationFailed = false;
};
