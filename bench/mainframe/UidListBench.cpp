// A study list from a 5,000-line UID list file over two image server stand-ins: the main one
// holds every study, the further one half of them. The peer: libcurl POSTs the same two "by UID
// list" requests and drops the bytes.
//
// The hand-off of one study to a ky-standin viewer that answers the show request, over 1,000
// studies; the peer sends the same WM_COPYDATA text straight through the message layer.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "ClientTestSupport.h"
#include "PlainPost.h"
#include "appbase/LoginInfo.h"
#include "core/text/DateUtil.h"
#include "mainframe/KyClientDoc.h"
#include "platform/ipc/Messaging.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"
#include "server/ZubRequester.h"
#include "support/ZubServerProcess.h"

namespace {

constexpr int kListed = 5000;
constexpr int kHandOffs = 1000;

/// A stand-in holding the studies 1.2.392.<first> to 1.2.392.<first + count - 1>.
std::unique_ptr<kytest::ZubServerProcess> seededServer(int first, int count) {
    // The table of numbers includes both ends. For first = 2501 and count = 5000 it runs from 2501
    // to 7500, so the further server shares 2501 to 5000 with the list and holds 2,500 studies
    // that are not on it.
    auto server = std::make_unique<kytest::ZubServerProcess>();
    const std::string range = "WITH RECURSIVE n(i) AS (SELECT " + std::to_string(first) +
                              " UNION ALL SELECT i + 1 FROM n WHERE i < " +
                              std::to_string(first + count - 1) + ")";
    server->seed(range +
                 " INSERT INTO PatientInfo (Patient_ID, Patient_Name, Patient_Sex)"
                 " SELECT printf('P%06d', i), 'Yamada^Taro', 'M' FROM n;" +
                 range + " INSERT INTO BaseInfo SELECT printf('E%06d', i), printf('P%06d', i), '' FROM n;" +
                 range +
                 " INSERT INTO StudyInfo (Exam_ID, Study_Instance_UID, Study_Date, Study_Time, Modality)"
                 " SELECT printf('E%06d', i), printf('1.2.392.%d', i), '20240105', '101010', 'CT' FROM n;");
    return server;
}

/// The body of a logged request ("\r" and "\n" are logged escaped).
std::string loggedBody(const std::string& line) {
    std::string body;
    // The body is the last tab-separated field. Without a tab rfind gives npos, and npos + 1 wraps
    // to 0, so the whole line is taken.
    const std::string escaped = line.substr(line.rfind('\t') + 1);
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        // Only a backslash followed by r or n is turned back; any other backslash is copied as it
        // is. The length check keeps a backslash at the very end from reading past the string.
        if (escaped[i] == '\\' && i + 1 < escaped.size() &&
            (escaped[i + 1] == 'r' || escaped[i + 1] == 'n')) {
            // The increment also steps over the letter, so the two logged characters become one.
            body += escaped[++i] == 'r' ? '\r' : '\n';
        } else {
            body += escaped[i];
        }
    }
    return body;
}

/// The "by UID list" request: the longest the stand-in logged.
std::string longestBody(const kytest::ZubServerProcess& server) {
    // The request with thousands of UIDs outgrows the others, so its length is enough to find it.
    // On a tie the first one is kept, and an empty log gives an empty string.
    std::string longest;
    for (const std::string& line : server.requestLog()) {
        std::string body = loggedBody(line);
        if (body.size() > longest.size())
            longest = std::move(body);
    }
    return longest;
}

// Built once for both benchmarks. The servers come before the client that is given their URLs, and
// the document is declared after the client whose app it is built on, so it is destroyed before
// it.
struct Setting {
    Setting()
        : main(seededServer(1, kListed)), further(seededServer(kListed / 2 + 1, kListed)),
          client("[MODE]\nKYIMAGE_CALLRETRY=0\n") {
        client.setMainServer(main->url());
        client.addSubServer("FURTHER", further->url());
        document = std::make_unique<KyClientDoc>(&client.app());
        std::string text;
        for (int i = 1; i <= kListed; ++i)
            text += "1.2.392." + std::to_string(i) + ",listed\r\n";
        path = client.folder() + "list.uidl";
        kytest::writeFile(path, text);
        // The requests the document sends, for the peer to send again.
        document->openTargetList(path, false);
        // Read after the list has been opened once, since the request has to be in the log by
        // then.
        mainBody = longestBody(*main);
        furtherBody = longestBody(*further);
    }
    std::unique_ptr<kytest::ZubServerProcess> main;
    std::unique_ptr<kytest::ZubServerProcess> further;
    kytest::ClientApp client;
    std::unique_ptr<KyClientDoc> document;
    std::string path;
    std::string mainBody;
    std::string furtherBody;
};

Setting& setting() {
    static Setting made;
    return made;
}

void BM_OpenUidList(benchmark::State& state) {
    Setting& run = setting();
    for (auto _ : state) {
        // The same file is read again in each iteration. The count has to stay at 5,000, so
        // results that piled up, or the further server's unlisted studies, would be noticed.
        if (!run.document->openTargetList(run.path, false))
            state.SkipWithError("the list was not read");
        if (run.document->getStudies().size() != static_cast<std::size_t>(kListed))
            state.SkipWithError("wrong study count");
    }
    state.SetItemsProcessed(state.iterations() * kListed);
}

void BM_PlainCurlSamePosts(benchmark::State& state) {
    Setting& run = setting();
    // Holds the answer size of the last iteration, both servers together.
    std::size_t received = 0;
    for (auto _ : state) {
        // The two posts do not overlap, but C++ leaves open which operand of the sum is evaluated
        // first, so either server may be asked first.
        received = benchpeer::post(state, run.main->url(), run.mainBody) +
                   benchpeer::post(state, run.further->url(), run.furtherBody);
    }
    // post reports a failed transfer itself; this catches transfers that succeeded without
    // bringing any bytes.
    if (received == 0)
        state.SkipWithError("the stand-ins answered nothing");
    state.counters["answerBytes"] = static_cast<double>(received);
    state.SetItemsProcessed(state.iterations() * kListed);
}

/// 1,000 studies and a viewer that takes every show request.
struct HandOff {
    HandOff() : document(&client.app()) {
        client.app().getLoginInfo()->writeAnonymousLite(nullptr, 0);
        // The peer appends this same option to its lines by hand, so the two places have to be
        // changed together.
        client.app().setViewerCommandLine("/VLOCALE|en");
        const std::string viewerClass = client.app().getImageWindowName();
        viewer =
            std::make_unique<kytest::StandIn>(dir, R"({"class": ")" + viewerClass + R"(", "mutexes": [")" +
                                                       client.app().getMutexName("KYIMAGE") + R"(", ")" +
                                                       client.app().getMutexName("KYIMAGE_Ready") +
                                                       R"("], "replies": [{"dwData": 1038, "reply": 100}]})");
        for (int i = 0; i < kHandOffs; ++i) {
            auto* study = new StudyInfo(kSourceLocalDatabase);
            study->setValue(StudyColumn::PatientId, "P" + std::to_string(i));
            study->setValue(StudyColumn::StudyIuid, "1.2.392." + std::to_string(i));
            document.getStudies().push_back(study);
        }
        // Looked up once for the peer, which sends to this handle directly.
        window = platform::ipc::findWindow(viewerClass);
    }
    kytest::TempDir dir;
    kytest::ClientApp client;
    KyClientDoc document;
    std::unique_ptr<kytest::StandIn> viewer;
    platform::ipc::WindowHandle window = 0;
};

HandOff& handOff() {
    static HandOff made;
    return made;
}

void BM_HandOffToViewer(benchmark::State& state) {
    HandOff& run = handOff();
    for (auto _ : state) {
        // One iteration hands over the whole list, which is why the item count is the iterations
        // times 1,000.
        for (StudyInfo* study : run.document.getStudies()) {
            if (!run.document.showImage(study, nullptr, nullptr, false, nullptr, true))
                state.SkipWithError("the viewer did not take a study");
        }
    }
    state.SetItemsProcessed(state.iterations() * kHandOffs);
}

void BM_PlainCopyDataSends(benchmark::State& state) {
    HandOff& run = handOff();
    // The lines are built ahead of the timed loop with the same arguments as the showImage call,
    // so the peer's time is that of the messages alone.
    std::vector<std::string> lines;
    for (StudyInfo* study : run.document.getStudies())
        lines.push_back(run.document.makeViewerLine(study, nullptr, nullptr, false, nullptr, true) +
                        " /VLOCALE|en");
    for (auto _ : state) {
        for (const std::string& line : lines) {
            // The size includes the terminating zero, so the receiver gets a complete C string.
            if (platform::ipc::sendCopyData(run.window, 1038, line.c_str(),
                                            static_cast<std::uint32_t>(line.size() + 1))
                    .result != 100)
                state.SkipWithError("the viewer did not answer");
        }
    }
    state.SetItemsProcessed(state.iterations() * kHandOffs);
}

} // namespace

BENCHMARK(BM_PlainCurlSamePosts)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_OpenUidList)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
// Three passes over the list make 3,000 messages, the same number for the peer and for the
// document.
BENCHMARK(BM_PlainCopyDataSends)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_HandOffToViewer)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv) {
    // Set before the benchmarks run, and so before the first document is built.
    util::setDateFormat(0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
