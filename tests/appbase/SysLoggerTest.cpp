// The audit sender against rsyslog and a strict RFC 5424 receiver, over UDP and over TLS.

#include "AppTestSupport.h"
#include "SyslogPeers.h"

#include "appbase/SysLogger.h"
#include "core/files/LogWriter.h"
#include "core/settings/IniFileMap.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

using kytest::AppHome;

namespace {

constexpr std::time_t kOpenedAt = 1704155405; // 2024-01-02 00:30:05 UTC
// The Japanese name is deliberate: the text has to reach the receiver byte for byte as UTF-8.
const std::string kShowImage = "show image: P001 山田^太郎 20240102 103000 CT";
/// rsyslog's fields of the show-image event sent as message 8.
const std::string kParsedShowImage = "pri=14 fac=1 sev=6 ts=2024-01-02T00:30:05Z host=WS01 app=KyMorvel "
                                     "procid=KyClient msgid=8 sd=- msg=showimage: " +
                                     kShowImage;

// An empty protocol sends plain text over UDP, "TCP" sends over TLS, and "XML" sends an audit
// message over UDP. The fixed clock and host name make the header predictable, so tests can
// compare whole lines.
std::unique_ptr<SysLogger> makeSender(int port, const std::string& protocol, LogWriter* logger = nullptr,
                                      const std::string& host = "127.0.0.1") {
    IniFileMap settings;
    std::istringstream text("[ATNA]\nUSE=true\nHOST=" + host + "\nPORT=" + std::to_string(port) +
                            "\nPROTOCOL=" + protocol + "\n");
    settings.parse(text);
    // create returns null unless USE is exactly "true", which the text above ensures; the calls
    // below use the result without a check.
    auto sender = SysLogger::create(settings, logger, "KyMorvel", "KyClient");
    sender->setClock([] { return kOpenedAt; });
    sender->setHostName("WS01");
    return sender;
}

std::string messageIdInFile(const AppHome& home) {
    // Python's parser reads the file independently of the application's own ini code. The
    // optionxform setting keeps the case of the keys, which configparser would otherwise turn to
    // lower case.
    return kytest::runPython(R"(
import configparser
p = configparser.RawConfigParser(strict=False)
p.optionxform = str
p.read(")" + home.file("atna.ini") +
                             R"(")
print(p.get('ATNA', 'MESSAGE_ID'), end='')
)")
        .out;
}

/// The fields of a strict receiver's line: OK pri ts host app procid msgid sd msg-hex.
std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> parts;
    std::istringstream in(line);
    for (std::string part; in >> part;) {
        parts.push_back(part);
    }
    // Splitting at blanks loses an empty message, so a line that ends after the "-" of the
    // structured data gives eight parts. The added one keeps index 8 valid. Other counts are left
    // alone for the caller's size check to catch.
    if (parts.size() == 8) {
        parts.emplace_back(); // an empty message
    }
    return parts;
}

class SysLoggerTest : public testing::Test {
protected:
    // The file holds the last number used, so the first message of a test goes out as 8.
    void SetUp() override { kytest::writeFile(home.file("atna.ini"), "[ATNA]\nMESSAGE_ID=7\n"); }
    AppHome home;
};

} // namespace

TEST_F(SysLoggerTest, SendsTheShowImageEventToRsyslog) {
    kytest::Rsyslog rsyslog;
    auto sender = makeSender(rsyslog.port(), "");
    // The expected priority 14 is the facility value of user, 8, plus the severity of info, 6.
    ASSERT_TRUE(sender->send("user", "info", "showimage", kShowImage.c_str()));
    const auto lines = rsyslog.lines(1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], kParsedShowImage);
    EXPECT_EQ(messageIdInFile(home), "8");
}

TEST_F(SysLoggerTest, WritesEveryFieldAsTheStrictReceiverExpects) {
    kytest::StrictReceiver receiver;
    auto sender = makeSender(receiver.port(), "");
    ASSERT_TRUE(sender->send("user", "info", "showimage", kShowImage.c_str()));
    // An empty host name is written as "-", the RFC 5424 sign for a missing value, so the header
    // keeps its number of fields.
    sender->setHostName("");
    // Facility names are case-sensitive. "LOCAL4" is unknown and falls back to 128, the value of
    // local0, which with info gives 128 + 6 = 134.
    ASSERT_TRUE(sender->send("LOCAL4", "info", "t", "x"));
    // The reference: logger's own RFC 5424 datagram passes the same receiver.
    kytest::run({"logger", "--rfc5424=notq", "-d", "-n", "127.0.0.1", "-P", std::to_string(receiver.port()),
                 "-t", "KyMorvel", "--msgid", "8", "-p", "user.info", "reference"});
    const auto lines = receiver.lines(3);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "OK 14 2024-01-02T00:30:05Z WS01 KyMorvel KyClient 8 - " +
                            kytest::toHex("showimage: " + kShowImage));
    EXPECT_EQ(lines[1], "OK 134 2024-01-02T00:30:05Z - KyMorvel KyClient 9 - " + kytest::toHex("t: x"));
    // The time, host and process fields are logger's own and vary, so only the fields fixed by the
    // command line are compared.
    const auto reference = fields(lines[2]);
    ASSERT_EQ(reference.size(), 9u) << lines[2];
    EXPECT_EQ(reference[0], "OK");
    EXPECT_EQ(reference[1], "14");
    EXPECT_EQ(reference[6], "8");
    EXPECT_EQ(reference[7], "-");
}

TEST_F(SysLoggerTest, ReadsFacilityAndSeverityNamesExactly) {
    // Unknown, differently cased, empty and null names all give 7, the same as debug.
    const std::pair<const char*, int> severities[] = {
        {"alert", 1}, {"crit", 2},    {"debug", 7}, {"emerg", 0},  {"err", 3},
        {"error", 3}, {"info", 6},    {"none", 16}, {"notice", 5}, {"panic", 0},
        {"warn", 4},  {"warning", 4}, {"Info", 7},  {"", 7},       {nullptr, 7}};
    for (const auto& [name, number] : severities) {
        EXPECT_EQ(SysLogger::severityNumber(name), number) << (name ? name : "null");
    }
    // The values are already multiplied by eight, ready for the severity to be added: auth is
    // facility 4, so 32. Unknown and null names give 128.
    const std::pair<const char*, int> facilities[] = {
        {"auth", 32},    {"authpriv", 80},  {"cron", 72},    {"daemon", 24},  {"ftp", 88},
        {"kern", 0},     {"lpr", 48},       {"mail", 16},    {"mark", 192},   {"news", 56},
        {"ntp", 96},     {"security", 104}, {"syslog", 40},  {"user", 8},     {"uucp", 64},
        {"local0", 128}, {"local1", 136},   {"local2", 144}, {"local3", 152}, {"local4", 160},
        {"local5", 168}, {"local6", 176},   {"local7", 184}, {"LOCAL4", 128}, {nullptr, 128}};
    for (const auto& [name, value] : facilities) {
        EXPECT_EQ(SysLogger::facilityValue(name), value) << (name ? name : "null");
    }
}

TEST_F(SysLoggerTest, SendsAnXmlAuditMessageOnlyForExactlyXml) {
    kytest::StrictReceiver receiver;
    // Each sender here is a temporary, so the second one takes up the count from the file.
    ASSERT_TRUE(makeSender(receiver.port(), "XML")->send("user", "info", "showimage", kShowImage.c_str()));
    ASSERT_TRUE(makeSender(receiver.port(), "xml")->send("user", "info", "showimage", "x"));
    const auto lines = receiver.lines(2);
    ASSERT_EQ(lines.size(), 2u);
    const auto xml = fields(lines[0]);
    ASSERT_EQ(xml.size(), 9u);
    const std::string message = kytest::fromHex(xml[8]);
    // The XML message begins with the three bytes of the UTF-8 byte order mark. They are cut off
    // before the text is compared and passed to xmllint.
    ASSERT_EQ(message.substr(0, 3), "\xEF\xBB\xBF");
    const std::string body = message.substr(3);
    // The event name and text given to send do not appear in the XML; only the host name is taken
    // over.
    EXPECT_EQ(body, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                    "<AuditMessage xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                    "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">\n"
                    "  <AuditSourceIdentification AuditEnterpriseSiteID=\"\" AuditSourceID=\"WS01\">\n"
                    "    <AuditSourceType code=\"2\" />\n"
                    "  </AuditSourceIdentification>\n"
                    "</AuditMessage>");
    kytest::writeFile(home.file("audit.xml"), body);
    const kytest::RunResult lint = kytest::run({"xmllint", "--noout", home.file("audit.xml")});
    EXPECT_EQ(lint.exitCode, 0) << lint.err;
    EXPECT_EQ(kytest::fromHex(fields(lines[1])[8]), "showimage: x");
}

TEST_F(SysLoggerTest, SendsOverTlsWithOctetCountedFrames) {
    kytest::TempDir certificates;
    const kytest::TestCertificates tls(certificates);
    kytest::Rsyslog rsyslog(&tls);
    kytest::StrictReceiver receiver(&tls);
    auto sender = makeSender(rsyslog.port(), "TCP");
    // The test authority is not among those the system knows, so without this file the sender
    // would refuse the connection.
    sender->setCaFile(tls.caFile);
    ASSERT_TRUE(sender->send("user", "info", "showimage", kShowImage.c_str()));
    const auto lines = rsyslog.lines(1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], kParsedShowImage);

    // A second sender goes on from the number that the first one saved, hence message 9.
    auto strict = makeSender(receiver.port(), "TCP");
    strict->setCaFile(tls.caFile);
    ASSERT_TRUE(strict->send("user", "info", "showimage", kShowImage.c_str()));
    const auto received = receiver.lines(1);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], "OK 14 2024-01-02T00:30:05Z WS01 KyMorvel KyClient 9 - " +
                               kytest::toHex("showimage: " + kShowImage));
}

TEST_F(SysLoggerTest, RefusesARepositoryWhoseCertificateIsNotTrusted) {
    kytest::TempDir certificates;
    const kytest::TestCertificates tls(certificates);
    // The prefix keeps the second authority's files apart from the first one's in the shared
    // folder.
    const kytest::TestCertificates other(certificates, "other-");
    kytest::StrictReceiver receiver(&tls);
    kytest::writeFile(home.file("KyLocal.ini"), "[LOG]\nEXIST=true\n");
    KyApp app(1, 1);
    ASSERT_TRUE(app.InitInstance());
    // The first pass trusts an authority that did not sign the certificate, the second names none
    // at all. Both have to be refused.
    for (const std::string& caFile : {other.caFile, std::string()}) {
        auto sender = makeSender(receiver.port(), "TCP", app.getLogger());
        sender->setCaFile(caFile);
        EXPECT_FALSE(sender->send("user", "info", "showimage", "x")) << caFile;
    }
    // Each refused attempt uses up a number: 7 becomes 8 and then 9.
    EXPECT_EQ(messageIdInFile(home), "9");
    const std::string log = home.logText();
    EXPECT_NE(log.find("ATNA: could not send message over TLS: certificate not accepted"), std::string::npos)
        << log;
    const auto lines = receiver.lines(2, std::chrono::seconds(3));
    // The receiver may report the broken handshakes but need not, so an empty list passes as well.
    // What must not appear is a line for a received message.
    for (const std::string& line : lines) {
        EXPECT_EQ(line.rfind("TLSERROR", 0), 0u) << line;
    }
}

TEST_F(SysLoggerTest, UsesUpTheNumberWhenTheHostDoesNotResolve) {
    kytest::writeFile(home.file("KyLocal.ini"), "[LOG]\nEXIST=true\n");
    KyApp app(1, 1);
    ASSERT_TRUE(app.InitInstance());
    // Names under .invalid are reserved and do not resolve, so the send fails before the port
    // matters.
    auto sender = makeSender(514, "", app.getLogger(), "no-such-host.invalid");
    EXPECT_FALSE(sender->send("user", "info", "showimage", "x"));
    EXPECT_EQ(messageIdInFile(home), "8");
    EXPECT_NE(home.logText().find("ATNA: hostname is invalid: no-such-host.invalid"), std::string::npos);
}

TEST_F(SysLoggerTest, CountsOnFromTheSavedNumberAndLogsOnlyTheHeader) {
    // Replaces the fixture's 7 to show that the count really comes from the file.
    kytest::writeFile(home.file("atna.ini"), "[ATNA]\nMESSAGE_ID=41\n");
    kytest::writeFile(home.file("KyLocal.ini"), "[LOG]\nEXIST=true\nLOG_OUTPUT_LEVEL=0\n");
    KyApp app(1, 1);
    ASSERT_TRUE(app.InitInstance());
    kytest::StrictReceiver receiver;
    ASSERT_TRUE(
        makeSender(receiver.port(), "", app.getLogger())->send("user", "info", "showimage", "P001 Yamada"));
    // Proves that the message went out, so the missing name in the log below cannot come from a
    // send that did nothing.
    ASSERT_EQ(receiver.lines(1).size(), 1u);
    EXPECT_EQ(messageIdInFile(home), "42");
    const std::string log = home.logText();
    EXPECT_NE(log.find("ATNA: <14>1 2024-01-02T00:30:05Z WS01 KyMorvel KyClient 42"), std::string::npos);
    EXPECT_EQ(log.find("Yamada"), std::string::npos) << "patient data in the log";
}

TEST_F(SysLoggerTest, MakesNoSenderUnlessAsked) {
    kytest::writeFile(home.file("atna.ini"), "");
    ::unlink(home.file("atna.ini").c_str());
    // The cases are no settings at all, a USE value in the wrong case, and a sender switched off
    // although a host is given.
    for (const char* text : {"", "[ATNA]\nUSE=True\n", "[ATNA]\nUSE=false\nHOST=x\n"}) {
        IniFileMap settings;
        std::istringstream in(text);
        settings.parse(in);
        EXPECT_EQ(SysLogger::create(settings, nullptr, "KyMorvel", "KyClient"), nullptr) << text;
    }
    // The file was removed above and must still be missing: without a sender, no message number
    // may be saved.
    EXPECT_EQ(kytest::fileMode(home.file("atna.ini")), 0u);
}

TEST_F(SysLoggerTest, GivesTwoSendingProcessesDistinctNumbers) {
    ::unlink(home.file("atna.ini").c_str());
    // Created before the fork, so both children send to the same port.
    kytest::StrictReceiver receiver;
    constexpr int kEach = 200;
    std::vector<pid_t> children;
    for (int i = 0; i < 2; ++i) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child has to leave through _exit. Returning would make it run the rest of the test
        // and the destructors of objects that belong to the parent.
        if (child == 0) {
            // Each child builds its own sender, so the number file is all that the two have in
            // common.
            auto sender = makeSender(receiver.port(), "");
            bool ok = true;
            for (int n = 0; n < kEach; ++n) {
                // The send stands before the && so that it still runs after an earlier failure,
                // and the full count of messages is attempted.
                ok = sender->send("user", "info", "t", "x") && ok;
            }
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // With no file the count starts at 1, so 2 x 200 messages end at 400. If both processes had
    // ever taken the same number, the total would be lower.
    EXPECT_EQ(messageIdInFile(home), std::to_string(2 * kEach));
    std::set<int> numbers;
    for (const std::string& line : receiver.lines(2 * kEach)) {
        numbers.insert(std::stoi(fields(line).at(6)));
    }
    // Taken together, 400 different numbers with 1 as the smallest and 400 as the largest leave no
    // room for a gap or a duplicate.
    EXPECT_EQ(numbers.size(), 2u * kEach);
    EXPECT_EQ(*numbers.begin(), 1);
    EXPECT_EQ(*numbers.rbegin(), 2 * kEach);
}
