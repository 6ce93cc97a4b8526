#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/DISocket.h"
#include "net/SCPInfoList.h"

class IniFile;
class LogWriter;
class ZubRequester;

/// The DICOM transfer dialog (resource 177) without widgets: the user picks a configured
/// C-STORE destination, the image server's own DICOM service or "Others" with typed values,
/// and OK fills the caller's destination record and remembers the choice in section
/// "TRANSFER" of the previous-value settings. The fields below are the controls' state;
/// TransferDlgWidget shows them and calls the handlers.
class TransferDlg {
public:
    enum ControlId {
        kDestination = 2341,
        kAeTitle = 2053,
        kIpAddress = 2090,
        kPort = 2091,
        kConnectTimeout = 1555,
        kSendTimeout = 1556,
        kPadPatientId = 1527,
        kDigits = 1278,
        kRemoveJapanese = 2265,
    };

    /// What the dialog needs of the application.
    struct Environment {
        /// The local settings: the peer definitions.
        const IniFile* local = nullptr;
        /// The previous-value settings: section "TRANSFER".
        IniFile* previous = nullptr;
        /// 0 the main edition, which asks the image server for its DICOM service.
        int edition = 1;
        ZubRequester* requester = nullptr;
        LogWriter* logger = nullptr;
        /// Shows a message of the table by id with an OK button.
        std::function<void(unsigned id)> showMessage;
    };

    TransferDlg(SCPInfo& destination, Environment environment);

    /// Opening: the peers, the image server's service, the remembered choice.
    void init();
    /// The user chose another destination entry.
    void onDestinationChange();
    /// The user typed into a field or clicked the remove-Japanese box: the destination becomes
    /// "Others".
    void onEdited();
    /// The pad check box was clicked: the digit field follows it, the destination becomes
    /// "Others".
    void onPadClicked();
    /// OK: false (a message shown, the dialog stays open) when a value is missing.
    bool onOK();

    /// A text the AE title field accepts: no backslash, no control character, at most 16.
    static bool isAcceptableAeTitle(const std::string& text);

    // The controls' state.
    std::vector<std::string> entries; ///< peer names, then "Others"
    int selected = -1;
    std::string aeTitle;
    IpAddressFields address;
    std::string port;
    std::string connectTimeout;
    std::string sendTimeout;
    bool padPatientId = false;
    std::string digits;
    bool digitsEnabled = false;
    bool removeJapanese = false;

    bool isOthersSelected() const { return selected == static_cast<int>(entries.size()) - 1; }
    const SCPInfoList& peers() const { return m_peers; }

    static constexpr const char* kSection = "TRANSFER";
    static constexpr int kDefaultPort = 5000;
    static constexpr int kDefaultConnectTimeout = 20000;
    static constexpr int kDefaultStoreTimeout = 600000;

private:
    void fillFromSettings();
    void fillFromPeer(const SCPInfo& peer);
    void selectOthers();
    bool fail(unsigned messageId);

    SCPInfo& m_destination;
    Environment m_env;
    SCPInfoList m_peers;
    /// The peer of each entry but "Others", in entry order.
    std::vector<SCPInfo*> m_entryPeers;
    bool m_updating = false;
};
