// The stand-in image server held against hostile clients: deeply nested conditions and idle
// connections.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/text/TextUtil.h"
#include "server/ZubHandler.h"
#include "server/ZubRequester.h"
#include "support/ZubServerProcess.h"

namespace stand_in_hostile_test {

using namespace std::chrono_literals;

/// A loopback connection to the server that sends only what it is told to.
class RawConnection {
public:
    // Never throws: a failed socket or connect leaves m_connected false, so a test has to check
    // connected() before it relies on the connection.
    explicit RawConnection(int port) : m_fd(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected =
            m_fd >= 0 && ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawConnection() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return m_connected; }
    // MSG_NOSIGNAL keeps a write to a connection the server has already closed from ending the
    // test process with SIGPIPE. The result is dropped on purpose, as closedWithin is what tells
    // whether the connection ended.
    void send(const std::string& bytes) { (void)!::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    /// True when the server closes the connection within the wait.
    bool closedWithin(std::chrono::milliseconds wait) {
        // Polls in slices of 50 ms, so the wait is overrun by about one slice at most. Bytes that
        // arrive are read and dropped, and the wait goes on. A recv result of 0 is an orderly
        // close, and a negative one, such as after a reset, counts as closed too.
        const auto end = std::chrono::steady_clock::now() + wait;
        char buffer[4096];
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (got <= 0)
                return true;
        }
        return false;
    }

private:
    int m_fd;
    bool m_connected = false;
};

// Keeps the number in the last field received, or -1 when no field came.
class CountHandler : public ZubHandler {
public:
    void onField(ZubStream& stream, std::int32_t length) override {
        count = std::stoi(readText(stream, length));
    }
    int count = -1;
};

class StandInHostile : public ::testing::Test {
protected:
    // Two patients with one study each, one CT and one MR. An empty condition therefore counts 2
    // and the CT condition counts 1.
    StandInHostile() {
        server.seed("INSERT INTO PatientInfo (Patient_ID) VALUES ('P1'), ('P2');"
                    "INSERT INTO BaseInfo VALUES ('E1', 'P1', 'A1'), ('E2', 'P2', 'A2');"
                    "INSERT INTO StudyInfo (Exam_ID, Modality) VALUES ('E1', 'CT'), ('E2', 'MR');");
        requester.setServerUrl(server.url(), "");
    }
    // The condition is URL-encoded because it travels as one parameter of the request. A refusal
    // by the server leaves this method as a ZubReadException.
    int count(const std::string& where) {
        CountHandler handler;
        requester.request("sqlminus", "file=SelectStudy20Count.sql&where=" + util::urlEncode(where), handler);
        return handler.count;
    }
    kytest::ZubServerProcess server;
    ZubRequester requester{nullptr};
};

std::string repeated(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// Moderate nesting must still be evaluated, while extreme nesting must be refused by an error
// answer with the process still running. Twenty times "NOT NOT " makes 40 negations, an even
// number, so that condition still means CT and counts 1.
TEST_F(StandInHostile, DeepNestingIsRefusedWithTheErrorRecord) {
    const std::string ct = "StudyInfo.Modality='CT'";
    struct Case {
        std::string where;
        int count; ///< -1: refused
    };
    const Case cases[] = {
        // Nesting a builder writes still runs.
        {" AND " + repeated("(", 40) + ct + repeated(")", 40), 1},
        {" AND " + repeated("NOT NOT ", 20) + "(" + ct + ")", 1},
        // Tens of thousands of levels would exhaust the parser's stack.
        {" AND " + repeated("(", 50000) + ct + repeated(")", 50000), -1},
        {" AND " + repeated("NOT ", 50000) + ct, -1},
        {" AND " + repeated("NOT (", 30000) + ct + repeated(")", 30000), -1},
        {" AND " + repeated("(", 50000), -1},
    };
    for (const Case& c : cases) {
        if (c.count >= 0) {
            EXPECT_EQ(count(c.where), c.count) << c.where.size();
            continue;
        }
        // The text of the error is checked as well, so a refusal for another reason does not pass.
        // This matters for the last case, whose 50000 parentheses are never closed. Only the
        // length is printed, as the conditions themselves are huge.
        try {
            count(c.where);
            ADD_FAILURE() << "accepted " << c.where.size();
        } catch (const ZubReadException& e) {
            EXPECT_NE(std::string(e.what()).find("nested deeper"), std::string::npos) << e.what();
        }
    }
    // The server lived through it.
    EXPECT_EQ(count(""), 2);
}

// Holds 24 connections open without a complete request and checks that ordinary requests are still
// answered quickly.
TEST_F(StandInHostile, IdleConnectionsDoNotHoldUpOtherRequests) {
    // More idle clients than a small worker pool has threads; half stop inside a request.
    std::vector<std::unique_ptr<RawConnection>> idle;
    // The connections with an odd index send a request line and one header but not the blank line
    // that ends the headers, so the server is left waiting for the rest.
    for (int i = 0; i < 24; ++i) {
        idle.push_back(std::make_unique<RawConnection>(server.port()));
        ASSERT_TRUE(idle.back()->connected());
        if (i % 2)
            idle.back()->send("POST /ZubServer/ZubServer.dll HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    }
    // Gives the server time to take up the idle connections before the requests are timed.
    std::this_thread::sleep_for(200ms);
    for (int round = 0; round < 3; ++round) {
        // If the idle clients held up the request, the echo would have to wait for them and miss
        // the one second limit.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(requester.requestString("echo", "TEST"), "TEST");
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << "round " << round;
    }
    // Idle connections are closed after the read time-out rather than held for ever.
    for (auto& connection : idle)
        EXPECT_TRUE(connection->closedWithin(10s));
}

} // namespace stand_in_hostile_test
