// The client's application object: its sources and the columns of the main image server.

#include <gtest/gtest.h>

#include "localdb/LocalDB.h"
#include "net/DicomWeb.h"
#include "net/SCPInfoList.h"
#include "server/ZubRequester.h"
#include "shell/KyClientApp.h"
#include "support/TestSupport.h"
#include "support/ZubServerProcess.h"

namespace {

/// A program folder of its own for one application.
class ClientHome {
public:
    ClientHome() : m_home("KY_HOME", m_dir.path()), m_data("XDG_DATA_HOME", m_dir.path()) {}

private:
    kytest::TempDir m_dir;
    kytest::ScopedEnv m_home;
    kytest::ScopedEnv m_data;
    kytest::RuntimeDir m_runtime;
};

} // namespace

TEST(KyClientApp, IsTheLightStandAloneApplicationWithoutSources) {
    ClientHome home;
    KyClientApp app;
    EXPECT_EQ(app.getKind(), 1);
    EXPECT_EQ(app.getEdition(), 1);
    EXPECT_EQ(app.getLocalDb(), nullptr);
    EXPECT_EQ(app.getDicomServers(), nullptr);
    EXPECT_EQ(app.getQidoServers(), nullptr);
    EXPECT_EQ(app.getUserIni(), nullptr);
    app.setDicomServers(std::make_unique<SCPInfoList>());
    app.setQidoServers(std::make_unique<DicomWebList>());
    EXPECT_NE(app.getDicomServers(), nullptr);
    EXPECT_NE(app.getQidoServers(), nullptr);
}

TEST(KyClientApp, AsksTheMainServerForItsOptionalColumns) {
    ClientHome home;
    kytest::ZubServerProcess server;
    const struct {
        const char* description;
        const char* seed;
        bool requesting;
        bool institution;
    } cases[] = {
        {"both columns", "", true, true},
        {"an older server", "ALTER TABLE StudyInfo DROP COLUMN Requesting_Physician;", false, true},
    };
    for (const auto& c : cases) {
        server.seed(c.seed);
        KyClientApp app;
        app.checkServerColumns();
        EXPECT_FALSE(app.hasRequestingPhysician()) << "no main requester";
        auto requester = std::make_unique<ZubRequester>(nullptr);
        requester->setServerUrl(server.url(), "");
        app.setRequester(std::move(requester));
        app.checkServerColumns();
        EXPECT_EQ(app.hasRequestingPhysician(), c.requesting) << c.description;
        EXPECT_EQ(app.hasInstitutionName(), c.institution) << c.description;
    }
}
