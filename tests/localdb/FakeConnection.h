#pragma once

// A scripted connection: each execute takes the next scripted outcome (success, or a driver
// error with a native number), and every statement is recorded. It lets the tests show the
// lock time-out and retry handling that a real server cannot be made to show on demand.

#include "platform/db/Connection.h"

#include <deque>
#include <string>
#include <vector>

namespace kytest {

class FakeConnection : public platform::db::Connection {
public:
    struct Outcome {
        long native = 0; ///< 0: success
        std::string message;
    };

    explicit FakeConnection(std::vector<std::string>* executed) : m_executed(executed) {}

    void script(std::deque<Outcome> outcomes) { m_outcomes = std::move(outcomes); }

    void open(const std::string& connectString) override {
        if (connectString == "unreachable") {
            throw platform::db::Error("", {{"08001", 101, "[Fake]", "server unreachable"}});
        }
        m_open = true;
    }
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    platform::db::Dialect dialect() const override { return platform::db::Dialect::SqlServer; }

    void execute(const std::string& sql, const std::vector<std::string>&) override {
        m_executed->push_back(sql);
        if (m_outcomes.empty()) {
            return;
        }
        const Outcome next = m_outcomes.front();
        m_outcomes.pop_front();
        if (next.native != 0) {
            throw platform::db::Error("", {{"HY000", 0, "", "first record"},
                                           {"HY000", next.native, "[Fake][SQL Server]", next.message}});
        }
    }
    std::unique_ptr<platform::db::ResultSet> query(const std::string& sql,
                                                   const std::vector<std::string>&) override {
        m_executed->push_back("QUERY " + sql);
        throw platform::db::Error("", {{"42000", 102, "[Fake]", "no queries in this script"}});
    }
    void setAutoCommit(bool) override {}
    void endTransaction(bool) override {}

private:
    std::vector<std::string>* m_executed;
    std::deque<Outcome> m_outcomes;
    bool m_open = false;
};

} // namespace kytest
