#pragma once

class LogWriter;

/// The browser adaptor "ReDezudir.ocx" of the program folder, registered with "/Regist" and
/// unregistered with "/Clean", each followed by the registration program "KyRegist64". No
/// adaptor ships with the client; a missing one is skipped and the program still runs.
class AdapterRegistration {
public:
    explicit AdapterRegistration(LogWriter* logger) : m_logger(logger) {}

    /// Unregisters, then registers the adaptor, then runs the registration program.
    void registerAll();
    /// Unregisters the adaptor, then runs the registration program with "/u".
    void unregisterAll();

    /// The adaptor's entries: "DllUnregisterServer" (result ignored) and, when registering,
    /// "DllRegisterServer"; false when the adaptor is missing, refused or failed.
    bool registerAdapter();
    bool unregisterAdapter();
    /// Runs the registration program hidden and waits for it; false when it could not start.
    bool runAdapterRegistration64(const char* arguments);

private:
    bool callAdapter(bool registerToo);
    LogWriter* m_logger;
};
