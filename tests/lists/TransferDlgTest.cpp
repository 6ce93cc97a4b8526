// The DICOM transfer dialog: destinations from the settings and the image server, the values
// shown and typed, OK's checks and the remembered "TRANSFER" section (read back by Python's
// configparser as another reader of the file).

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/messages/Messages.h"
#include "core/settings/IniFileManager.h"
#include "lists/TransferDlg.h"
#include "net/SCPInfo.h"
#include "server/ZubRequester.h"
#include "support/TestSupport.h"
#include "support/ZubServerProcess.h"

namespace transfer_dlg_test {

// Gives each test its own settings, message log and destination. `environment` holds plain
// pointers to `local` and `previous`, and a test may point it at its own objects as long as these
// outlive the dialogs using them. Tests play the user by setting the dialog's public values and
// then calling the matching handler, such as onDestinationChange() or onEdited().
class TransferDlgTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { util::loadMessageTable("en"); }

    void SetUp() override {
        // Nothing has been written there yet, so each test starts without remembered values. The
        // load also ties `previous` to this path, which save() later writes to without an
        // argument.
        previous.load(dir.file("prev.ini").c_str());
        environment.local = &local;
        environment.previous = &previous;
        environment.showMessage = [this](unsigned id) { messages.push_back(id); };
    }

    // Parses the settings from text, without a file. Call it before init(), which builds the
    // destination entries from them.
    void setLocal(const std::string& text) {
        std::istringstream in(text);
        local.parse(in);
    }

    kytest::TempDir dir;
    IniFileManager local;
    IniFileManager previous;
    TransferDlg::Environment environment;
    std::vector<unsigned> messages;
    // Receives the accepted values from onOK().
    SCPInfo destination;
};

TEST_F(TransferDlgTest, FirstUseOffersOthersWithTheDefaults) {
    TransferDlg dialog(destination, environment);
    dialog.init();
    EXPECT_EQ(dialog.entries, std::vector<std::string>{"Others"});
    EXPECT_TRUE(dialog.isOthersSelected());
    EXPECT_EQ(dialog.aeTitle, "");
    EXPECT_EQ(getIpAddressText(dialog.address), "127.0.0.1");
    EXPECT_EQ(dialog.port, "5000");
    EXPECT_EQ(dialog.connectTimeout, "20000");
    EXPECT_EQ(dialog.sendTimeout, "600000");
    EXPECT_FALSE(dialog.padPatientId);
    EXPECT_FALSE(dialog.digitsEnabled);
}

TEST_F(TransferDlgTest, TheMainEditionOffersTheImageServersService) {
    kytest::ZubServerProcess server;
    // The service's AE title and port come from this file in the server's data folder, so it is
    // written before the dialog asks.
    kytest::writeFile(server.dataFolder() + "ZubServerSetting.ini", "[Config]\r\nAE=ZUBAE\r\nPort=11112\r\n");
    ZubRequester requester(nullptr);
    requester.setServerUrl(server.url(), "");
    // Points at a local object; the dialogs below are declared after it and are therefore
    // destroyed before it.
    environment.requester = &requester;
    environment.edition = 0;
    TransferDlg dialog(destination, environment);
    dialog.init();
    EXPECT_EQ(dialog.entries, (std::vector<std::string>{"ZubServer", "Others"}));
    // The server's entry comes first in the list, yet it is not preselected: its values are filled
    // in only once it is chosen.
    EXPECT_TRUE(dialog.isOthersSelected());
    dialog.selected = 0;
    dialog.onDestinationChange();
    EXPECT_EQ(dialog.aeTitle, "ZUBAE");
    EXPECT_EQ(dialog.port, "11112");
    EXPECT_EQ(dialog.connectTimeout, "20000");
    EXPECT_EQ(dialog.sendTimeout, "600000");
    // Another edition does not ask.
    environment.edition = 1;
    // The requester is still set, so only the changed edition can explain why the server's entry
    // is gone.
    TransferDlg light(destination, environment);
    light.init();
    EXPECT_EQ(light.entries, std::vector<std::string>{"Others"});
}

TEST_F(TransferDlgTest, ChoosingAPeerFillsItsValuesAndTypingSwitchesToOthers) {
    setLocal("[DICOM]\nZeroPadding=10\n[STORESCP]\nSCP1=Archive/ARCHIVE/10.0.0.3/11112\n"
             "SCP2=Backup/BACKUP/10.0.0.4/104\n");
    TransferDlg dialog(destination, environment);
    dialog.init();
    EXPECT_EQ(dialog.entries, (std::vector<std::string>{"Archive", "Backup", "Others"}));
    dialog.selected = 1;
    dialog.onDestinationChange();
    EXPECT_EQ(dialog.aeTitle, "BACKUP");
    EXPECT_EQ(getIpAddressText(dialog.address), "10.0.0.4");
    EXPECT_EQ(dialog.port, "104");
    EXPECT_TRUE(dialog.padPatientId);
    EXPECT_EQ(dialog.digits, "10");
    EXPECT_TRUE(dialog.digitsEnabled);
    // An edit moves the choice to "Others" but keeps all values, so a peer can serve as the
    // starting point for a similar one.
    dialog.aeTitle += "X";
    dialog.onEdited();
    EXPECT_TRUE(dialog.isOthersSelected());
    EXPECT_EQ(dialog.aeTitle, "BACKUPX");
    EXPECT_EQ(dialog.port, "104");
    // The pad box: the digit field follows it.
    dialog.selected = 0;
    dialog.onDestinationChange();
    dialog.padPatientId = false;
    dialog.onPadClicked();
    EXPECT_FALSE(dialog.digitsEnabled);
    // Clicking the pad box counts as an edit too, so the choice leaves "Archive".
    EXPECT_TRUE(dialog.isOthersSelected());
}

// Runs onOK() over one fault at a time. Ports 0 and 65536 are refused and 65535 is accepted; an AE
// title of blanks or with a backslash is refused, and so are zero or empty digits while the pad
// box is ticked.
TEST_F(TransferDlgTest, OkChecksTheValues) {
    const struct {
        const char* ae;
        const char* ip;
        const char* port;
        bool pad;
        const char* digits;
        unsigned message; ///< 0: accepted
    } cases[] = {
        {"  ", "10.0.0.1", "104", false, "", 1380},
        {"A\\B", "10.0.0.1", "104", false, "", 1380},
        {"AE", "10.0..1", "104", false, "", 1381},
        {"AE", "10.0.0.1", "", false, "", 1382},
        {"AE", "10.0.0.1", "0", false, "", 1382},
        {"AE", "10.0.0.1", "65536", false, "", 1382},
        {"AE", "10.0.0.1", "104", true, "", 1383},
        {"AE", "10.0.0.1", "104", true, "0", 1383},
        {"AE", "10.0.0.1", "65535", true, "8", 0},
        // Without the pad box the digits are ignored.
        {"AE", "10.0.0.1", "104", false, "", 0},
    };
    for (const auto& c : cases) {
        messages.clear();
        // All cases share `previous` and `destination`, so init() may start from what an accepted
        // case left behind. That is why every value under test is set again below.
        TransferDlg dialog(destination, environment);
        dialog.init();
        dialog.aeTitle = c.ae;
        dialog.address = {};
        setIpAddressFields(dialog.address, "1.1.1.1");
        std::vector<std::string> fields;
        std::stringstream in(c.ip);
        for (std::string field; std::getline(in, field, '.');)
            fields.push_back(field);
        // An empty or absent part becomes -1, the mark for a blank field: "10.0..1" splits into
        // 10, 0, blank, 1 and must lead to message 1381.
        for (int i = 0; i < 4; ++i)
            dialog.address.field[i] =
                i < static_cast<int>(fields.size()) && !fields[i].empty() ? std::stoi(fields[i]) : -1;
        dialog.port = c.port;
        dialog.padPatientId = c.pad;
        dialog.digits = c.digits;
        EXPECT_EQ(dialog.onOK(), c.message == 0) << c.ae << " " << c.ip << " " << c.port;
        // Compares the whole list, so a refused case must give exactly one message and an accepted
        // one none.
        EXPECT_EQ(messages, c.message ? std::vector<unsigned>{c.message} : std::vector<unsigned>{})
            << c.ae << " " << c.ip << " " << c.port;
    }
    // The last case wins: the one accepted before it had port 65535 and 8 digits, and both must
    // have been replaced. An unticked pad box is stored as length 0.
    EXPECT_EQ(destination.patientIdLength, 0);
    EXPECT_EQ(destination.port, 104);
}

TEST_F(TransferDlgTest, TheChoiceIsRememberedAndRemovedPeersFallBackToOthers) {
    setLocal("[STORESCP]\nSCP1=Archive/ARCHIVE/10.0.0.3/11112\n");
    {
        TransferDlg dialog(destination, environment);
        dialog.init();
        dialog.selected = 0;
        dialog.onDestinationChange();
        // Set without onEdited(), so the choice stays on "Archive" while the time-outs are out of
        // range.
        dialog.connectTimeout = "0";
        dialog.sendTimeout = "-5";
        dialog.removeJapanese = true;
        ASSERT_TRUE(dialog.onOK());
    }
    EXPECT_EQ(destination.name, "Archive");
    EXPECT_EQ(destination.host, "10.0.0.3");
    // Time-outs of 0 or less would never end: the defaults are used.
    EXPECT_EQ(destination.connectTimeout, 20000);
    // The one send time-out of the dialog feeds both the store and the move time-out.
    EXPECT_EQ(destination.storeTimeout, 600000);
    EXPECT_EQ(destination.moveTimeout, 600000);
    EXPECT_TRUE(destination.removeJapanese);
    ASSERT_TRUE(previous.save());
    // Another reader of the file sees the eight keys.
    const kytest::RunResult read = kytest::run(
        {"/usr/bin/python3", "-c",
         "import configparser,sys\nc=configparser.ConfigParser()\nc.optionxform=str\nc.read(sys.argv[1])\n"
         "print(','.join(k+'='+v for k,v in c['TRANSFER'].items()))",
         dir.file("prev.ini")});
    // The script turns off configparser's lower-casing of keys, so this compares their exact
    // spelling as well as their order. The time-outs are stored as the defaults that replaced 0
    // and -5.
    EXPECT_EQ(read.out, "SENDTO=Archive,AE=ARCHIVE,IP=10.0.0.3,Port=11112,ConnectionTimeOut=20000,"
                        "CStoreTimeOut=600000,PIDLength=0,RemoveJapaneese=true\n");
    {
        TransferDlg again(destination, environment);
        again.init();
        EXPECT_EQ(again.selected, 0);
        EXPECT_EQ(again.aeTitle, "ARCHIVE");
    }
    // The peer is renamed: "Others" with the stored values.
    IniFileManager renamed;
    std::istringstream in("[STORESCP]\nSCP1=Store/ARCHIVE/10.0.0.9/11112\n");
    renamed.parse(in);
    environment.local = &renamed;
    TransferDlg moved(destination, environment);
    moved.init();
    EXPECT_TRUE(moved.isOthersSelected());
    EXPECT_EQ(getIpAddressText(moved.address), "10.0.0.3");
    EXPECT_TRUE(moved.removeJapanese);
}

} // namespace transfer_dlg_test
