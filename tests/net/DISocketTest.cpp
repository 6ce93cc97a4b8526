/*
 * Exercises DISocket against plain POSIX sockets on the loopback interface, so that what is seen
 * at the far end does not depend on DISocket itself. In the TCP tests a Listener opens a port, the
 * DISocket connects to it, and the test then plays the peer through the accepted descriptor: it
 * answers, stays silent, delays or closes. The descriptor test uses a socket pair instead and
 * hands one end to attach. The last two tests cover the free functions that resolve host names and
 * convert address fields to text and back.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "net/DISocket.h"
#include "support/TestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

/// A listening socket on a free loopback port, accepting on demand.
class Listener {
public:
    // The port stays 0 in the zeroed address, so the system picks a free one and getsockname reads
    // it back. Parallel test runs therefore don't compete for a fixed number.
    Listener() {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // From here on the kernel completes connections by itself, which lets a test call connect
        // first and accept afterwards on the same thread.
        EXPECT_EQ(::listen(m_fd, 4), 0);
        socklen_t length = sizeof address;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~Listener() {
        if (m_peer >= 0)
            ::close(m_peer);
        ::close(m_fd);
    }
    int port() const { return m_port; }
    // Holds one peer at a time. The listener keeps ownership of the returned descriptor and closes
    // it in its destructor, so callers must not close it themselves.
    int accept() {
        m_peer = ::accept(m_fd, nullptr, nullptr);
        return m_peer;
    }
    void closePeer() {
        ::close(m_peer);
        // Keeps the destructor from closing the same number again, which the system may have given
        // to another descriptor by then.
        m_peer = -1;
    }

private:
    int m_fd = -1;
    int m_peer = -1;
    int m_port = 0;
};

long long msSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

TEST(DISocketTest, ConnectsSendsAndReceivesExactCounts) {
    Listener listener;
    DISocket socket;
    ASSERT_TRUE(socket.connect("127.0.0.1", listener.port(), 2000, false));
    EXPECT_FALSE(socket.connect("127.0.0.1", listener.port(), 2000, false)) << "connects only once";
    const int peer = listener.accept();
    ASSERT_TRUE(socket.send("hello", 5));
    char got[6] = {};
    ASSERT_EQ(::recv(peer, got, 5, MSG_WAITALL), 5);
    EXPECT_STREQ(got, "hello");
    // Six bytes arrive in one write and are fetched as 4 and then 2, so the first receive must
    // leave "ef" for the second.
    ASSERT_EQ(::send(peer, "abcdef", 6, 0), 6);
    char buffer[4];
    ASSERT_TRUE(socket.receive(buffer, 4, 2000));
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    ASSERT_TRUE(socket.receive(buffer, 2, 2000));
    EXPECT_EQ(std::string(buffer, 2), "ef");
}

TEST(DISocketTest, RefusedAndUnusableTargetsFail) {
    // A port without a listener, so the kernel refuses the connection at once instead of leaving
    // it to time out.
    const int closedPort = kytest::freeLoopbackPort();
    // The hosts cover a plain address, a name and the short form 127.1 of 127.0.0.1. Port 70000
    // does not fit into 16 bits: cut down to them it would become 4464 and reach for the wrong
    // port.
    struct Case {
        const char* host;
        int port;
    } cases[] = {{"127.0.0.1", closedPort},
                 {"localhost", closedPort},
                 {"127.1", closedPort},
                 {"127.0.0.1", 0},
                 {"127.0.0.1", 70000}};
    for (const Case& c : cases) {
        DISocket socket;
        const auto start = Clock::now();
        // Without the SO_ERROR check a refused connect would pass as connected.
        EXPECT_FALSE(socket.connect(c.host, c.port, 3000, false)) << c.host << ":" << c.port;
        EXPECT_FALSE(socket.isConnected());
        // Below the 3000 passed to connect, so a failure that came from waiting out the limit
        // would be noticed.
        EXPECT_LT(msSince(start), 2000) << "a refusal is not a time-out";
        char byte;
        EXPECT_FALSE(socket.receive(&byte, 1, 10));
        EXPECT_FALSE(socket.send("x", 1));
    }
}

TEST(DISocketTest, SilenceAfterPartOfTheBytesTimesOut) {
    Listener listener;
    DISocket socket;
    ASSERT_TRUE(socket.connect("127.0.0.1", listener.port(), 2000, false));
    const int peer = listener.accept();
    std::thread writer([peer] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ::send(peer, "abc", 3, 0);
    });
    // Taken after the writer has started, so its 200 ms may already be running; the lower bound of
    // 550 instead of 600 allows for that. A limit counted from the call itself would end near 400
    // and fail the check.
    const auto start = Clock::now();
    char buffer[6];
    EXPECT_FALSE(socket.receive(buffer, 6, 400));
    writer.join();
    // The time-out counts from the last arrival: 200 ms of waiting, then 400 ms of silence.
    EXPECT_GE(msSince(start), 550);
    EXPECT_LT(msSince(start), 3000);
}

// DCMTK peers write a P-DATA answer as its 12-byte header and then the rest, with Nagle's rule
// on: the rest waits until the header is acknowledged. A delayed acknowledgement (40 ms or more
// on Linux) would then hold every answer of an association, one image of a C-STORE each.
TEST(DISocketTest, AnswerInTwoWritesFromANaglePeerIsNotHeldByADelayedAcknowledgement) {
    constexpr int kExchanges = 24;
    constexpr std::size_t kRequest = 200, kHeader = 12, kRest = 100;
    Listener listener;
    DISocket socket;
    ASSERT_TRUE(socket.connect("127.0.0.1", listener.port(), 2000, false));
    const int peer = listener.accept();
    std::thread answerer([peer] {
        std::vector<char> request(kRequest), answer(kHeader + kRest, 'a');
        for (int i = 0; i < kExchanges; ++i) {
            // A short read means that the client has gone, so the thread ends rather than answer
            // nobody.
            if (::recv(peer, request.data(), kRequest, MSG_WAITALL) != static_cast<ssize_t>(kRequest))
                return;
            ::send(peer, answer.data(), kHeader, 0);
            ::send(peer, answer.data() + kHeader, kRest, 0);
        }
    });
    std::vector<long long> micros;
    const std::vector<char> request(kRequest, 'q');
    for (int i = 0; i < kExchanges; ++i) {
        const auto start = Clock::now();
        char answer[kHeader + kRest];
        ASSERT_TRUE(socket.send(request.data(), request.size()));
        // Header and rest are received separately, in the same two pieces in which the peer writes
        // them.
        ASSERT_TRUE(socket.receive(answer, kHeader, 2000));
        ASSERT_TRUE(socket.receive(answer + kHeader, kRest, 2000));
        micros.push_back(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count());
    }
    answerer.join();
    // The median keeps a busy machine's odd slow exchange out; held answers take 40 ms each.
    std::sort(micros.begin(), micros.end());
    // Index 12 of the 24 sorted times. The limit of 20 ms is half the shortest delayed
    // acknowledgement, so held answers and prompt ones fall clearly on different sides.
    EXPECT_LT(micros[micros.size() / 2], 20000) << "median exchange in microseconds";
}

TEST(DISocketTest, PeerCloseEndsReceiveAndSendWithoutSignal) {
    Listener listener;
    DISocket socket;
    ASSERT_TRUE(socket.connect("127.0.0.1", listener.port(), 2000, false));
    listener.accept();
    listener.closePeer();
    char buffer[6];
    EXPECT_FALSE(socket.receive(buffer, 6, 2000));
    // Writing to a closed peer must report failure, not end the process through SIGPIPE.
    std::vector<char> big(1 << 20, 'x');
    // The first sends may succeed, because the kernel can take bytes before it learns that the
    // peer is gone. Up to eight blocks of 1 MiB give the error time to show.
    bool sent = true;
    for (int i = 0; i < 8 && sent; ++i)
        sent = socket.send(big.data(), big.size());
    EXPECT_FALSE(sent);
}

TEST(DISocketTest, DescriptorsAbove1024Work) {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    // The soft limit can be raised without privileges only up to the hard one, so a lower hard
    // limit skips the test.
    if (limit.rlim_max < 1600)
        GTEST_SKIP() << "descriptor limit too low";
    const rlimit old = limit;
    limit.rlim_cur = 1600;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    // Puts the socket at number 1500, beyond the 1024 descriptors that a select set holds on
    // Linux; waiting that relied on such a set could not handle it.
    ASSERT_EQ(dup2(pair[0], 1500), 1500);
    ::close(pair[0]);
    {
        DISocket socket;
        ASSERT_TRUE(socket.attach(1500));
        ::send(pair[1], "xyz", 3, 0);
        char buffer[3];
        EXPECT_TRUE(socket.receive(buffer, 3, 1000));
        EXPECT_EQ(std::string(buffer, 3), "xyz");
        // The three bytes are used up and the other end is still open, so this must fail by timing
        // out.
        EXPECT_FALSE(socket.receive(buffer, 1, 50));
    }
    ::close(pair[1]);
    // The limit belongs to the whole process, so it is put back for the tests that follow.
    setrlimit(RLIMIT_NOFILE, &old);
}

TEST(DISocketTest, HostAddresses) {
    // The entry already present shows that addresses are appended and the caller's list is not
    // cleared.
    std::vector<std::string> addresses{"kept"};
    ASSERT_TRUE(getHostIPv4Addresses(addresses, "127.0.0.1"));
    EXPECT_EQ(addresses, (std::vector<std::string>{"kept", "127.0.0.1"}));
    addresses.clear();
    ASSERT_TRUE(getHostIPv4Addresses(addresses, "localhost"));
    ASSERT_FALSE(addresses.empty());
    EXPECT_EQ(addresses.front().rfind("127.", 0), 0u);
    // The top-level name "invalid" is reserved and never resolves, so this does not depend on the
    // network.
    EXPECT_FALSE(getHostIPv4Addresses(addresses, "no-such-host.invalid"));
}

TEST(DISocketTest, AddressFieldsAndTexts) {
    IpAddressFields fields;
    fields.field[0] = 192;
    fields.field[1] = 168;
    fields.field[2] = 0;
    fields.field[3] = 7;
    EXPECT_EQ(getIpAddressText(fields), "192.168.0.7");
    // A field of -1 counts as empty, and one such field makes the whole text empty instead of
    // giving a partial address.
    fields.field[2] = -1;
    EXPECT_EQ(getIpAddressText(fields), "") << "one empty field";

    // In the third case 300 is 256 + 44, so its low byte 44 is expected. In "1.2.3" the last
    // number fills the two remaining bytes, which gives 1.2.0.3.
    struct Case {
        const char* text;
        bool ok;
        int fields[4];
    } cases[] = {
        {"10.1.2.3", true, {10, 1, 2, 3}},  {"localhost", true, {127, 0, 0, 1}},
        {"1.2.3.300", true, {1, 2, 3, 44}}, // low bytes of four numbers
        {"1.2.3", true, {1, 2, 0, 3}},      // the resolver's classic short form
        {"1..", false, {0, 0, 0, 0}},       {"not an address.invalid", false, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        IpAddressFields got;
        // A leftover value that each case must overwrite, including the failing ones, which have
        // to reset the fields to 0.
        got.field[0] = 9;
        EXPECT_EQ(setIpAddressFields(got, c.text), c.ok) << c.text;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(got.field[i], c.fields[i]) << c.text << " field " << i;
    }
}

} // namespace
