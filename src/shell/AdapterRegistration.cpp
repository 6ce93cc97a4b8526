/*
 * Registers or unregisters the adaptor through the library's own exported entries, then runs the
 * separate registration program. Both directions share callAdapter, which unregisters first in
 * either case. The program runs whatever the adaptor step returned, so a missing adaptor does not
 * stop it.
 */
#include "shell/AdapterRegistration.h"

#include "core/files/LogWriter.h"
#include "core/system/ProcessUtil.h"
#include "core/system/SystemHelpers.h"
#include "platform/ipc/WindowMessages.h"
#include "platform/os/DynamicLibrary.h"
#include "platform/os/Files.h"

namespace {

constexpr const char* kAdapterFile = "ReDezudir.ocx";
constexpr const char* kRegistrationProgram = "KyRegist64";

using RegistrationEntry = long (*)();

} // namespace

void AdapterRegistration::registerAll() {
    registerAdapter();
    runAdapterRegistration64(nullptr);
}

void AdapterRegistration::unregisterAll() {
    unregisterAdapter();
    runAdapterRegistration64("\"/u\"");
}

bool AdapterRegistration::registerAdapter() {
    return callAdapter(true);
}

bool AdapterRegistration::unregisterAdapter() {
    return callAdapter(false);
}

bool AdapterRegistration::callAdapter(bool registerToo) {
    const std::string path = util::getModuleFolder(nullptr, kAdapterFile);
    if (!platform::entryExists(path)) {
        // A missing adaptor gives false without a log line; only a failed load is logged.
        return false;
    }
    // The adaptor runs inside this process: it is loaded only when nobody else could have
    // placed or changed it.
    std::string refusal;
    void* library = platform::loadPrivateLibrary(path, &refusal);
    if (library == nullptr) {
        if (m_logger != nullptr) {
            m_logger->writeFormat(LOG_ERROR, "The adaptor %s is not loaded: %s", path.c_str(),
                                  refusal.empty() ? "it cannot be loaded" : refusal.c_str());
        }
        return false;
    }
    // An absent entry skips this step and does not stop the registration below.
    if (auto unregister =
            reinterpret_cast<RegistrationEntry>(platform::libraryEntry(library, "DllUnregisterServer"))) {
        unregister();
    }
    // Stays true when only unregistering, once the library has loaded.
    bool ok = true;
    if (registerToo) {
        auto registerServer =
            reinterpret_cast<RegistrationEntry>(platform::libraryEntry(library, "DllRegisterServer"));
        // Negative results are failures, so 0 and 1 both count as success; a missing entry gives
        // false without a call.
        ok = registerServer != nullptr && registerServer() >= 0;
    }
    // The entries point into the library, so it is released only after the last call.
    platform::freeLibrary(library);
    return ok;
}

bool AdapterRegistration::runAdapterRegistration64(const char* arguments) {
    int exitCode = 0;
    int lastError = 0;
    return runProcessAndWait(util::getModuleFolder(nullptr, kRegistrationProgram), arguments,
                             platform::ipc::SW_HIDE, exitCode, &lastError);
}
