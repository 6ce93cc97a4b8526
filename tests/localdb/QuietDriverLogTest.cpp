// Debian registers psqlODBC with its communication log on, which writes every statement of a
// process to /tmp: the tests read a driver list of their own, and leave no such log behind.

#include "TestDatabase.h"

#include "localdb/DBManager.h"
#include "support/PeerSkip.h"
#include "support/QuietOdbc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace quiet_driver_log_test {

TEST(QuietDriverLog, ATestsStatementsThroughPsqlOdbcLeaveNoLogInTmp) {
    if (!kytest::PostgresServer::available()) {
        KY_SKIP_WITHOUT_PEER("PostgreSQL");
    }
    const std::string log = kytest::ownPsqlOdbcLog();
    ASSERT_FALSE(log.empty());
    std::error_code error;
    std::filesystem::remove(log, error); // a process of the same number long ago
    {
        kytest::TestDatabase database(kytest::Backend::PostgreSQL);
        DBManager manager(nullptr, nullptr, "DB", database.connectString());
        manager.open();
        manager.execute("CREATE TABLE Quiet (Secret varchar(16))", {}, 0, 0);
        manager.execute("INSERT INTO Quiet VALUES (?)", {"patient text"}, 0, 0);
    }
    EXPECT_FALSE(std::filesystem::exists(log)) << kytest::readFile(log);
    std::filesystem::remove(log, error);
}

} // namespace quiet_driver_log_test
