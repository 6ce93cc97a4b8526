#pragma once

// The client of a test over the seeded local database (tests only: the benchmarks that share
// the client support have no test database).

#include <memory>

#include "ClientTestSupport.h"
#include "localdb/DBManager.h"
#include "localdb/LocalDB.h"
#include "localdb/TestDatabase.h"

namespace kytest {

/// Gives the client a local database over the test database, which gets the shipped schema and
/// the seeded studies.
inline void giveSeededLocalDb(ClientApp& client, TestDatabase& database) {
    database.applySchema();
    database.runScriptFile(TestDatabase::sourceFile("tests/localdb/fixtures/localdb-seed.sql"));
    auto manager =
        std::make_unique<DBManager>(nullptr, client.app().getLogger(), "DB", database.connectString());
    manager->open();
    client.app().setLocalDb(std::make_unique<LocalDB>(std::move(manager), client.app().getLogger()));
}

} // namespace kytest
