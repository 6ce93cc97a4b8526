#pragma once

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "platform/crypto/Ed25519.h"
#include "server/TargetFileInfo.h"

class BListResultHandler;
class IniFile;
class LogWriter;
class UpdateManifest;
class ZubRequester;

/// The new program file could not be created or written.
class VersionUpException : public std::exception {
public:
    explicit VersionUpException(std::string message) : m_message(std::move(message)) {}
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};

/// Brings the program files under the program folder to the versions the image server hands
/// out for a module level. Nothing downloaded replaces a file unless the server's file list
/// "KyClient.manifest", signed with the release key built in here, names it with the same size
/// and SHA-256 digest, and the list is not older (by serial number) than the last one taken.
/// A failed update puts every backup back; the program's own names always hold the old or the
/// new file, and a journal lets the next check undo an update that never finished.
class VersionUp {
public:
    /// The public half of the release signing key.
    static const platform::Ed25519PublicKey kReleaseKey;
    static constexpr const char* kManifestName = "KyClient.manifest";
    static constexpr const char* kSignatureName = "KyClient.manifest.sig";
    /// The serial number of the last file list taken, beside the program.
    static constexpr const char* kSerialName = "KyClient.manifest.serial";
    /// Beside the program while an update runs: each file replaced so far with its backup, so
    /// that a start after a crash can put the old files back.
    static constexpr const char* kJournalName = "KyClient.update";

    VersionUp(ZubRequester* requester, LogWriter* logger, std::string level, bool keepBackups);
    ~VersionUp();
    VersionUp(const VersionUp&) = delete;
    VersionUp& operator=(const VersionUp&) = delete;

    /// True when a listed file other than the excluded one needs an update; downloads nothing.
    bool checkExcept(const std::string& excluded);
    /// Updates that one file when it needs it; true when it is current or was updated.
    bool updateOnly(const std::string& name);
    /// Starts the updater program beside the program with the command line, only when its bytes
    /// still hash to the kept file list; false (nothing started) otherwise.
    bool startUpdater(const std::string& updater, const std::string& commandLine);

    /// The key the file lists are checked with; tests sign with their own.
    void setTrustedKey(const platform::Ed25519PublicKey& key) { m_key = key; }
    bool isAllowDowngrade() const { return m_allowDowngrade; }

    /// Whether a file of that local and server version needs an update under the level and
    /// downgrade rules.
    static bool needsUpdate(const std::string& localVersion, const std::string& serverVersion, bool levelSet,
                            bool allowDowngrade);

    void getClientVersion(IniFile& versions);
    void checkFile(const std::string& name, const std::string& serverVersion,
                   std::vector<TargetFileInfo>& list);
    bool updateFiles(std::vector<TargetFileInfo>& list);
    bool updateFile(TargetFileInfo& entry);
    void restoreBackups(std::vector<TargetFileInfo>& list);
    void clearBackups(std::vector<TargetFileInfo>& list);
    /// Puts back the old files of an update that a crash or a kill interrupted (both checks run
    /// it first); true when there was one.
    bool repairInterruptedUpdate();

private:
    bool readAllowDowngrade();
    std::string localVersionOf(const std::string& name, const std::string& path) const;
    bool decide(const std::string& name, const std::string& localVersion, const std::string& serverVersion,
                bool allowDowngrade) const;
    /// Downloads one client file into the handler.
    void download(const std::string& name, BListResultHandler& handler);
    /// Downloads, verifies and checks the serial of the server's file list; false after the
    /// download-failure message.
    bool takeManifest();
    void keepManifest();
    /// The downloaded bytes of the entry, checked against the file list; throws on a mismatch.
    void verifyDownload(const TargetFileInfo& entry, const BListResultHandler& handler) const;
    /// Writes the new file beside the old one, backs the old one up and renames the new one in.
    void replaceFile(TargetFileInfo& entry, const BListResultHandler& handler);
    void restoreBackup(TargetFileInfo& entry);
    void removeNewFile(const std::string& name, const std::string& path, const std::string& version);
    std::string journalPath() const;
    void writeJournal() const;
    void endJournal();
    bool fail(TargetFileInfo& entry, unsigned messageId, const std::string& error);
    void log(int level, const std::string& text) const;
    std::string programFolder() const;

    ZubRequester* m_requester;
    LogWriter* m_logger;
    std::string m_level;
    bool m_keepBackups;
    bool m_allowDowngrade = false;
    platform::Ed25519PublicKey m_key;
    std::unique_ptr<UpdateManifest> m_manifest;
    std::string m_manifestText;
    std::string m_signature;
    struct JournalLine {
        std::string name;
        std::string backupName; ///< empty for a file that was new
    };
    std::vector<JournalLine> m_journal;
};
