// The image list of an external tool for a server study of 1,000 images (1,000 "getImagePath"
// requests to the image server stand-in over loopback), against curl sending the same 1,000
// request bodies to the same stand-in in one process on one reused connection; and 1,000 deep
// copies of a display profile whose overlay lists are full, with the allocations they make.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "core/text/TextUtil.h"
#include "dicom/Tags.h"
#include "profiles/ProfileData.h"
#include "profiles/ToolInfoList.h"
#include "records/SubseriesFixture.h"
#include "server/ZubRequester.h"
#include "support/TestSupport.h"
#include "support/ZubServerProcess.h"

namespace {

// Counts the calls of the replaced operator new at the end of the file, from every thread. It is
// only read as a difference around a loop, so allocations made earlier don't matter, and relaxed
// order is enough because no other data depends on it. Its constant initial value makes it ready
// before allocations during static start-up.
std::atomic<long long> g_allocations{0};

constexpr int kImages = 1000;
constexpr const char* kStudyUid = "1.2.840.77";

// The fixture's study keeps the address of requester, so requester is declared before the fixture
// and must outlive it.
struct ServerStudy {
    kytest::ZubServerProcess server;
    kytest::TempDir dir;
    ZubRequester requester{nullptr};
    std::unique_ptr<kytest::StudyFixture> fixture;
    std::string curlConfig;
};

ServerStudy& serverStudy() {
    static ServerStudy* s = [] {
        auto* made = new ServerStudy;
        std::string sql = "INSERT INTO StudyInfo (Exam_ID, Study_Instance_UID) VALUES ('E1', '" +
                          std::string(kStudyUid) + "');";
        std::vector<kytest::FixtureImage> images(kImages);
        for (int i = 0; i < kImages; ++i) {
            images[static_cast<std::size_t>(i)].instance = i + 1;
            // UIDs and instance numbers count from 1: i = 0 gives instance 1 and "1.2.840.77.1.1",
            // i = 999 gives "1.2.840.77.1.1000". The database row and the curl body below reuse
            // this same string, so they must stay in step.
            images[static_cast<std::size_t>(i)].sop = std::string(kStudyUid) + ".1." + std::to_string(i + 1);
            sql += "INSERT INTO ImageInfo VALUES ('E1', '" + std::string(kStudyUid) + ".1', '" +
                   images[static_cast<std::size_t>(i)].sop + "');";
        }
        made->server.seed(sql);
        made->requester.setServerUrl(made->server.url(), "");
        made->fixture = std::make_unique<kytest::StudyFixture>(kSourceImageServer, kStudyUid);
        made->fixture->study->setValue(StudyColumn::CreateDate, "2024/02/01");
        made->fixture->addSeries("1", "CT", images, std::string(kStudyUid) + ".1");
        made->fixture->study->setRequester(&made->requester);
        // curl: the same bodies, one transfer after another on the connection it keeps.
        std::string config;
        for (int i = 0; i < kImages; ++i) {
            const std::string body =
                "MfcISAPICommand=getImagePath&createDate=" + util::urlEncode("2024/02/01") +
                "&studyIUID=" + kStudyUid + "&seriesIUID=" + kStudyUid +
                ".1&sopIUID=" + images[static_cast<std::size_t>(i)].sop + "&discNo=&discSide=\r\n";
            // "next" goes before each request but the first; without it curl would join all the
            // data-binary values into one body. A quoted config value can't span lines, so the
            // body's real CR LF is cut off and written as the escapes \r\n, which curl turns back
            // into the two bytes.
            config += std::string(i ? "next\n" : "") + "url = \"" + made->server.url() + "\"\n" +
                      "data-binary = \"" + body.substr(0, body.size() - 2) + "\\r\\n\"\n" +
                      "header = \"Accept: User-Agent: HttpRequester\"\noutput = \"/dev/null\"\nsilent\n";
        }
        made->curlConfig = made->dir.file("requests.cfg");
        kytest::writeFile(made->curlConfig, config);
        return made;
    }();
    return *s;
}

void BM_WriteImageListFromServer(benchmark::State& state) {
    ServerStudy& study = serverStudy();
    ToolInfoList tools;
    const std::string path = study.dir.file("list.txt");
    for (auto _ : state)
        if (!tools.writeImageList(*study.fixture->study, path))
            state.SkipWithError("list not written");
    // One iteration covers 1,000 images, so the five iterations count as 5,000 items.
    state.SetItemsProcessed(state.iterations() * kImages);
}

void BM_CurlSameRequests(benchmark::State& state) {
    ServerStudy& study = serverStudy();
    // Each iteration starts a new curl process, so its start and its reading of the config are
    // part of the measured time.
    for (auto _ : state)
        if (kytest::run({"curl", "-K", study.curlConfig}).exitCode != 0)
            state.SkipWithError("curl failed");
    state.SetItemsProcessed(state.iterations() * kImages);
}

// Adds no entries to the lists, only fills the ones they already have: each items container gets
// six items with elements 0x0010 to 0x0015, each with one child, so twelve OverlayTagItem objects.
std::unique_ptr<ProfileData> fullProfile() {
    auto profile = std::make_unique<ProfileData>();
    for (OverlayList* list : {profile->overlays.get(), profile->overlays2.get(), profile->overlays3.get()})
        for (std::size_t e = 0; e < list->size(); ++e)
            for (auto& items : list->at(e).items)
                for (int i = 0; i < 6; ++i)
                    items.push_back(std::make_unique<OverlayTagItem>(
                        OverlayTagItem::kFree, 0x0010, static_cast<std::uint16_t>(0x10 + i), nullptr,
                        std::make_unique<OverlayTagItem>(OverlayTagItem::kFree, tags::kCodeValue.group,
                                                         tags::kCodeValue.element, nullptr, nullptr,
                                                         "child text", "", ">00081032>00080100"),
                        "a longer first extra text", "second", ""));
    return profile;
}

void BM_CloneFullProfile(benchmark::State& state) {
    const auto profile = fullProfile();
    long long allocations = 0;
    for (auto _ : state) {
        // The counter is read inside the iteration, right around the clones, so that building the
        // profile and the benchmark library's own work stay out of the sum.
        const long long before = g_allocations.load(std::memory_order_relaxed);
        for (int i = 0; i < 1000; ++i)
            benchmark::DoNotOptimize(profile->clone());
        allocations += g_allocations.load(std::memory_order_relaxed) - before;
    }
    // For example, 3 iterations with 360,000 allocations in total give 360,000 / 3,000 = 120 per
    // clone. Both sides are cast to double so that a fraction isn't lost.
    state.counters["allocations_per_clone"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations() * 1000);
    state.SetItemsProcessed(state.iterations() * 1000);
}

} // namespace

// Replaces the global operator new for the whole program. The default array form calls it too, so
// arrays are counted, while direct malloc calls are not. Size 0 asks for 1 byte, since malloc(0)
// may return null, which would be taken here for a lack of memory.
void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}

// GCC pairs these with the library's operator new, not with the replacement above that takes
// its memory from malloc, and calls the free a mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* memory) noexcept {
    // The memory came from malloc above, so it has to go back through free, which also accepts
    // null.
    std::free(memory);
}

// The sized form, which the compiler may call when it knows the size; free doesn't need it. Both
// forms must match the operator new above.
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
#pragma GCC diagnostic pop

// The server runs are fixed at five iterations because each one makes 1,000 requests; the clone
// benchmark leaves the count to the library.
BENCHMARK(BM_WriteImageListFromServer)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CurlSameRequests)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CloneFullProfile)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
